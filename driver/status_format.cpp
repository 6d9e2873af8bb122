#include "driver/status_format.h"

#include "driver/register_map.h"
#include "platform/str_format.h"
#include "platform/text_codec.h"

#include <cstring>

using platform::strprintf;

namespace driver {
namespace {

constexpr std::string_view kStatusLabels[kStatusFieldCount] = {
    "输出PWM:", "输出电流:", "IN1电压:", "IN2电压:", "IN3电压:", "差分电压:", "SQ1电平:", "SQ2电平:",
    "IN3电平:", "换向频率:", "IN1脉冲:", "IN2脉冲:", "电机转速:", "输入电压:", "内部温度:", "错误状态:",
};

constexpr StatusField kFailureFields[] = {
    StatusField::OutputPwm,   StatusField::OutputCurrent, StatusField::In1Voltage,
    StatusField::In2Voltage,  StatusField::DifferentialVoltage, StatusField::Sq1Level,
    StatusField::Sq2Level,    StatusField::In3Level,      StatusField::CommutationFrequency,
    StatusField::ErrorState,
};

constexpr std::string_view kDeviceInfoLabels[kDeviceInfoFieldCount] = {
    "设备标识:", "版本号:", "设备型号:", "PWM分辨率:", "PWM频率:", "最大电流:", "电流分辨率:",
};

const char* levelText(std::uint16_t word) { return word != 0 ? "高" : "低"; }

std::int16_t s16(std::uint16_t word) { return static_cast<std::int16_t>(word); }
std::int32_t s32(const std::uint16_t* words, unsigned index) {
    return static_cast<std::int32_t>(u32FromWords(words + index));
}

}  // namespace

std::string_view statusFieldLabel(StatusField field) { return kStatusLabels[static_cast<std::size_t>(field)]; }

std::span<const StatusField> statusFieldsShowingFailure() { return kFailureFields; }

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

StatusTexts formatRealtimeStatus(const std::uint16_t* w) {
    StatusTexts t;
    auto at = [&t](StatusField f) -> std::string& { return t[static_cast<std::size_t>(f)]; };
    at(StatusField::OutputPwm) = strprintf("%.1f%%", s16(w[0]) * 0.1);
    at(StatusField::OutputCurrent) = strprintf("%.2fA", w[1] * 0.01);
    at(StatusField::In1Voltage) = strprintf("%.2fV", w[4] * 0.01);
    at(StatusField::In2Voltage) = strprintf("%.2fV", w[5] * 0.01);
    at(StatusField::In3Voltage) = strprintf("%.2fV", w[11] * 0.01);
    at(StatusField::DifferentialVoltage) = strprintf("%.2fV", s16(w[6]) * 0.01);
    at(StatusField::Sq1Level) = levelText(w[8]);
    at(StatusField::Sq2Level) = levelText(w[9]);
    at(StatusField::In3Level) = levelText(w[10]);
    at(StatusField::CommutationFrequency) = strprintf("%d次/秒", static_cast<int>(w[2]));
    // The pulse frequencies are 32-bit values taken as signed, as the window always did.
    at(StatusField::In1Pulse) = strprintf("%.1f%%(%dHz)", w[17] * 0.1, static_cast<int>(s32(w, 18)));
    at(StatusField::In2Pulse) = strprintf("%.1f%%(%dHz)", w[23] * 0.1, static_cast<int>(s32(w, 24)));
    at(StatusField::MotorSpeed) = strprintf("%ld", static_cast<long>(s32(w, 14)));
    at(StatusField::InputVoltage) = w[22] != 0 ? strprintf("%.1fV (%.2fA)", w[13] * 0.1, w[22] * 0.01)
                                               : strprintf("%.1fV", w[13] * 0.1);
    at(StatusField::Temperature) = strprintf("%.1f℃", s16(w[12]) * 0.1);
    at(StatusField::ErrorState) = errorStateText(w[7], w[3]);
    return t;
}

std::string_view deviceInfoFieldLabel(DeviceInfoField field) {
    return kDeviceInfoLabels[static_cast<std::size_t>(field)];
}

DeviceInfoTexts formatDeviceInfo(const std::uint16_t* w) {
    DeviceInfoTexts t;
    auto at = [&t](DeviceInfoField f) -> std::string& { return t[static_cast<std::size_t>(f)]; };
    at(DeviceInfoField::DeviceId) = strprintf("0x%04X", static_cast<unsigned>(w[0]));
    at(DeviceInfoField::Version) = strprintf("%d.%02d", w[1] >> 8, w[1] & 0xFF);
    // Words 2..9 hold the text bytes in wire order; the 16th byte is never shown.
    char text[16];
    std::memcpy(text, w + 2, sizeof text);
    text[15] = '\0';
    at(DeviceInfoField::Model) = platform::gbkToUtf8(std::string_view(text, std::strlen(text)));
    at(DeviceInfoField::PwmResolution) = strprintf("1/%d", static_cast<int>(w[10]));
    at(DeviceInfoField::PwmFrequency) = strprintf("%.1fkHz", w[11] * 0.001);
    at(DeviceInfoField::MaxCurrent) = strprintf("%.1fA", w[12] * 0.01);
    at(DeviceInfoField::CurrentResolution) = strprintf("%dmA", static_cast<int>(w[13]));
    return t;
}

}  // namespace driver
