/*
 * Builds the display texts for the status and device-information blocks from raw register words.
 * Each field is decoded through the register table's spec and printed with its unit and precision.
 * The label tables are indexed by enum value, so their order must match StatusField and
 * DeviceInfoField.
 */
#include "driver/status_format.h"

#include "driver/field_codec.h"
#include "driver/register_map.h"
#include "platform/str_format.h"
#include "platform/text_codec.h"


using platform::strprintf;

namespace driver {
namespace {

// One label per StatusField, in enum order, because statusFieldLabel indexes this table by the
// enum's value.
constexpr std::string_view kStatusLabels[kStatusFieldCount] = {
    "输出PWM:", "输出电流:", "IN1电压:", "IN2电压:", "IN3电压:", "差分电压:", "SQ1电平:", "SQ2电平:",
    "IN3电平:", "换向频率:", "IN1脉冲:", "IN2脉冲:", "电机转速:", "输入电压:", "内部温度:", "错误状态:",
};

// These are ten fields. In3Voltage, In1Pulse, In2Pulse, MotorSpeed, InputVoltage and Temperature
// are left out, so those six keep their text after a failed read.
constexpr StatusField kFailureFields[] = {
    StatusField::OutputPwm,   StatusField::OutputCurrent, StatusField::In1Voltage,
    StatusField::In2Voltage,  StatusField::DifferentialVoltage, StatusField::Sq1Level,
    StatusField::Sq2Level,    StatusField::In3Level,      StatusField::CommutationFrequency,
    StatusField::ErrorState,
};

// The window shows at most the first 15 bytes of the 16-byte model text.
constexpr unsigned kShownModelBytes = 15;

constexpr std::string_view kDeviceInfoLabels[kDeviceInfoFieldCount] = {
    "设备标识:", "版本号:", "设备型号:", "PWM分辨率:", "PWM频率:", "最大电流:", "电流分辨率:",
};

// Any nonzero integer gives the high text; only zero gives the low one.
const char* levelText(const FieldSpec& field, const std::uint16_t* words) {
    return fieldInteger(field, words) != 0 ? "高" : "低";
}

// The value of a field in its unit (scaled, signed as the field is).
double value(const FieldSpec& field, const std::uint16_t* words) { return fieldValue(field, words); }

// The pulse frequencies are u32 registers that the window has always shown as signed.
int signedPulseFrequency(const FieldSpec& field, const std::uint16_t* words) {
    // Reinterprets the value as 32-bit signed before narrowing, so a register value of 0xFFFFFFFF
    // shows as -1.
    return static_cast<int>(static_cast<std::int32_t>(fieldInteger(field, words)));
}

}  // namespace

// field must be one of the sixteen enumerators, because the table is indexed without a check.
std::string_view statusFieldLabel(StatusField field) { return kStatusLabels[static_cast<std::size_t>(field)]; }

std::span<const StatusField> statusFieldsShowingFailure() { return kFailureFields; }

// Only code 2 depends on stallDirection: 1 and 2 pick their own texts, and any other value picks a
// third. Any code above 10 falls to the default.
std::string errorStateText(std::uint16_t code, std::uint16_t stallDirection) {
    switch (code) {
    case 0: return "无";
    case 1: return "未学习";
    case 2: return stallDirection == 1 ? "正转堵转" : stallDirection == 2 ? "反转堵转" : "堵转停止";
    case 3: return "霍尔错误";
    case 4: return "达不到目标速度";
    case 5: return "线圈错误";
    case 6: return "过流关断";
    case 7: return "过热关断";
    case 8: return "过压关断";
    case 9: return "欠压关断";
    case 10: return "短路/过流关断";
    default: return "未知错误";
    }
}

// w must hold the full status image, because every field is read whether or not a capture read its
// words.
StatusTexts formatRealtimeStatus(const std::uint16_t* w) {
    StatusTexts t;
    auto at = [&t](StatusField f) -> std::string& { return t[static_cast<std::size_t>(f)]; };
    at(StatusField::OutputPwm) = strprintf("%.1f%%", value(status::kOutputPwm, w));
    at(StatusField::OutputCurrent) = strprintf("%.2fA", value(status::kOutputCurrent, w));
    at(StatusField::In1Voltage) = strprintf("%.2fV", value(status::kIn1Voltage, w));
    at(StatusField::In2Voltage) = strprintf("%.2fV", value(status::kIn2Voltage, w));
    at(StatusField::In3Voltage) = strprintf("%.2fV", value(status::kIn3Voltage, w));
    at(StatusField::DifferentialVoltage) = strprintf("%.2fV", value(status::kDifferentialVoltage, w));
    at(StatusField::Sq1Level) = levelText(status::kSq1Level, w);
    at(StatusField::Sq2Level) = levelText(status::kSq2Level, w);
    at(StatusField::In3Level) = levelText(status::kIn3Level, w);
    // The count is printed as an int followed by its per-second unit.
    at(StatusField::CommutationFrequency) =
        strprintf("%d次/秒", static_cast<int>(fieldInteger(status::kCommutationFrequency, w)));
    at(StatusField::In1Pulse) = strprintf("%.1f%%(%dHz)", value(status::kIn1PulseDuty, w),
                                          signedPulseFrequency(status::kIn1PulseFrequency, w));
    at(StatusField::In2Pulse) = strprintf("%.1f%%(%dHz)", value(status::kIn2PulseDuty, w),
                                          signedPulseFrequency(status::kIn2PulseFrequency, w));
    at(StatusField::MotorSpeed) = strprintf("%lld", static_cast<long long>(fieldInteger(status::kMotorSpeed, w)));
    const double supplyVoltage = value(status::kSupplyVoltage, w);
    // The supply current is appended only when its raw integer is nonzero; a raw 0 prints the
    // voltage alone, to one decimal.
    at(StatusField::InputVoltage) = fieldInteger(status::kSupplyCurrent, w) != 0
                                        ? strprintf("%.1fV (%.2fA)", supplyVoltage, value(status::kSupplyCurrent, w))
                                        : strprintf("%.1fV", supplyVoltage);
    at(StatusField::Temperature) = strprintf("%.1f℃", value(status::kTemperature, w));
    // Both codes are narrowed to 16 bits, so a wider value keeps only its low word.
    at(StatusField::ErrorState) = errorStateText(static_cast<std::uint16_t>(fieldInteger(status::kErrorState, w)),
                                                 static_cast<std::uint16_t>(fieldInteger(status::kStallDirection, w)));
    return t;
}

std::string_view deviceInfoFieldLabel(DeviceInfoField field) {
    return kDeviceInfoLabels[static_cast<std::size_t>(field)];
}

DeviceInfoTexts formatDeviceInfo(const std::uint16_t* w) {
    DeviceInfoTexts t;
    auto at = [&t](DeviceInfoField f) -> std::string& { return t[static_cast<std::size_t>(f)]; };
    // The high byte is the major version and the low byte the minor, printed with two digits:
    // 0x0105 shows as 1.05.
    const auto firmware = static_cast<unsigned>(fieldInteger(device_info::kFirmware, w));
    // Printed as four uppercase hex digits, zero-padded.
    at(DeviceInfoField::DeviceId) = strprintf("0x%04X", static_cast<unsigned>(fieldInteger(device_info::kDeviceId, w)));
    at(DeviceInfoField::Version) = strprintf("%u.%02u", firmware >> 8, firmware & 0xFF);
    // At most kShownModelBytes of the model text are decoded.
    at(DeviceInfoField::Model) = fieldTextValue(device_info::kModel, w, kShownModelBytes);
    at(DeviceInfoField::PwmResolution) = strprintf("1/%d", static_cast<int>(fieldInteger(device_info::kPwmResolution, w)));
    // Hz shown as kHz.
    at(DeviceInfoField::PwmFrequency) = strprintf("%.1fkHz", value(device_info::kPwmFrequency, w) * 0.001);
    at(DeviceInfoField::MaxCurrent) = strprintf("%.1fA", value(device_info::kMaxCurrent, w));
    // Printed as a whole number of milliamps.
    at(DeviceInfoField::CurrentResolution) =
        strprintf("%dmA", static_cast<int>(fieldInteger(device_info::kCurrentResolution, w)));
    return t;
}

}  // namespace driver
