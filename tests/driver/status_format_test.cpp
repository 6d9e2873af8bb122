/*
 * Checks the texts that the status and device-info formatters make from raw register words, the
 * error-code texts, the field labels and the set of fields shown on failure, and the layout of the
 * register table. Each status case starts from an all-zero block of 30 words, sets only the words
 * it lists and reads back the text of one field, so every other word the formatter reads is zero.
 * The device-info cases do the same with a 14-word block. The register-map test pins each group's
 * start, word count and pair mask, and checks that the group is found again by its name.
 */
#include "driver/register_map.h"
#include "driver/status_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

using driver::DeviceInfoField;
using driver::StatusField;

// Formats the whole block and picks one field by using its enum value as an index, so the order of
// StatusField must match the order of the array that formatRealtimeStatus returns.
std::string statusText(const std::array<std::uint16_t, 30>& words, StatusField field) {
    return driver::formatRealtimeStatus(words.data())[static_cast<std::size_t>(field)];
}

// One table row: the words to set as (index, raw value) pairs over a zeroed block, the field to
// read and the exact text expected; `what` only labels a failure.
struct StatusCase {
    const char* what;
    std::vector<std::pair<unsigned, std::uint16_t>> words;
    StatusField field;
    std::string expected;
};

// Scales read from the cases: PWM is in tenths of a percent (-123 gives -12.3%), current and the
// IN voltages are in hundredths (150 gives 1.50A), and supply voltage and temperature are in
// tenths (240 gives 24.0V). The supply text adds the current from word 22 only when that word is
// nonzero.
TEST(StatusTexts, FieldFormats) {
    // 32-bit values sit low word first: 0xFA24 at word 14 with 0xFFFF at word 15 is 0xFFFFFA24,
    // which is -1500 as signed, and 0x86A0 with 0x0001 is 0x186A0, which is 100000. SQ1 at 7 reads
    // as high, so any nonzero level counts as high. Error code 2 picks its text from word 3, where
    // 1 and 2 each give their own text and 0 gives the plain stall text.
    const StatusCase cases[] = {
        {"PWM -12.3", {{0, static_cast<std::uint16_t>(-123)}}, StatusField::OutputPwm, "-12.3%"},
        {"PWM 100", {{0, 1000}}, StatusField::OutputPwm, "100.0%"},
        {"current", {{1, 150}}, StatusField::OutputCurrent, "1.50A"},
        {"IN1", {{4, 1234}}, StatusField::In1Voltage, "12.34V"},
        {"IN2", {{5, 5}}, StatusField::In2Voltage, "0.05V"},
        {"IN3", {{11, 330}}, StatusField::In3Voltage, "3.30V"},
        {"differential", {{6, static_cast<std::uint16_t>(-250)}}, StatusField::DifferentialVoltage, "-2.50V"},
        {"SQ1 high", {{8, 7}}, StatusField::Sq1Level, "高"},
        {"SQ2 low", {{9, 0}}, StatusField::Sq2Level, "低"},
        {"IN3 high", {{10, 1}}, StatusField::In3Level, "高"},
        {"commutation", {{2, 65535}}, StatusField::CommutationFrequency, "65535次/秒"},
        {"supply without current", {{13, 240}}, StatusField::InputVoltage, "24.0V"},
        {"supply with current", {{13, 240}, {22, 150}}, StatusField::InputVoltage, "24.0V (1.50A)"},
        {"temperature", {{12, static_cast<std::uint16_t>(-55)}}, StatusField::Temperature, "-5.5℃"},
        {"speed -1500", {{14, 0xFA24}, {15, 0xFFFF}}, StatusField::MotorSpeed, "-1500"},
        {"IN1 pulse", {{17, 505}, {18, 1000}}, StatusField::In1Pulse, "50.5%(1000Hz)"},
        {"IN2 pulse", {{23, 1000}, {24, 0x86A0}, {25, 0x0001}}, StatusField::In2Pulse, "100.0%(100000Hz)"},
        {"no error", {{7, 0}}, StatusField::ErrorState, "无"},
        {"reverse stall", {{7, 2}, {3, 2}}, StatusField::ErrorState, "反转堵转"},
        {"forward stall", {{7, 2}, {3, 1}}, StatusField::ErrorState, "正转堵转"},
        {"stall without direction", {{7, 2}, {3, 0}}, StatusField::ErrorState, "堵转停止"},
        {"short circuit", {{7, 10}}, StatusField::ErrorState, "短路/过流关断"},
        {"unknown error", {{7, 11}}, StatusField::ErrorState, "未知错误"},
    };
    // Each case gets a freshly zeroed block, so words set by an earlier case cannot leak into the
    // next.
    for (const auto& c : cases) {
        std::array<std::uint16_t, 30> words{};
        for (const auto& [index, value] : c.words) words[index] = value;
        EXPECT_EQ(statusText(words, c.field), c.expected) << c.what;
    }
}

