/*
 * Defines the driver's register groups as const objects, each with a name, a description, a start
 * register, a word count, a writable flag, a field table and, for system block A alone, a list of
 * partial transfers. allRegisterGroups keeps pointers to all fourteen groups in one static array,
 * and findRegisterGroup searches that array by command-line name. registersFromImage and
 * imageFromRegisters convert a whole group between its host-side image and the driver's register
 * values. Each first copies every word as is, then rewrites the fields whose kind isPair reports,
 * since a pair sits in the image in host memory order but in the registers high half first.
 */
#include "driver/register_map.h"

#include <algorithm>
#include <array>

namespace driver {
namespace {

// Each table lists one group's fields. pairMask, findField and the two conversions below walk only
// this list, so a field left out here is neither found by name nor converted as a pair.
constexpr FieldSpec kDeviceInfoFields[] = {
    device_info::kDeviceId, device_info::kFirmware, device_info::kModel, device_info::kPwmResolution,
    device_info::kPwmFrequency, device_info::kMaxCurrent, device_info::kCurrentResolution,
};

// The status group spans 30 words, 0x0010..0x002D, the largest of all groups, which is the value
// kMaxGroupWords holds.
constexpr FieldSpec kRealtimeStatusFields[] = {
    status::kOutputPwm, status::kOutputCurrent, status::kCommutationFrequency, status::kStallDirection,
    status::kIn1Voltage, status::kIn2Voltage, status::kDifferentialVoltage, status::kErrorState,
    status::kSq1Level, status::kSq2Level, status::kIn3Level, status::kIn3Voltage, status::kTemperature,
    status::kSupplyVoltage, status::kMotorSpeed, status::kWord16, status::kIn1PulseDuty,
    status::kIn1PulseFrequency, status::kWord20, status::kSupplyCurrent, status::kIn2PulseDuty,
    status::kIn2PulseFrequency, status::kWord26, status::kWord28,
};

// Block A covers 0x0050..0x0053 and block B starts at 0x0055, so register 0x0054 belongs to
// neither GPIO group.
constexpr FieldSpec kGpioAFields[] = {
    gpio_a::kAi1Direction, gpio_a::kAi2Direction, gpio_a::kAi1Level, gpio_a::kAi2Level,
};

constexpr FieldSpec kGpioBFields[] = {
    gpio_b::kAi3Direction, gpio_b::kUnused1, gpio_b::kAi3Level, gpio_b::kUnused3,
};

constexpr FieldSpec kMotionFields[] = {
    motion::kAcceleration, motion::kDeceleration, motion::kMaxFeedbackFrequency, motion::kOverloadMultiple,
    motion::kOverloadTime,
};

// The signal group's 24 words run from 0x0068 to 0x007F, a range that includes system block B at
// 0x0070..0x0073, whose four fields carry the same names as four of the signal fields.
constexpr FieldSpec kSignalFields[] = {
    signal_params::kFeedbackDevice, signal_params::kPulsesPerRevolution, signal_params::kFeedbackVoltageRatio,
    signal_params::kMaxSpeed, signal_params::kInputSignalType, signal_params::kInputDeadband,
    signal_params::kAnalogMin, signal_params::kAnalogMax, signal_params::kSelfSpeedThreshold,
    signal_params::kFourQuadrant, signal_params::kPotMin, signal_params::kPotMax,
    signal_params::kVoOutputType, signal_params::kAnalogOffset, signal_params::kAnalogGain,
    signal_params::kAlwaysMeasureSpeed, signal_params::kDigitalSignalType, signal_params::kDigitalPolarity,
    signal_params::kLogicThreshold, signal_params::kPulseMultiplier,
};

constexpr FieldSpec kSystemBFields[] = {
    system_b::kAnalogMin, system_b::kAnalogMax, system_b::kSelfSpeedThreshold, system_b::kFourQuadrant,
};

constexpr FieldSpec kSystemAFields[] = {
    system_a::kSpeedControlMode, system_a::kStallDelay, system_a::kLimitSwitches, system_a::kSq1Polarity,
    system_a::kSq2Polarity, system_a::kAccelerationBuffer, system_a::kRatedCurrent, system_a::kWorkingCurrent,
    system_a::kBrakeCurrent, system_a::kAccelerationBufferCopy, system_a::kDecelerationBuffer,
};

constexpr FieldSpec kCommAFields[] = {
    comm_a::kConfigLock, comm_a::kLossBrakeTime,
};

constexpr FieldSpec kPidFields[] = {
    pid::kKp, pid::kKi, pid::kKd, pid::kTd,
};

constexpr FieldSpec kPresetSpeedFields[] = {
    preset::kMode, preset::kTrigger, preset::kForwardSpeed, preset::kReverseSpeed,
};

constexpr FieldSpec kSafetyFields[] = {
    safety::kOverTemperature, safety::kOverTemperatureLimit, safety::kOverVoltage, safety::kUnderVoltage,
    safety::kOverCurrent, safety::kDisableAlarm, safety::kDynamicCurrentPid, safety::kMaxOutputPwm,
    safety::kClearOverTemperature, safety::kOverVoltagePulldown, safety::kTemperatureK, safety::kTemperatureB,
    safety::kVoltageK, safety::kVoltageB,
};

constexpr FieldSpec kCommBFields[] = {
    comm_b::kCommMode, comm_b::kNodeId, comm_b::kCanBaud, comm_b::kRs485Address, comm_b::kRs485Baud,
    comm_b::kRs485Parity, comm_b::kRs485Custom, comm_b::kCanopenAutostart, comm_b::kHeartbeat,
};

// The driver transfers words 0..9 (0x0080..0x0089) and word 15 (0x008F) of the system-A image;
// words 10..14 (0x008A..0x008E) are not transferred.
constexpr WordRange kSystemATransfers[] = {{0, 10}, {15, 1}};

}  // namespace

// The arguments are, in order, name, description, start, count, writable and fields. transfers is
// left at its empty default, so each of these groups moves in one transaction of all its words.
const RegisterGroup kDeviceInfo{"device-info", "device information", 0x0000, 14, false, kDeviceInfoFields};
// Device information and real-time status are the only groups built with writable false.
const RegisterGroup kRealtimeStatus{"status", "real-time status", 0x0010, 30, false, kRealtimeStatusFields};
const RegisterGroup kGpioA{"gpio-a", "GPIO block A (AI1, AI2)", 0x0050, 4, true, kGpioAFields};
const RegisterGroup kGpioB{"gpio-b", "GPIO block B (AI3)", 0x0055, 4, true, kGpioBFields};
const RegisterGroup kMotionParams{"motion", "motion parameters", 0x0060, 8, true, kMotionFields};
const RegisterGroup kSignalParams{"signal", "signal parameters", 0x0068, 24, true, kSignalFields};
const RegisterGroup kSystemParamsB{"system-b", "system block B", 0x0070, 4, true, kSystemBFields};
// The count is 16 so that word 15 (0x008F) has its own slot in the caller's array, even though the
// transfers skip words 10 to 14.
const RegisterGroup kSystemParamsA{"system-a", "system block A (0x0080..0x0089, 0x008F)", 0x0080, 16, true,
                                   kSystemAFields, kSystemATransfers};
// Its two words, 0x008D and 0x008E, are image words 13 and 14 of system block A, which that
// block's transfers leave out.
const RegisterGroup kCommParamsA{"comm-a", "communication block A", 0x008D, 2, true, kCommAFields};
// Both PID groups share kPidFields, so the field offsets are the same relative to 0x0090 and to
// 0x0098.
const RegisterGroup kPidParamsA{"pid-a", "PID, own speed measurement", 0x0090, 8, true, kPidFields};
const RegisterGroup kPidParamsB{"pid-b", "PID, external speed feedback", 0x0098, 8, true, kPidFields};
const RegisterGroup kPresetSpeed{"preset-speed", "preset speed", 0x00A0, 4, true, kPresetSpeedFields};
const RegisterGroup kSafetyParams{"safety", "safety parameters", 0x0100, 14, true, kSafetyFields};
const RegisterGroup kCommParamsB{"comm-b", "communication block B", 0x0120, 10, true, kCommBFields};

std::span<const RegisterGroup* const> allRegisterGroups() {
    // The array is built on the first call and lives until the program ends, so the span returned
    // from it stays valid for any caller.
    static const std::array<const RegisterGroup*, 14> groups = {
        &kDeviceInfo,    &kRealtimeStatus, &kGpioA,       &kGpioB,       &kMotionParams,
        &kSignalParams,  &kSystemParamsB,  &kSystemParamsA, &kCommParamsA, &kPidParamsA,
        &kPidParamsB,    &kPresetSpeed,    &kSafetyParams, &kCommParamsB,
    };
    return groups;
}

// This is a linear scan that returns the first group whose name matches exactly, and nullptr for
// an unknown name, so callers must check the result before using it.
const RegisterGroup* findRegisterGroup(std::string_view name) {
    for (const RegisterGroup* group : allRegisterGroups())
        if (group->name == name) return group;
    return nullptr;
}

// The image and registers arrays must each hold group.count words. Every pair field reads from
// image, not from the copy, and needs word + 1 to lie inside the group. For example, on a
// little-endian host the value 0x00012345 sits in the image as {0x2345, 0x0001} and becomes
// registers {0x0001, 0x2345}.
void registersFromImage(const RegisterGroup& group, const std::uint16_t* image, std::uint16_t* registers) {
    std::copy(image, image + group.count, registers);
    for (const FieldSpec& field : group.fields)
        if (isPair(field.kind)) registerPairFromU32(u32FromWords(image + field.word), registers + field.word);
}

// This is the inverse of registersFromImage. The pair is read from the source registers, high half
// first, and then stored into the image in host memory order.
void imageFromRegisters(const RegisterGroup& group, const std::uint16_t* registers, std::uint16_t* image) {
    std::copy(registers, registers + group.count, image);
    for (const FieldSpec& field : group.fields)
        if (isPair(field.kind)) wordsFromU32(u32FromRegisterPair(registers + field.word), image + field.word);
}

}  // namespace driver
