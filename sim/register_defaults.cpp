#include "sim/register_defaults.h"

#include "platform/text_codec.h"

namespace sim {

using driver::RegisterGroup;
using Access = RegisterImage::Access;

void buildRegisterMap(RegisterImage& image, const SimOptions& options) {
    for (const RegisterGroup* group : driver::allRegisterGroups())
        image.setAccess(group->start, group->count, group->writable ? Access::ReadWrite : Access::ReadOnly);
    for (std::uint16_t command : {driver::kSpeedCommandRegister, driver::kLockPwmRegister, driver::kReleaseRegister})
        image.setAccess(command, 1, Access::ReadWrite);
    image.setAccess(driver::kSdoTunnelStart, driver::kSdoTunnelWords, Access::ReadWrite);

    if (options.noBlockB) image.setAccess(driver::kSystemParamsB.start, driver::kSystemParamsB.count, Access::None);
    if (options.noExtPid) image.setAccess(driver::kPidParamsB.start, driver::kPidParamsB.count, Access::None);
    if (options.noGpioB) image.setAccess(driver::kGpioB.start, driver::kGpioB.count, Access::None);
}

std::uint16_t parityChoiceFor(const platform::SerialSettings& line) {
    switch (line.parity) {
    case platform::Parity::Odd: return 1;
    case platform::Parity::Even: return 2;
    default: return line.stopBits == platform::StopBits::One ? 3 : 0;
    }
}

namespace {

void loadDeviceInfo(RegisterImage& image) {
    const RegisterGroup& g = driver::kDeviceInfo;
    image.setField(g, "device-id", 0x5403);
    image.setField(g, "firmware", 0x0103);
    image.setTextField(g, "model", platform::utf8ToGbk("QOVA-TK3"));
    image.setField(g, "pwm-resolution", 1000);
    image.setField(g, "pwm-frequency", 20000);
    image.setField(g, "max-current", 1500);  // 15.00 A
    image.setField(g, "current-resolution", 10);
}

void loadStatus(RegisterImage& image) {
    const RegisterGroup& g = driver::kRealtimeStatus;
    // Limit switches and IN3 idle high; the motor words are written by the dynamics.
    image.setField(g, "sq1-level", 1);
    image.setField(g, "sq2-level", 1);
    image.setField(g, "in3-level", 1);
    image.setField(g, "in3-voltage", 330);
    image.setField(g, "supply-voltage", 240);  // 24.0 V
    image.setField(g, "temperature", 250);     // 25.0 °C
}

void loadMotionAndSignal(RegisterImage& image) {
    const RegisterGroup& m = driver::kMotionParams;
    image.setPairField(m, "acceleration", 1000);
    image.setPairField(m, "deceleration", 1000);
    image.setPairField(m, "max-feedback-frequency", 1000);
    image.setField(m, "overload-multiple", 150);
    image.setField(m, "overload-time", 30);

    const RegisterGroup& s = driver::kSignalParams;
    image.setField(s, "feedback-device", 0);
    image.setField(s, "pulses-per-revolution", 12);
    image.setFloatField(s, "feedback-voltage-ratio", 1000.0f);
    image.setPairField(s, "max-speed", 3000);
    image.setField(s, "input-deadband", 5);
    image.setField(s, "analog-min", 0);
    image.setField(s, "analog-max", 500);
    image.setField(s, "self-speed-threshold", 10);
    image.setField(s, "four-quadrant", 0);
    image.setField(s, "pot-min", 0);
    image.setField(s, "pot-max", 500);
    image.setFloatField(s, "analog-gain", 1.0f);
    image.setField(s, "logic-threshold", 250);
    image.setFloatField(s, "pulse-multiplier", 1.0f);
}

void loadSystem(RegisterImage& image) {
    const RegisterGroup& a = driver::kSystemParamsA;
    image.setField(a, "speed-control-mode", 0);
    image.setField(a, "stall-delay", 20);
    image.setField(a, "acceleration-buffer", 10);
    image.setField(a, "rated-current", 500);
    image.setField(a, "working-current", 300);
    image.setField(a, "brake-current", 200);
    image.setField(a, "acceleration-buffer-copy", 10);
    image.setField(a, "deceleration-buffer", 10);

    image.setField(driver::kCommParamsA, "loss-brake-time", 10);
}

void loadPidAndPreset(RegisterImage& image) {
    image.setFloatField(driver::kPidParamsA, "kp", 1.5f);
    image.setFloatField(driver::kPidParamsA, "ki", 0.2f);
    image.setFloatField(driver::kPidParamsA, "kd", 0.0f);
    image.setPairField(driver::kPidParamsA, "td", 10);
    image.setFloatField(driver::kPidParamsB, "kp", 2.0f);
    image.setFloatField(driver::kPidParamsB, "ki", 0.5f);
    image.setFloatField(driver::kPidParamsB, "kd", 0.01f);
    image.setPairField(driver::kPidParamsB, "td", 10);

    image.setField(driver::kPresetSpeed, "forward-speed", 500);
    image.setField(driver::kPresetSpeed, "reverse-speed", 500);
}

void loadSafety(RegisterImage& image) {
    const RegisterGroup& g = driver::kSafetyParams;
    image.setField(g, "over-temperature", 85);
    image.setField(g, "over-temperature-limit", 75);
    image.setField(g, "over-voltage", 300);
    image.setField(g, "under-voltage", 180);
    image.setField(g, "over-current", 1500);
    image.setField(g, "max-output-pwm", 1000);
    image.setField(g, "clear-over-temperature", 1);
    image.setField(g, "temperature-k", 10000);
    image.setField(g, "voltage-k", 10000);
}

void loadCommunication(RegisterImage& image, const SimOptions& options) {
    const RegisterGroup& g = driver::kCommParamsB;
    image.setField(g, "comm-mode", 2);  // 485-MODBUS
    image.setField(g, "node-id", 1);
    image.setField(g, "can-baud", 5);  // 500 kbit/s
    image.setField(g, "rs485-address", options.address);
    image.setPairField(g, "rs485-baud", options.line.baud);
    image.setField(g, "rs485-parity", parityChoiceFor(options.line));
    image.setField(g, "rs485-custom", 1);
    image.setField(g, "heartbeat", 1000);
}

}  // namespace

void loadDefaultRegisters(RegisterImage& image, const SimOptions& options) {
    loadDeviceInfo(image);
    loadStatus(image);
    loadMotionAndSignal(image);
    loadSystem(image);
    loadPidAndPreset(image);
    loadSafety(image);
    loadCommunication(image, options);
}

}  // namespace sim
