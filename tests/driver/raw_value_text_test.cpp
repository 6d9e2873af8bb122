// How the raw tools read typed numbers and show register values: every text gives a defined
// result, overlong numbers keep their low 32 bits, and values print as 32-bit values.
#include "driver/raw_value_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace {

using driver::RegisterDataType;

// The expected result for texts that hold no number.
constexpr std::optional<std::uint32_t> kNone = std::nullopt;

TEST(RawValueText, HexadecimalTexts) {
    // Parsing skips leading blanks and takes an optional sign, then an optional 0x or 0X, then hex
    // digits up to the first other character. A minus gives the two's complement, so "-0x10" is
    // 0xFFFFFFF0. "x10" fails because no digit comes first.
    const std::pair<const char*, std::optional<std::uint32_t>> cases[] = {
        {"1a", 0x1A},
        {"1A", 0x1A},
        {"  \t0x1F", 0x1F},
        {"0X1f", 0x1F},
        {"+10", 0x10},
        {"-1", 0xFFFFFFFF},
        {"-0x10", 0xFFFFFFF0},
        {"12345", 0x12345},
        {"FFFFFFFF", 0xFFFFFFFF},
        {"123456789", 0x23456789},        // nine digits: the low 32 bits
        {"FFFFFFFFFFFFFFFFFFFF", 0xFFFFFFFF},
        {"12zz", 0x12},                   // the rest after the number is ignored
        {"0x", 0},                        // the 0 of the prefix is a number
        {"0xg", 0},
        {"", kNone},
        {"   ", kNone},
        {"zz", kNone},
        {"x10", kNone},
        {"-", kNone},
        {"- 5", kNone},
        {"+-5", kNone},
    };
    // Each failure message quotes the text, so a case with blanks or an empty text stays readable.
    for (const auto& [text, expected] : cases) EXPECT_EQ(driver::hexFromText(text), expected) << '"' << text << '"';
}

