/*
 * Builds the simulated driver's register map and fills it with start-up values. buildRegisterMap
 * gives every table group its own access, opens the command registers and the SDO tunnel for
 * writing, then removes the groups the fault options name. Later setAccess calls override earlier
 * ones for the same addresses, so the fault options win. loadDefaultRegisters writes field values
 * group by group through RegisterImage::setFieldValue, which picks the word, pair or float form
 * from the table and aborts on a field that is not the group's own. Values are written whatever
 * the access, so a removed group still holds its defaults.
 */
#include "sim/register_defaults.h"

#include "platform/text_codec.h"

#include <initializer_list>

namespace sim {

using driver::RegisterGroup;
using Access = RegisterImage::Access;

void buildRegisterMap(RegisterImage& image, const SimOptions& options) {
    for (const RegisterGroup* group : driver::allRegisterGroups())
        image.setAccess(group->start, group->count, group->writable ? Access::ReadWrite : Access::ReadOnly);
    // Set after the groups, so these registers end up writable even if a read-only group covers
    // them.
    for (std::uint16_t command : {driver::kSpeedCommandRegister, driver::kLockPwmRegister, driver::kReleaseRegister})
        image.setAccess(command, 1, Access::ReadWrite);
    image.setAccess(driver::kSdoTunnelStart, driver::kSdoTunnelWords, Access::ReadWrite);

    // Access::None overrides whatever the earlier calls gave these ranges, so readable() and
    // writable() fail anywhere in them.
    if (options.noBlockB) image.setAccess(driver::kSystemParamsB.start, driver::kSystemParamsB.count, Access::None);
    if (options.noExtPid) image.setAccess(driver::kPidParamsB.start, driver::kPidParamsB.count, Access::None);
    if (options.noGpioB) image.setAccess(driver::kGpioB.start, driver::kGpioB.count, Access::None);
}

// Parity decides first and the stop bits count only without parity: 8O1 gives 1, 8E1 gives 2
// whatever the stop bits, 8N1 gives 3 and 8N2 gives 0.
std::uint16_t parityChoiceFor(const platform::SerialSettings& line) {
    switch (line.parity) {
    case platform::Parity::Odd: return 1;
    case platform::Parity::Even: return 2;
    default: return line.stopBits == platform::StopBits::One ? 3 : 0;
    }
}

namespace {

namespace comm_a = driver::comm_a;
namespace comm_b = driver::comm_b;
namespace device_info = driver::device_info;
namespace motion = driver::motion;
namespace pid = driver::pid;
namespace preset = driver::preset;
namespace safety = driver::safety;
namespace signal_params = driver::signal_params;
namespace status = driver::status;
namespace system_a = driver::system_a;

// One field's value at power-up; the register table says whether it is a word, a pair or a float.
struct FieldDefault {
    // A reference to the table constant itself; requireField later checks it against the group's
    // own entry by name, word offset and kind.
    const driver::FieldSpec& field;
    // A double so one list can hold integers and floats; integer fields are rounded, so 1.5 in a
    // U16 field would store 2.
    double value;
};

void load(RegisterImage& image, const RegisterGroup& group, std::initializer_list<FieldDefault> defaults) {
    for (const FieldDefault& entry : defaults) image.setFieldValue(group, entry.field, entry.value);
}

void loadDeviceInfo(RegisterImage& image) {
    load(image, driver::kDeviceInfo,
         {
             {device_info::kDeviceId, 0x5403},
             {device_info::kFirmware, 0x0103},
             {device_info::kPwmResolution, 1000},
             {device_info::kPwmFrequency, 20000},
             {device_info::kMaxCurrent, 1500},  // 15.00 A
             {device_info::kCurrentResolution, 10},
         });
    // The model name is stored as the bytes utf8ToGbk returns, two per register, zero-padded or
    // cut to the field's length.
    image.setTextField(driver::kDeviceInfo, device_info::kModel, platform::utf8ToGbk("QOVA-TK3"));
}

void loadStatus(RegisterImage& image) {
    // Limit switches and IN3 idle high; the motor words are written by the dynamics.
    load(image, driver::kRealtimeStatus,
         {
             {status::kSq1Level, 1},
             {status::kSq2Level, 1},
             {status::kIn3Level, 1},
             {status::kIn3Voltage, 330},
             {status::kSupplyVoltage, 240},  // 24.0 V
             {status::kTemperature, 250},     // 25.0 °C
         });
}

void loadMotionAndSignal(RegisterImage& image) {
    load(image, driver::kMotionParams,
         {
             {motion::kAcceleration, 1000},
             {motion::kDeceleration, 1000},
             {motion::kMaxFeedbackFrequency, 1000},
             {motion::kOverloadMultiple, 150},
             {motion::kOverloadTime, 30},
         });
    load(image, driver::kSignalParams,
         {
             {signal_params::kFeedbackDevice, 0},
             {signal_params::kPulsesPerRevolution, 12},
             {signal_params::kFeedbackVoltageRatio, 1000.0},
             {signal_params::kMaxSpeed, 3000},
             {signal_params::kInputDeadband, 5},
             {signal_params::kAnalogMin, 0},
             {signal_params::kAnalogMax, 500},
             {signal_params::kSelfSpeedThreshold, 10},
             {signal_params::kFourQuadrant, 0},
             {signal_params::kPotMin, 0},
             {signal_params::kPotMax, 500},
             {signal_params::kAnalogGain, 1.0},
             {signal_params::kLogicThreshold, 250},
             {signal_params::kPulseMultiplier, 1.0},
         });
}

void loadSystem(RegisterImage& image) {
    load(image, driver::kSystemParamsA,
         {
             {system_a::kSpeedControlMode, 0},
             {system_a::kStallDelay, 20},
             {system_a::kAccelerationBuffer, 10},
             {system_a::kRatedCurrent, 500},
             {system_a::kWorkingCurrent, 300},
             {system_a::kBrakeCurrent, 200},
             {system_a::kAccelerationBufferCopy, 10},
             {system_a::kDecelerationBuffer, 10},
         });
    // Fields that no list names keep the zero the image starts with, unless written elsewhere.
    load(image, driver::kCommParamsA, {{comm_a::kLossBrakeTime, 10}});
}

void loadPidAndPreset(RegisterImage& image) {
    // Both PID blocks take the same pid:: constants; requireField accepts them in each group
    // because the two blocks share one table.
    load(image, driver::kPidParamsA, {{pid::kKp, 1.5}, {pid::kKi, 0.2}, {pid::kKd, 0.0}, {pid::kTd, 10}});
    load(image, driver::kPidParamsB, {{pid::kKp, 2.0}, {pid::kKi, 0.5}, {pid::kKd, 0.01}, {pid::kTd, 10}});
    load(image, driver::kPresetSpeed, {{preset::kForwardSpeed, 500}, {preset::kReverseSpeed, 500}});
}

void loadSafety(RegisterImage& image) {
    load(image, driver::kSafetyParams,
         {
             {safety::kOverTemperature, 85},
             {safety::kOverTemperatureLimit, 75},
             {safety::kOverVoltage, 300},
             {safety::kUnderVoltage, 180},
             {safety::kOverCurrent, 1500},
             {safety::kMaxOutputPwm, 1000},
             {safety::kClearOverTemperature, 1},
             {safety::kTemperatureK, 10000},
             {safety::kVoltageK, 10000},
         });
}

void loadCommunication(RegisterImage& image, const SimOptions& options) {
    const RegisterGroup& g = driver::kCommParamsB;
    load(image, g,
         {
             {comm_b::kCommMode, 2},  // 485-MODBUS
             {comm_b::kNodeId, 1},
             {comm_b::kCanBaud, 5},  // 500 kbit/s
             {comm_b::kRs485Custom, 1},
             {comm_b::kHeartbeat, 1000},
         });
    // The line the simulator serves.
    image.setFieldValue(g, comm_b::kRs485Address, options.address);
    image.setFieldValue(g, comm_b::kRs485Baud, options.line.baud);
    // The line's parity as the block's choice number, e.g. an 8E1 line stores 2.
    image.setFieldValue(g, comm_b::kRs485Parity, parityChoiceFor(options.line));
}

}  // namespace

// Sets values only; access comes from buildRegisterMap, and since writing a word ignores its
// access the two can be called in either order.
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