TEST(StatusTexts, EveryErrorCodeHasItsText) {
    const char* texts[] = {"无",       "未学习",   "堵转停止", "霍尔错误", "达不到目标速度", "线圈错误",
                           "过流关断", "过热关断", "过压关断", "欠压关断", "短路/过流关断"};
    // Codes 0 to 10 each index their own text, and 0xFFFF stands for any code beyond the table.
    // With 0 as the second argument, code 2 gives the same text that the table test expects when
    // word 3 is 0.
    for (std::uint16_t code = 0; code <= 10; ++code) EXPECT_EQ(driver::errorStateText(code, 0), texts[code]) << code;
    EXPECT_EQ(driver::errorStateText(0xFFFF, 0), "未知错误");
}

TEST(StatusTexts, LabelsAndTheTenFailureFields) {
    EXPECT_EQ(driver::statusFieldLabel(StatusField::OutputPwm), "输出PWM:");
    EXPECT_EQ(driver::statusFieldLabel(StatusField::ErrorState), "错误状态:");
    // The failure set must hold exactly ten fields, and none of the six in `keep` may be among
    // them; each miss is reported with the field's label.
    const auto failing = driver::statusFieldsShowingFailure();
    ASSERT_EQ(failing.size(), 10u);
    const StatusField keep[] = {StatusField::In3Voltage, StatusField::In1Pulse, StatusField::MotorSpeed,
                                StatusField::InputVoltage, StatusField::Temperature, StatusField::In2Pulse};
    for (StatusField field : keep)
        EXPECT_EQ(std::count(failing.begin(), failing.end(), field), 0) << driver::statusFieldLabel(field);
}

// Takes the block by value, so each call formats its own copy; DeviceInfoTexts changes `words`
// after a first call and formats it again.
std::array<std::string, 7> infoTexts(std::array<std::uint16_t, 14> words) {
    return driver::formatDeviceInfo(words.data());
}

TEST(DeviceInfoTexts, Formats) {
    // Worked values: word 0 prints as four hex digits, and word 1 prints as its high byte, a dot
    // and its low byte as two decimal digits (0x0103 gives 1.03). Word 11 is in Hz and shows as
    // kHz (20000 gives 20.0kHz), and word 12 is in hundredths of an ampere (1500 gives 15.0A).
    std::array<std::uint16_t, 14> words{};
    words[0] = 0x00A3;
    words[1] = 0x0103;
    words[10] = 1000;
    words[11] = 20000;
    words[12] = 1500;
    words[13] = 10;
    const auto texts = infoTexts(words);
    EXPECT_EQ(texts[static_cast<int>(DeviceInfoField::DeviceId)], "0x00A3");
    EXPECT_EQ(texts[static_cast<int>(DeviceInfoField::Version)], "1.03");
    EXPECT_EQ(texts[static_cast<int>(DeviceInfoField::PwmResolution)], "1/1000");
    EXPECT_EQ(texts[static_cast<int>(DeviceInfoField::PwmFrequency)], "20.0kHz");
    EXPECT_EQ(texts[static_cast<int>(DeviceInfoField::MaxCurrent)], "15.0A");
    EXPECT_EQ(texts[static_cast<int>(DeviceInfoField::CurrentResolution)], "10mA");
    // 0x020A shows that the low byte prints in decimal as 10, not as the hex digit A.
    words[1] = 0x020A;
    EXPECT_EQ(infoTexts(words)[static_cast<int>(DeviceInfoField::Version)], "2.10");
}