TEST(RawValueText, DecimalTexts) {
    // A decimal text stops at its first non-digit, so "1.5" is 1 and ".5" has no number. Values
    // wrap modulo 2^32: 99999999999 is 0x4876E7FF, and its negative is 2^32 minus that,
    // 0xB7891801.
    const std::pair<const char*, std::optional<std::uint32_t>> cases[] = {
        {"0", 0},
        {"52", 52},
        {" -2", 0xFFFFFFFE},
        {"+7", 7},
        {"70000", 70000},
        {"2147483647", 0x7FFFFFFF},
        {"2147483648", 0x80000000},      // beyond int32: the same 32 bits, read as -2147483648
        {"-2147483648", 0x80000000},
        {"4294967295", 0xFFFFFFFF},
        {"4294967296", 0},
        {"99999999999", 0x4876E7FF},     // 99999999999 mod 2^32
        {"-99999999999", 0xB7891801},
        {"1.5", 1},
        {"0x10", 0},                     // a decimal conversion stops at the x
        {"12abc", 12},
        {"", kNone},
        {"abc", kNone},
        {"-", kNone},
        {".5", kNone},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(driver::decimalFromText(text), expected) << '"' << text << '"';
}

TEST(RawValueText, FloatTexts) {
    // floatBits gives the IEEE single-precision pattern. 1e39 overflows to infinity (0x7F800000),
    // 1e-50 underflows to zero, "-0" keeps the sign bit, and 3.4028235e38 is the largest finite
    // value, 0x7F7FFFFF.
    const std::pair<const char*, std::uint32_t> cases[] = {
        {"1.5", 0x3FC00000},      {"-2", 0xC0000000},       {"1", 0x3F800000},       {" .5", 0x3F000000},
        {"1e3", 0x447A0000},      {"1.5abc", 0x3FC00000},   {"1e39", 0x7F800000},    {"-1e39", 0xFF800000},
        {"1e-50", 0x00000000},    {"inf", 0x7F800000},      {"-0", 0x80000000},      {"3.4028235e38", 0x7F7FFFFF},
    };
    for (const auto& [text, bits] : cases) {
        const std::optional<float> value = driver::floatFromText(text);
        ASSERT_TRUE(value.has_value()) << text;
        EXPECT_EQ(driver::floatBits(*value), bits) << text;
    }
    // NaN is checked with isnan rather than by bits, because many patterns are NaN.
    EXPECT_TRUE(std::isnan(*driver::floatFromText("nan")));
    // "e5" and "." have no digits before the point or exponent, so they give no value.
    for (const char* text : {"", "abc", "-", "e5", "."}) EXPECT_EQ(driver::floatFromText(text), std::nullopt) << text;
}

TEST(RawValueText, FloatTextsIgnoreTheLocale) {
    // Copied into a string because the pointer setlocale returns can be overwritten by the next
    // setlocale call.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr && std::setlocale(LC_NUMERIC, "fr_FR.UTF-8") == nullptr)
        GTEST_SKIP() << "no locale with a decimal comma";
    // Under a decimal-comma locale, a locale-following parser would stop at the '.' and give 1.
    // Reading 1.5 shows the point is used regardless.
    const std::optional<float> value = driver::floatFromText("1.5");
    // Restored before the assertions, so a failing check cannot leave the locale changed for later
    // tests.
    std::setlocale(LC_NUMERIC, saved.c_str());
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(*value, 1.5f);
}

TEST(RawValueText, SignExtensionOfEachWidth) {
    // signExtend keeps the low `bits` bits and copies the top one of them upward. So 0x1234 at 8
    // bits is 0x34, and 0xFF123456 at 24 bits is 0x123456, because bit 23 is clear.
    struct Case {
        std::uint32_t value;
        unsigned bits;
        std::int32_t expected;
    };
    const Case cases[] = {
        {0xFF, 8, -1},          {0x7F, 8, 127},           {0x1234, 8, 0x34},        {0x80, 8, -128},
        {0xFFFF, 16, -1},       {0x8000, 16, -32768},     {0x7FFF, 16, 32767},      {0x12345, 16, 0x2345},
        {0xFFFFFF, 24, -1},     {0x800000, 24, -8388608}, {0x7FFFFF, 24, 8388607},  {0xFF123456, 24, 0x123456},
        {0xFFFFFFFF, 32, -1},   {0x80000000, 32, std::numeric_limits<std::int32_t>::min()},
    };
    for (const Case& c : cases) EXPECT_EQ(driver::signExtend(c.value, c.bits), c.expected) << c.value << '/' << c.bits;
}

TEST(RawValueText, RegisterAddresses) {
    // The text is read as hex and cut to 16 bits, then shown as four upper-case digits.
    // "123456789" gives 6789, and texts with no number give "0000".
    const std::pair<const char*, const char*> cases[] = {
        {"1a", "001A"}, {"12345", "2345"}, {"123456789", "6789"}, {"-1", "FFFF"},
        {"", "0000"},   {"zz", "0000"},    {"0x1F", "001F"},      {"10", "0010"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(driver::registerAddressText(text), expected) << text;
}

struct TypedCase {
    const char* text;
    RegisterDataType type;
    const char* expected;
};

TEST(RawValueText, RegisterHexadecimalToDecimal) {
    // Short takes the low 16 bits as signed: "12345" is 0x2345, that is 9029. Long takes 32 signed
    // bits. Float reinterprets the 32 bits and prints six decimals. An unreadable text gives zero
    // in the type's own form.
    const TypedCase cases[] = {
        {"FFFF", RegisterDataType::Short, "-1"},
        {"8000", RegisterDataType::Short, "-32768"},
        {"12345", RegisterDataType::Short, "9029"},  // only the low 16 bits: 0x2345
        {"7FFF", RegisterDataType::Short, "32767"},
        {"FFFF", RegisterDataType::Long, "65535"},
        {"FFFFFFFF", RegisterDataType::Long, "-1"},
        {"80000000", RegisterDataType::Long, "-2147483648"},
        {"3F800000", RegisterDataType::Float, "1.000000"},
        {"C0490FDB", RegisterDataType::Float, "-3.141593"},
        {"xyz", RegisterDataType::Short, "0"},
        {"", RegisterDataType::Float, "0.000000"},
    };
    for (const TypedCase& c : cases)
        EXPECT_EQ(driver::registerDecimalFromHex(c.text, c.type), c.expected) << c.text << '/' << static_cast<int>(c.type);
}

TEST(RawValueText, RegisterDecimalToHexadecimal) {
    // Short keeps the low 16 bits of the decimal: 70000 is 0x11170, which becomes 1170. Short and
    // Long read the text as an integer, so "1.5" is 1. Float writes the IEEE pattern, and overflow
    // gives the infinity pattern.
    const TypedCase cases[] = {
        {"-2", RegisterDataType::Short, "FFFE"},
        {"-1", RegisterDataType::Short, "FFFF"},
        {"70000", RegisterDataType::Short, "1170"},  // the low 16 bits of what does not fit
        {"1.5", RegisterDataType::Short, "0001"},
        {"abc", RegisterDataType::Short, "0000"},
        {"-1", RegisterDataType::Long, "FFFFFFFF"},
        {"2147483648", RegisterDataType::Long, "80000000"},
        {"99999999999", RegisterDataType::Long, "4876E7FF"},
        {"1.5", RegisterDataType::Float, "3FC00000"},
        {"-2", RegisterDataType::Float, "C0000000"},
        {"1e39", RegisterDataType::Float, "7F800000"},
        {"", RegisterDataType::Float, "00000000"},
    };
    for (const TypedCase& c : cases)
        EXPECT_EQ(driver::registerHexFromDecimal(c.text, c.type), c.expected) << c.text << '/' << static_cast<int>(c.type);
}

TEST(RawValueText, RegisterValuesAsRead) {
    EXPECT_EQ(driver::registerHexText(0x8000, RegisterDataType::Short), "8000");
    EXPECT_EQ(driver::registerDecimalText(0x8000, RegisterDataType::Short), "-32768");
    EXPECT_EQ(driver::registerHexText(0xFFFFFA24, RegisterDataType::Long), "FFFFFA24");
    EXPECT_EQ(driver::registerDecimalText(0xFFFFFA24, RegisterDataType::Long), "-1500");
    EXPECT_EQ(driver::registerHexText(0x3F800000, RegisterDataType::Float), "3F800000");
    EXPECT_EQ(driver::registerDecimalText(0x3F800000, RegisterDataType::Float), "1.000000");
    // Short fills one register, while Long and Float each span two.
    EXPECT_EQ(driver::registerCount(RegisterDataType::Short), 1);
    EXPECT_EQ(driver::registerCount(RegisterDataType::Long), 2);
    EXPECT_EQ(driver::registerCount(RegisterDataType::Float), 2);
    EXPECT_EQ(driver::registerDataTypeAt(2), RegisterDataType::Float);
    // An index out of range, here -1, falls back to Short.
    EXPECT_EQ(driver::registerDataTypeAt(-1), RegisterDataType::Short);
}

}  // namespace
