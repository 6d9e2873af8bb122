#pragma once
// The texts the main window shows for the real-time status block and the device information
// block, shared with the command-line tool so that both show the same.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace driver {

// The sixteen status fields, in the order the window sets them.
enum class StatusField {
    OutputPwm, OutputCurrent, In1Voltage, In2Voltage, In3Voltage, DifferentialVoltage,
    Sq1Level, Sq2Level, In3Level, CommutationFrequency, In1Pulse, In2Pulse, MotorSpeed,
    InputVoltage, Temperature, ErrorState,
};
constexpr std::size_t kStatusFieldCount = 16;
using StatusTexts = std::array<std::string, kStatusFieldCount>;

std::string_view statusFieldLabel(StatusField field);  // "输出PWM:" ...
// Texts of all sixteen fields from the 30 words of readRealtimeStatus, indexed by StatusField.
StatusTexts formatRealtimeStatus(const std::uint16_t* words);
// The ten fields that take the result text of a failed read, in the order they are set; the
// other six keep their text.
std::span<const StatusField> statusFieldsShowingFailure();
std::string errorStateText(std::uint16_t code, std::uint16_t stallDirection);

// The seven device-information fields, in the order the window sets them.
enum class DeviceInfoField { DeviceId, Version, Model, PwmResolution, PwmFrequency, MaxCurrent, CurrentResolution };
constexpr std::size_t kDeviceInfoFieldCount = 7;
using DeviceInfoTexts = std::array<std::string, kDeviceInfoFieldCount>;

std::string_view deviceInfoFieldLabel(DeviceInfoField field);  // "设备标识:" ...
// Texts from the 14 words of readDeviceInfo; the model text (at most 15 bytes, cut at the first
// zero byte) is decoded from GBK.
DeviceInfoTexts formatDeviceInfo(const std::uint16_t* words);

}  // namespace driver
