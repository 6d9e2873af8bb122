/*
 * Names every word of each register group as a FieldSpec: its word offset within the group, its
 * kind, the name the tools use and, where given, a decimal shift, a unit and a printf format.
 * Offsets count from the group's first register. A 32-bit or float field covers its offset and the
 * next word, and a text field covers the word count given last, so the next field starts after
 * those words. Each namespace follows one register group, and pid serves both PID blocks because
 * they share one layout.
 */
#pragma once
// Every field of every register group, by name: the windows, the command-line tool and the
// simulated driver name a word through these constants and never by its raw index. The group
// tables in register_map.cpp list them in word order.
#include "driver/field_spec.h"

namespace driver {

namespace device_info {
// Words 0 and 1 are plain counts, shown without a unit or a shift.
inline constexpr FieldSpec kDeviceId{0, WordKind::U16, "device-id"};
inline constexpr FieldSpec kFirmware{1, WordKind::U16, "firmware"};
// Words 2..9: up to 16 bytes of text in wire order, the first character in the high byte.
inline constexpr FieldSpec kModel{2, WordKind::Text, "model", 0, {}, {}, 8};
inline constexpr FieldSpec kPwmResolution{10, WordKind::U16, "pwm-resolution"};
inline constexpr FieldSpec kPwmFrequency{11, WordKind::U16, "pwm-frequency", 0, "Hz"};
// A shift of 2 makes a raw 1250 read as 12.50 A, while current-resolution next to it is already
// whole mA.
inline constexpr FieldSpec kMaxCurrent{12, WordKind::U16, "max-current", 2, "A"};
inline constexpr FieldSpec kCurrentResolution{13, WordKind::U16, "current-resolution", 0, "mA"};
}  // namespace device_info

namespace status {
// S16 lets the output go negative, and a shift of 1 turns a raw -455 into -45.5 %.
inline constexpr FieldSpec kOutputPwm{0, WordKind::S16, "output-pwm", 1, "%"};
inline constexpr FieldSpec kOutputCurrent{1, WordKind::U16, "output-current", 2, "A"};
inline constexpr FieldSpec kCommutationFrequency{2, WordKind::U16, "commutation-frequency", 0, "1/s"};
inline constexpr FieldSpec kStallDirection{3, WordKind::U16, "stall-direction"};
inline constexpr FieldSpec kIn1Voltage{4, WordKind::U16, "in1-voltage", 2, "V"};
inline constexpr FieldSpec kIn2Voltage{5, WordKind::U16, "in2-voltage", 2, "V"};
// This one is signed, unlike the two input voltages above it, so a raw -150 is -1.50 V.
inline constexpr FieldSpec kDifferentialVoltage{6, WordKind::S16, "differential-voltage", 2, "V"};
inline constexpr FieldSpec kErrorState{7, WordKind::U16, "error-state"};
inline constexpr FieldSpec kSq1Level{8, WordKind::U16, "sq1-level"};
inline constexpr FieldSpec kSq2Level{9, WordKind::U16, "sq2-level"};
inline constexpr FieldSpec kIn3Level{10, WordKind::U16, "in3-level"};
inline constexpr FieldSpec kIn3Voltage{11, WordKind::U16, "in3-voltage", 2, "V"};
// Temperature and supply voltage use a shift of 1, so a raw 253 is 25.3 C.
inline constexpr FieldSpec kTemperature{12, WordKind::S16, "temperature", 1, "C"};
inline constexpr FieldSpec kSupplyVoltage{13, WordKind::U16, "supply-voltage", 1, "V"};
// Motor speed is a signed pair over words 14 and 15, which is why no field starts at 15.
inline constexpr FieldSpec kMotorSpeed{14, WordKind::S32, "motor-speed"};
// word16, word20, word26 and word28 take only their offset as a name, with no unit or shift.
inline constexpr FieldSpec kWord16{16, WordKind::U16, "word16"};
inline constexpr FieldSpec kIn1PulseDuty{17, WordKind::U16, "in1-pulse-duty", 1, "%"};
// The pulse frequencies are u32 registers; the window has always shown them as signed.
inline constexpr FieldSpec kIn1PulseFrequency{18, WordKind::U32, "in1-pulse-frequency", 0, "Hz"};
inline constexpr FieldSpec kWord20{20, WordKind::U32, "word20"};
// Supply current sits at 22 because word20 takes words 20 and 21.
inline constexpr FieldSpec kSupplyCurrent{22, WordKind::U16, "supply-current", 2, "A"};
inline constexpr FieldSpec kIn2PulseDuty{23, WordKind::U16, "in2-pulse-duty", 1, "%"};
// The in2 fields mirror in1 six words later: duty at 23 and the frequency pair at 24..25.
inline constexpr FieldSpec kIn2PulseFrequency{24, WordKind::U32, "in2-pulse-frequency", 0, "Hz"};
inline constexpr FieldSpec kWord26{26, WordKind::U32, "word26"};
// This pair, words 28..29, holds the highest named words of the status group.
inline constexpr FieldSpec kWord28{28, WordKind::U32, "word28"};
}  // namespace status

namespace gpio_a {
// Four plain u16 words, the directions at 0..1 and the levels at 2..3; gpio_b keeps the four-word
// shape, with ai3 at 0 and 2.
inline constexpr FieldSpec kAi1Direction{0, WordKind::U16, "ai1-direction"};
inline constexpr FieldSpec kAi2Direction{1, WordKind::U16, "ai2-direction"};
inline constexpr FieldSpec kAi1Level{2, WordKind::U16, "ai1-level"};
inline constexpr FieldSpec kAi2Level{3, WordKind::U16, "ai2-level"};
}  // namespace gpio_a

namespace gpio_b {
inline constexpr FieldSpec kAi3Direction{0, WordKind::U16, "ai3-direction"};
// Words 1 and 3 are named too, so every word of the four has a constant.
inline constexpr FieldSpec kUnused1{1, WordKind::U16, "unused1"};
inline constexpr FieldSpec kAi3Level{2, WordKind::U16, "ai3-level"};
inline constexpr FieldSpec kUnused3{3, WordKind::U16, "unused3"};
}  // namespace gpio_b

namespace motion {
// Acceleration and deceleration are unsigned pairs at 0..1 and 2..3, in rpm/s.
inline constexpr FieldSpec kAcceleration{0, WordKind::U32, "acceleration", 0, "rpm/s"};
inline constexpr FieldSpec kDeceleration{2, WordKind::U32, "deceleration", 0, "rpm/s"};
// A signed pair at 4..5, unlike the two unsigned ramps before it.
inline constexpr FieldSpec kMaxFeedbackFrequency{4, WordKind::S32, "max-feedback-frequency", 0, "Hz"};
// A shift of 2 with "%.2f" shows a raw 150 as 1.50, with no unit attached.
inline constexpr FieldSpec kOverloadMultiple{6, WordKind::U16, "overload-multiple", 2, {}, "%.2f"};
inline constexpr FieldSpec kOverloadTime{7, WordKind::U16, "overload-time", 1, "s", "%.1f"};
}  // namespace motion

namespace signal_params {
inline constexpr FieldSpec kFeedbackDevice{0, WordKind::U16, "feedback-device"};
inline constexpr FieldSpec kPulsesPerRevolution{1, WordKind::U16, "pulses-per-revolution"};
// A float over words 2..3 with shift 0, printed with "%f" and so with six decimals.
inline constexpr FieldSpec kFeedbackVoltageRatio{2, WordKind::F32, "feedback-voltage-ratio", 0, "RPM/V", "%f"};
// max-speed is a signed pair at 4..5, in RPM.
inline constexpr FieldSpec kMaxSpeed{4, WordKind::S32, "max-speed", 0, "RPM"};
inline constexpr FieldSpec kInputSignalType{6, WordKind::U16, "input-signal-type"};
// A shift of 1 with "%.1f" makes a raw 25 a deadband of 2.5 %.
inline constexpr FieldSpec kInputDeadband{7, WordKind::U16, "input-deadband", 1, "%", "%.1f"};
// Words 8..11 are system block B.
inline constexpr FieldSpec kAnalogMin{8, WordKind::U16, "analog-min", 2, "V", "%.2f"};
// Each field at words 8..11 here matches the system_b field eight words lower, with the same name,
// kind, shift, unit and format.
inline constexpr FieldSpec kAnalogMax{9, WordKind::U16, "analog-max", 2, "V", "%.2f"};
inline constexpr FieldSpec kSelfSpeedThreshold{10, WordKind::U16, "self-speed-threshold"};
inline constexpr FieldSpec kFourQuadrant{11, WordKind::U16, "four-quadrant"};
// The pot limits take the same form as the analog limits: a shift of 2, in V.
inline constexpr FieldSpec kPotMin{12, WordKind::U16, "pot-min", 2, "V", "%.2f"};
inline constexpr FieldSpec kPotMax{13, WordKind::U16, "pot-max", 2, "V", "%.2f"};
inline constexpr FieldSpec kVoOutputType{14, WordKind::U16, "vo-output-type"};
// Signed, so the offset may be negative; a raw -12 shows as -0.12.
inline constexpr FieldSpec kAnalogOffset{15, WordKind::S16, "analog-offset", 2, {}, "%.2f"};
// Another float pair, over words 16..17, so the next field starts at 18.
inline constexpr FieldSpec kAnalogGain{16, WordKind::F32, "analog-gain", 0, {}, "%f"};
inline constexpr FieldSpec kAlwaysMeasureSpeed{18, WordKind::U16, "always-measure-speed"};
inline constexpr FieldSpec kDigitalSignalType{19, WordKind::U16, "digital-signal-type"};
inline constexpr FieldSpec kDigitalPolarity{20, WordKind::U16, "digital-polarity"};
inline constexpr FieldSpec kLogicThreshold{21, WordKind::U16, "logic-threshold", 2, "V", "%.2f"};
// The last signal field, a float over words 22..23.
inline constexpr FieldSpec kPulseMultiplier{22, WordKind::F32, "pulse-multiplier", 0, {}, "%f"};
}  // namespace signal_params

namespace system_b {
// Offsets restart at 0 because these words form a group of their own.
inline constexpr FieldSpec kAnalogMin{0, WordKind::U16, "analog-min", 2, "V", "%.2f"};
inline constexpr FieldSpec kAnalogMax{1, WordKind::U16, "analog-max", 2, "V", "%.2f"};
inline constexpr FieldSpec kSelfSpeedThreshold{2, WordKind::U16, "self-speed-threshold"};
inline constexpr FieldSpec kFourQuadrant{3, WordKind::U16, "four-quadrant"};
}  // namespace system_b

namespace system_a {
inline constexpr FieldSpec kSpeedControlMode{0, WordKind::U16, "speed-control-mode"};
// "%g" drops trailing zeros, so with a shift of 1 a raw 20 prints as 2 and a raw 15 as 1.5.
inline constexpr FieldSpec kStallDelay{1, WordKind::U16, "stall-delay", 1, "s", "%g"};
inline constexpr FieldSpec kLimitSwitches{2, WordKind::U16, "limit-switches"};
inline constexpr FieldSpec kSq1Polarity{3, WordKind::U16, "sq1-polarity"};
inline constexpr FieldSpec kSq2Polarity{4, WordKind::U16, "sq2-polarity"};
inline constexpr FieldSpec kAccelerationBuffer{5, WordKind::U16, "acceleration-buffer", 1, "s", "%.1f"};
// The three currents share a shift of 2 and "%.2f", so a raw 350 is 3.50 A.
inline constexpr FieldSpec kRatedCurrent{6, WordKind::U16, "rated-current", 2, "A", "%.2f"};
inline constexpr FieldSpec kWorkingCurrent{7, WordKind::U16, "working-current", 2, "A", "%.2f"};
inline constexpr FieldSpec kBrakeCurrent{8, WordKind::U16, "brake-current", 2, "A", "%.2f", 0, true};
// Written with the acceleration-buffer value; not shown.
inline constexpr FieldSpec kAccelerationBufferCopy{9, WordKind::U16, "acceleration-buffer-copy", 1, "s", "%.1f"};
// No field here names words 10..14; the deceleration buffer sits at word 15 with the acceleration
// buffer's shift and format.
inline constexpr FieldSpec kDecelerationBuffer{15, WordKind::U16, "deceleration-buffer", 1, "s", "%.1f"};
}  // namespace system_a

namespace comm_a {
// Bit 0: parameter configuration locked while under communication control.
inline constexpr FieldSpec kConfigLock{0, WordKind::U16, "config-lock"};
// A shift of 1 in seconds, so a raw 30 is 3.0 s.
inline constexpr FieldSpec kLossBrakeTime{1, WordKind::U16, "loss-brake-time", 1, "s", "%.1f"};
}  // namespace comm_a

// Both PID blocks, own speed measurement (pid-a) and external feedback (pid-b).
namespace pid {
// kp, ki and kd are float pairs at 0..1, 2..3 and 4..5.
inline constexpr FieldSpec kKp{0, WordKind::F32, "kp"};
inline constexpr FieldSpec kKi{2, WordKind::F32, "ki"};
inline constexpr FieldSpec kKd{4, WordKind::F32, "kd"};
// td is a signed pair at 6..7, in ms, so the named words end at word 7.
inline constexpr FieldSpec kTd{6, WordKind::S32, "td", 0, "ms"};
}  // namespace pid

namespace preset {
// Four plain u16 words: mode, trigger, then the forward and reverse speeds.
inline constexpr FieldSpec kMode{0, WordKind::U16, "mode"};
inline constexpr FieldSpec kTrigger{1, WordKind::U16, "trigger"};
inline constexpr FieldSpec kForwardSpeed{2, WordKind::U16, "forward-speed"};
inline constexpr FieldSpec kReverseSpeed{3, WordKind::U16, "reverse-speed"};
}  // namespace preset

namespace safety {
// Signed with shift 0, so a limit below zero, such as -10 C, is kept.
inline constexpr FieldSpec kOverTemperature{0, WordKind::S16, "over-temperature", 0, "C"};
inline constexpr FieldSpec kOverTemperatureLimit{1, WordKind::S16, "over-temperature-limit", 0, "C"};
// A shift of 1 with "%.1f" shows a raw 480 as 48.0 V.
inline constexpr FieldSpec kOverVoltage{2, WordKind::U16, "over-voltage", 1, "V", "%.1f"};
inline constexpr FieldSpec kUnderVoltage{3, WordKind::U16, "under-voltage", 1, "V", "%.1f"};
// Counts of 0.01 A that the page shows with one decimal only.
inline constexpr FieldSpec kOverCurrent{4, WordKind::U16, "over-current", 2, "A", "%.1f"};
inline constexpr FieldSpec kDisableAlarm{5, WordKind::U16, "disable-alarm"};
inline constexpr FieldSpec kDynamicCurrentPid{6, WordKind::U16, "dynamic-current-pid"};
// A shift of 1, so a raw 950 is 95.0 %.
inline constexpr FieldSpec kMaxOutputPwm{7, WordKind::U16, "max-output-pwm", 1, "%", "%.1f"};
inline constexpr FieldSpec kClearOverTemperature{8, WordKind::U16, "clear-over-temperature"};
inline constexpr FieldSpec kOverVoltagePulldown{9, WordKind::U16, "over-voltage-pulldown", 1, "V", "%.1f"};
// A shift of 4 with "%.4f" shows a raw 10000 as 1.0000.
inline constexpr FieldSpec kTemperatureK{10, WordKind::U16, "temperature-k", 4, {}, "%.4f"};
// A signed offset with a shift of 1, so a raw -25 is -2.5 C; voltage-k and voltage-b below repeat
// this pair for voltage.
inline constexpr FieldSpec kTemperatureB{11, WordKind::S16, "temperature-b", 1, "C", "%.1f"};
inline constexpr FieldSpec kVoltageK{12, WordKind::U16, "voltage-k", 4, {}, "%.4f"};
inline constexpr FieldSpec kVoltageB{13, WordKind::S16, "voltage-b", 1, "V", "%.1f"};
}  // namespace safety

namespace comm_b {
inline constexpr FieldSpec kCommMode{0, WordKind::U16, "comm-mode"};
// "0x%02X" shows a raw 5 as 0x05, and rs485-address below uses the same form.
inline constexpr FieldSpec kNodeId{1, WordKind::U16, "node-id", 0, {}, "0x%02X"};
inline constexpr FieldSpec kCanBaud{2, WordKind::U16, "can-baud"};
inline constexpr FieldSpec kRs485Address{3, WordKind::U16, "rs485-address", 0, {}, "0x%02X"};
// An unsigned pair at 4..5, so parity lands at word 6.
inline constexpr FieldSpec kRs485Baud{4, WordKind::U32, "rs485-baud", 0, "bit/s"};
inline constexpr FieldSpec kRs485Parity{6, WordKind::U16, "rs485-parity"};
// 0: use the default RS-485 settings under port control.
inline constexpr FieldSpec kRs485Custom{7, WordKind::U16, "rs485-custom"};
inline constexpr FieldSpec kCanopenAutostart{8, WordKind::U16, "canopen-autostart"};
// Heartbeat is a plain count of ms at word 9, with shift 0.
inline constexpr FieldSpec kHeartbeat{9, WordKind::U16, "heartbeat", 0, "ms"};
}  // namespace comm_b

}  // namespace driver