// The model text as readDeviceInfo leaves it: words 2..9 hold the bytes in wire order.
std::string modelText(const std::string& bytes) {
    std::array<std::uint16_t, 14> words{};
    // The copy is capped at 16 bytes, which is exactly words 2 to 9, and a shorter string leaves
    // the remaining bytes zero.
    std::memcpy(words.data() + 2, bytes.data(), std::min<std::size_t>(bytes.size(), 16));
    return infoTexts(words)[static_cast<int>(DeviceInfoField::Model)];
}

TEST(DeviceInfoTexts, ModelText) {
    // The model stops at the first zero byte and after 15 bytes, so a full 16-byte name loses its
    // last byte and a leading zero gives an empty text.
    EXPECT_EQ(modelText("QOVA-TK3"), "QOVA-TK3");
    EXPECT_EQ(modelText("ABCDEFGHIJKLMNOP"), "ABCDEFGHIJKLMNO") << "never more than 15 characters";
    EXPECT_EQ(modelText(std::string("\0ABC", 4)), "");
    EXPECT_EQ(modelText("\xC7\xFD\xB6\xAF\xC6\xF7"), "驱动器") << "GBK";
    // Fifteen bytes that end in the first half of a GBK character: the half shows as U+FFFD.
    EXPECT_EQ(modelText("ABCDEFGHIJKLMN\xC7\xFD"), "ABCDEFGHIJKLMN\xEF\xBF\xBD");
}

// A pair mask sets bit i for each word i that starts a two-word value, for example bit 14 for the
// speed in words 14 and 15, and bit 24 for the IN2 pulse frequency in words 24 and 25.
TEST(RegisterMap, GroupsAsTheDriverHasThem) {
    struct Expected {
        const driver::RegisterGroup* group;
        std::uint16_t start, count;
        std::uint32_t pairs;
    };
    const Expected expected[] = {
        {&driver::kDeviceInfo, 0x0000, 14, 0},
        {&driver::kRealtimeStatus, 0x0010, 30, (1u << 14) | (1u << 18) | (1u << 20) | (1u << 24) | (1u << 26) | (1u << 28)},
        {&driver::kGpioA, 0x0050, 4, 0},
        {&driver::kGpioB, 0x0055, 4, 0},
        {&driver::kMotionParams, 0x0060, 8, 0b10101},
        {&driver::kSignalParams, 0x0068, 24, (1u << 2) | (1u << 4) | (1u << 16) | (1u << 22)},
        {&driver::kSystemParamsB, 0x0070, 4, 0},
        {&driver::kSystemParamsA, 0x0080, 16, 0},
        {&driver::kCommParamsA, 0x008D, 2, 0},
        {&driver::kPidParamsA, 0x0090, 8, 0b1010101},
        {&driver::kPidParamsB, 0x0098, 8, 0b1010101},
        {&driver::kPresetSpeed, 0x00A0, 4, 0},
        {&driver::kSafetyParams, 0x0100, 14, 0},
        {&driver::kCommParamsB, 0x0120, 10, 1u << 4},
    };
    // The count check makes this table complete: a group added to allRegisterGroups without a row
    // here fails the test. Each field's word must also lie inside its own group.
    ASSERT_EQ(driver::allRegisterGroups().size(), std::size(expected));
    for (const auto& e : expected) {
        EXPECT_EQ(e.group->start, e.start) << e.group->name;
        EXPECT_EQ(e.group->count, e.count) << e.group->name;
        EXPECT_EQ(e.group->pairMask(), e.pairs) << e.group->name;
        EXPECT_EQ(driver::findRegisterGroup(e.group->name), e.group);
        for (const auto& field : e.group->fields) EXPECT_LT(field.word, e.group->count) << field.name;
    }
}

}  // namespace
