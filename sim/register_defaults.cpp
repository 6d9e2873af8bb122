#include "sim/register_defaults.h"

#include "platform/text_codec.h"

#include <initializer_list>
#include <string_view>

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

// One field's value at power-up; the register table says whether it is a word, a pair or a float.
struct FieldDefault {
    std::string_view field;
    double value;
};

void load(RegisterImage& image, const RegisterGroup& group, std::initializer_list<FieldDefault> defaults) {
    for (const FieldDefault& entry : defaults) image.setFieldValue(group, entry.field, entry.value);
}

void loadDeviceInfo(RegisterImage& image) {
    load(image, driver::kDeviceInfo,
         {
             {"device-id", 0x5403},
             {"firmware", 0x0103},
             {"pwm-resolution", 1000},
             {"pwm-frequency", 20000},
             {"max-current", 1500},  // 15.00 A
             {"current-resolution", 10},
         });
    image.setTextField(driver::kDeviceInfo, "model", platform::utf8ToGbk("QOVA-TK3"));
}

void loadStatus(RegisterImage& image) {
    // Limit switches and IN3 idle high; the motor words are written by the dynamics.
    load(image, driver::kRealtimeStatus,
         {
             {"sq1-level", 1},
             {"sq2-level", 1},
             {"in3-level", 1},
             {"in3-voltage", 330},
             {"supply-voltage", 240},  // 24.0 V
             {"temperature", 250},     // 25.0 °C
         });
}

void loadMotionAndSignal(RegisterImage& image) {
    load(image, driver::kMotionParams,
         {
             {"acceleration", 1000},
             {"deceleration", 1000},
             {"max-feedback-frequency", 1000},
             {"overload-multiple", 150},
             {"overload-time", 30},
         });
    load(image, driver::kSignalParams,
         {
             {"feedback-device", 0},
             {"pulses-per-revolution", 12},
             {"feedback-voltage-ratio", 1000.0},
             {"max-speed", 3000},
             {"input-deadband", 5},
             {"analog-min", 0},
             {"analog-max", 500},
             {"self-speed-threshold", 10},
             {"four-quadrant", 0},
             {"pot-min", 0},
             {"pot-max", 500},
             {"analog-gain", 1.0},
             {"logic-threshold", 250},
             {"pulse-multiplier", 1.0},
         });
}

void loadSystem(RegisterImage& image) {
    load(image, driver::kSystemParamsA,
         {
             {"speed-control-mode", 0},
             {"stall-delay", 20},
             {"acceleration-buffer", 10},
             {"rated-current", 500},
             {"working-current", 300},
             {"brake-current", 200},
             {"acceleration-buffer-copy", 10},
             {"deceleration-buffer", 10},
         });
    load(image, driver::kCommParamsA, {{"loss-brake-time", 10}});
}

void loadPidAndPreset(RegisterImage& image) {
    load(image, driver::kPidParamsA, {{"kp", 1.5}, {"ki", 0.2}, {"kd", 0.0}, {"td", 10}});
    load(image, driver::kPidParamsB, {{"kp", 2.0}, {"ki", 0.5}, {"kd", 0.01}, {"td", 10}});
    load(image, driver::kPresetSpeed, {{"forward-speed", 500}, {"reverse-speed", 500}});
}

void loadSafety(RegisterImage& image) {
    load(image, driver::kSafetyParams,
         {
             {"over-temperature", 85},
             {"over-temperature-limit", 75},
             {"over-voltage", 300},
             {"under-voltage", 180},
             {"over-current", 1500},
             {"max-output-pwm", 1000},
             {"clear-over-temperature", 1},
             {"temperature-k", 10000},
             {"voltage-k", 10000},
         });
}

void loadCommunication(RegisterImage& image, const SimOptions& options) {
    const RegisterGroup& g = driver::kCommParamsB;
    load(image, g,
         {
             {"comm-mode", 2},  // 485-MODBUS
             {"node-id", 1},
             {"can-baud", 5},  // 500 kbit/s
             {"rs485-custom", 1},
             {"heartbeat", 1000},
         });
    // The line the simulator serves.
    image.setFieldValue(g, "rs485-address", options.address);
    image.setFieldValue(g, "rs485-baud", options.line.baud);
    image.setFieldValue(g, "rs485-parity", parityChoiceFor(options.line));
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
