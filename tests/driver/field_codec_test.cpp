// The field codec: typed text to words (the longest decimal prefix, exact decimal scaling,
// refusal of what the register cannot hold), words to the windows' texts, and the round trip
// that makes a read followed by a configure without edits write back what was read.
#include "driver/field_codec.h"
#include "driver/register_map.h"

#include <gtest/gtest.h>

#include <array>
#include <clocale>
#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <tuple>

namespace {

using driver::FieldSpec;
using Words = std::array<std::uint16_t, driver::kMaxGroupWords>;

struct NumberCase {
    const char* text;
    double expected;
};

class NumberFromText : public ::testing::TestWithParam<NumberCase> {};

// Equality is exact: each expected value is the double nearest to the decimal prefix, so a
// correctly rounded parse must give that value bit for bit.
TEST_P(NumberFromText, TakesTheLongestDecimalPrefix) {
    EXPECT_EQ(driver::numberFromText(GetParam().text), GetParam().expected) << GetParam().text;
}

// The rows pin the edge cases. Leading blanks and tabs are skipped and trailing text is ignored. A
// lone sign or point, or an exponent with no digits, ends the prefix before it: "1e+" gives 1.
// Hexadecimal, inf and nan are not numbers and give 0, and a comma ends the number. An exponent
// past the double's range gives ±HUGE_VAL, and one below it gives 0.
INSTANTIATE_TEST_SUITE_P(Table, NumberFromText,
                         ::testing::Values(NumberCase{"2.5", 2.5}, NumberCase{"  \t2.5V", 2.5},
                                           NumberCase{"", 0.0}, NumberCase{"abc", 0.0}, NumberCase{"-", 0.0},
                                           NumberCase{".", 0.0}, NumberCase{".5", 0.5}, NumberCase{"5.", 5.0},
                                           NumberCase{"+7", 7.0}, NumberCase{"-1e3", -1000.0},
                                           NumberCase{"1e", 1.0}, NumberCase{"1e+", 1.0},
                                           NumberCase{"2E-1x", 0.2}, NumberCase{"0x10", 0.0},
                                           NumberCase{"inf", 0.0}, NumberCase{"-nan", 0.0},
                                           NumberCase{"1,5", 1.0}, NumberCase{"1e400", HUGE_VAL},
                                           NumberCase{"-1e400", -HUGE_VAL}, NumberCase{"1e-400", 0.0}));

// The result does not depend on the C locale's decimal separator (the windows run with the
// locale of the environment, where the decimal separator may be a comma).
TEST(NumberFromText, IgnoresTheLocale) {
    // The name is copied into a std::string because the pointer setlocale returns may be
    // overwritten by the next setlocale call.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    // If the locale is not installed, setlocale returns null and leaves the locale unchanged, so
    // the test is skipped instead of passing under the C locale.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "no locale with a decimal comma here";
    const double number = driver::numberFromText("2.5");
    const std::optional<std::int64_t> scaled = driver::scaledIntegerFromText("2.5", 1);
    // Both results are taken first and the locale is restored before the checks, so later tests in
    // the process run with the previous numeric locale whatever the outcome.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(number, 2.5);
    // 2.5 with one decimal shifted in is 25.
    EXPECT_EQ(scaled, 25);
}

// One row: the text, how many decimal places to move into the integer, and the result, or nullopt
// when it does not fit in int64.
struct ScaleCase {
    const char* text;
    unsigned decimals;
    std::optional<std::int64_t> expected;
};

class ScaledInteger : public ::testing::TestWithParam<ScaleCase> {};

// Shifting the decimal point of the typed digits, never multiplying in binary floating point:
// 2.01 × 100 in double is 200.99999999999997.
TEST_P(ScaledInteger, ShiftsTheDecimalPointAndTruncates) {
    // Worked cases: "2.019" at 2 decimals becomes 201.9 and is truncated toward zero to 201, and
    // "-2.019" gives -201. "-0.001" gives 0. An exponent adds to the shift: "12.5e-1" at 1 decimal
    // is 12.5, so 12, and "1e2" at 2 is 10000.
    EXPECT_EQ(driver::scaledIntegerFromText(GetParam().text, GetParam().decimals), GetParam().expected)
        << GetParam().text;
}

// "abc" gives 0, not nullopt: text with no digits is a zero, not a refusal. The int64 maximum is
// taken exactly and one more is refused. A huge exponent is refused, while a tiny one truncates to
// 0.
INSTANTIATE_TEST_SUITE_P(
    Table, ScaledInteger,
    ::testing::Values(ScaleCase{"2.01", 2, 201}, ScaleCase{"2.019", 2, 201}, ScaleCase{"1.15", 2, 115},
                      ScaleCase{"1.0010", 4, 10010}, ScaleCase{"0.29", 2, 29}, ScaleCase{"-2.019", 2, -201},
                      ScaleCase{"-0.001", 2, 0}, ScaleCase{"1e2", 2, 10000}, ScaleCase{"1e-2", 2, 1},
                      ScaleCase{"12.5e-1", 1, 12}, ScaleCase{"000123.40", 1, 1234}, ScaleCase{"abc", 2, 0},
                      ScaleCase{"9223372036854775807", 0, std::numeric_limits<std::int64_t>::max()},
                      ScaleCase{"9223372036854775808", 0, std::nullopt},
                      ScaleCase{"99999999999999999999", 0, std::nullopt}, ScaleCase{"1e999999999999", 0, std::nullopt},
                      ScaleCase{"1e-999999999999", 4, 0}));

// Only an optional sign and digits are read. A point or an exponent ends the number, leading
// blanks are skipped, and no digits gives 0.
TEST(IntegerFromText, StopsAtTheDecimalPoint) {
    EXPECT_EQ(driver::integerFromText("12.7"), 12);
    EXPECT_EQ(driver::integerFromText("1e3"), 1);
    EXPECT_EQ(driver::integerFromText(" -40C"), -40);
    EXPECT_EQ(driver::integerFromText("x"), 0);
}

struct TextCase {
    const FieldSpec* field;
    std::uint16_t word;
    const char* shown;
};

class FieldText : public ::testing::TestWithParam<TextCase> {};

TEST_P(FieldText, ShowsTheWindowsFormat) {
    // The array is zeroed and only the field's own word is set, so any other word the formatting
    // reads is 0.
    Words words{};
    words[GetParam().field->word] = GetParam().word;
    EXPECT_EQ(driver::fieldText(*GetParam().field, words.data()), GetParam().shown);
}

// The brake current shows 0x8000 as "-1" and 150 as "1.50", keeping both decimals. The stall delay
// drops trailing zeros: 100 shows "10" and 0 shows "0". Signed fields read 0xFFF6 as -10. The
// over-current's 1234 counts show one decimal, "12.3". The node id shows in hexadecimal.
INSTANTIATE_TEST_SUITE_P(
    Table, FieldText,
    ::testing::Values(TextCase{&driver::system_a::kBrakeCurrent, 0x8000, "-1"},
                      TextCase{&driver::system_a::kBrakeCurrent, 150, "1.50"},
                      TextCase{&driver::system_a::kStallDelay, 25, "2.5"},
                      TextCase{&driver::system_a::kStallDelay, 0, "0"},
                      TextCase{&driver::system_a::kStallDelay, 100, "10"},
                      TextCase{&driver::system_a::kAccelerationBuffer, 15, "1.5"},
                      TextCase{&driver::safety::kOverTemperature, 0xFFF6, "-10"},
                      TextCase{&driver::safety::kTemperatureB, 0xFFFB, "-0.5"},
                      TextCase{&driver::safety::kTemperatureK, 10010, "1.0010"},
                      TextCase{&driver::safety::kOverCurrent, 1234, "12.3"},
                      TextCase{&driver::signal_params::kAnalogOffset, 0xFF9C, "-1.00"},
                      TextCase{&driver::system_b::kSelfSpeedThreshold, 65535, "65535"},
                      TextCase{&driver::comm_b::kNodeId, 10, "0x0A"}));

// Each pair is read as a 32-bit value. The acceleration is unsigned, the feedback frequency is
// signed, so -3000 written as its two's complement shows "-3000", and the analog gain is a float
// shown with six decimals.
TEST(FieldText, ShowsPairsAsTheirValues) {
    Words words{};
    driver::wordsFromU32(4000000000u, words.data() + driver::motion::kAcceleration.word);
    driver::wordsFromU32(static_cast<std::uint32_t>(-3000), words.data() + driver::motion::kMaxFeedbackFrequency.word);
    driver::wordsFromFloat(1.5f, words.data() + driver::signal_params::kAnalogGain.word);
    EXPECT_EQ(driver::fieldText(driver::motion::kAcceleration, words.data()), "4000000000");
    EXPECT_EQ(driver::fieldText(driver::motion::kMaxFeedbackFrequency, words.data()), "-3000");
    EXPECT_EQ(driver::fieldText(driver::signal_params::kAnalogGain, words.data()), "1.500000");
}

// When the text is refused (nullopt), the word must keep its prior value.
struct StoreCase {
    const FieldSpec* field;
    const char* text;
    std::optional<std::uint16_t> word;  // nullopt: refused
};

class FieldFromText : public ::testing::TestWithParam<StoreCase> {};

TEST_P(FieldFromText, StoresExactlyOrRefuses) {
    const StoreCase& c = GetParam();
    Words words{};
    // The 0x1234 preload shows that a refusal leaves the word untouched, and it keeps a stored 0
    // distinct from no write.
    words[c.field->word] = 0x1234;
    const bool stored = driver::fieldFromText(*c.field, c.text, words.data());
    EXPECT_EQ(stored, c.word.has_value()) << c.text;
    EXPECT_EQ(words[c.field->word], c.word.value_or(0x1234)) << c.text;
}

// The rated current runs 0 to 655.35: "655.359" truncates to 65535, while "700", "-0.01" and
// "1e10" are refused, and "" stores 0. On the brake current any negative value stores 0x8000, but
// "-0" stores 0. "-40.9" truncates to -40, which is 0xFFD8. The temperature B accepts -3276.8 as
// 0x8000 but refuses +3276.8.
INSTANTIATE_TEST_SUITE_P(
    Table, FieldFromText,
    ::testing::Values(StoreCase{&driver::system_a::kRatedCurrent, "2.01", 201},
                      StoreCase{&driver::system_a::kRatedCurrent, "655.35", 65535},
                      StoreCase{&driver::system_a::kRatedCurrent, "655.359", 65535},
                      StoreCase{&driver::system_a::kRatedCurrent, "700", std::nullopt},
                      StoreCase{&driver::system_a::kRatedCurrent, "-0.01", std::nullopt},
                      StoreCase{&driver::system_a::kRatedCurrent, "1e10", std::nullopt},
                      StoreCase{&driver::system_a::kRatedCurrent, "", 0},
                      StoreCase{&driver::system_a::kBrakeCurrent, "-1", 0x8000},
                      StoreCase{&driver::system_a::kBrakeCurrent, "-0.5", 0x8000},
                      StoreCase{&driver::system_a::kBrakeCurrent, "-0", 0},
                      StoreCase{&driver::system_a::kBrakeCurrent, "3", 300},
                      StoreCase{&driver::safety::kTemperatureB, "-3276.8", 0x8000},
                      StoreCase{&driver::safety::kTemperatureB, "3276.8", std::nullopt},
                      StoreCase{&driver::safety::kOverTemperature, "-40.9", 0xFFD8},
                      StoreCase{&driver::safety::kOverTemperature, "32768", std::nullopt},
                      StoreCase{&driver::system_b::kSelfSpeedThreshold, "12.9", 12},
                      StoreCase{&driver::system_b::kSelfSpeedThreshold, "65536", std::nullopt}));

// The float field refuses 1e39, which is beyond float range, and keeps 0.02. "inf" is no number,
// so 0 is stored. 2^31 is refused for the signed 32-bit kTd.
TEST(FieldFromText, PairsAndFloats) {
    Words words{};
    EXPECT_TRUE(driver::fieldFromText(driver::motion::kAcceleration, "4294967295", words.data()));
    EXPECT_EQ(driver::u32FromWords(words.data()), 4294967295u);
    EXPECT_FALSE(driver::fieldFromText(driver::motion::kAcceleration, "4294967296", words.data()));
    EXPECT_TRUE(driver::fieldFromText(driver::motion::kMaxFeedbackFrequency, "-2147483648", words.data()));
    // The minimum is written as -2147483647 - 1 because the literal 2147483648 does not fit in
    // int, so -2147483648 would not have type int.
    EXPECT_EQ(static_cast<std::int32_t>(driver::u32FromWords(words.data() + 4)), -2147483647 - 1);
    EXPECT_FALSE(driver::fieldFromText(driver::motion::kMaxFeedbackFrequency, "2147483648", words.data()));
    EXPECT_TRUE(driver::fieldFromText(driver::pid::kKp, "0.02", words.data()));
    EXPECT_EQ(driver::floatFromWords(words.data()), 0.02f);
    EXPECT_FALSE(driver::fieldFromText(driver::pid::kKp, "1e39", words.data()));
    EXPECT_EQ(driver::floatFromWords(words.data()), 0.02f);
    EXPECT_TRUE(driver::fieldFromText(driver::pid::kKp, "inf", words.data()));  // no number: 0
    EXPECT_EQ(driver::floatFromWords(words.data()), 0.0f);
    EXPECT_FALSE(driver::fieldFromFloat(driver::pid::kKp, std::nan(""), words.data()));
    EXPECT_FALSE(driver::fieldFromInteger(driver::pid::kTd, 1LL << 31, words.data()));
}

// Decimals scale the raw range: 65535 counts at 2 decimals show "655.35", and a signed word at 1
// decimal runs -3276.8 to 3276.7. The float limits show six significant digits.
TEST(FieldLimits, AreShownInTheFieldsUnit) {
    using Limits = std::pair<std::string, std::string>;
    auto limits = [](const FieldSpec& field) {
        const driver::FieldLimits l = driver::fieldLimits(field);
        return Limits{l.min, l.max};
    };
    EXPECT_EQ(limits(driver::system_a::kRatedCurrent), Limits("0", "655.35"));
    EXPECT_EQ(limits(driver::safety::kTemperatureB), Limits("-3276.8", "3276.7"));
    EXPECT_EQ(limits(driver::safety::kTemperatureK), Limits("0", "6.5535"));
    EXPECT_EQ(limits(driver::safety::kOverTemperature), Limits("-32768", "32767"));
    EXPECT_EQ(limits(driver::motion::kAcceleration), Limits("0", "4294967295"));
    EXPECT_EQ(limits(driver::pid::kTd), Limits("-2147483648", "2147483647"));
    EXPECT_EQ(limits(driver::pid::kKp), Limits("-3.40282e+38", "3.40282e+38"));
}

// Fields whose window text does not carry the whole word: the over-current is shown with one
// decimal of its 0.01 A counts, and the node id and slave address in hexadecimal, which their
// page parses itself. A page sends such a field's word back unchanged when the person did not
// edit it.
bool showsTheWholeWord(const FieldSpec& field) {
    // The over-current is matched by address, so only that named constant is excluded, not other
    // fields that share its format.
    if (&field == &driver::safety::kOverCurrent) return false;
    return field.format.find('X') == std::string_view::npos;
}

// Every 16-bit word of every field the windows show as a number: showing it and typing the shown
// text back gives the same word.
TEST(FieldCodecRoundTrip, EverySixteenBitWordComesBack) {
    // Fields equal in kind, decimals, format and sentinel flag are coded alike, so each such
    // combination is swept through all 65536 words only once.
    std::set<std::tuple<driver::WordKind, unsigned, std::string_view, bool>> checked;
    unsigned lossy = 0;
    for (const driver::RegisterGroup* group : driver::allRegisterGroups()) {
        for (const FieldSpec& field : group->fields) {
            // Only single-word fields are checked here; pairs and floats are covered by the next
            // test.
            if (field.kind != driver::WordKind::U16 && field.kind != driver::WordKind::S16) continue;
            // The group's field entry may not be the named constant itself, so for the
            // over-current word the constant is used for the check below. Encoding still uses the
            // group's entry.
            const FieldSpec* own = &field;
            // The named constants are the fields the windows use; find the one at this word.
            if (group == &driver::kSafetyParams && field.word == driver::safety::kOverCurrent.word)
                own = &driver::safety::kOverCurrent;
            if (!showsTheWholeWord(*own)) {
                ++lossy;
                continue;
            }
            // insert reports false in .second when the key is already present, and that field is
            // skipped.
            if (!checked.insert({field.kind, field.decimals, field.format, field.negativeIsSentinel}).second) continue;
            Words words{};
            // The counter is 32-bit because a 16-bit one would wrap past 0xFFFF and the loop would
            // never end.
            for (std::uint32_t word = 0; word <= 0xFFFF; ++word) {
                words[field.word] = static_cast<std::uint16_t>(word);
                const std::string text = driver::fieldText(field, words.data());
                Words back{};
                // ASSERT stops at the first mismatch instead of reporting up to 65536 failures.
                ASSERT_TRUE(driver::fieldFromText(field, text, back.data())) << field.name << " " << text;
                ASSERT_EQ(back[field.word], word) << field.name << " shown as " << text;
            }
        }
    }
    // Eight is the fewest distinct combinations the sweep must cover to reach every codec path
    // listed.
    EXPECT_GE(checked.size(), 8u);  // u16 and s16 at 0 to 4 decimals, "%g", the sentinel
    EXPECT_EQ(lossy, 3u);           // over-current, node id, slave address
}

TEST(FieldCodecRoundTrip, PairsComeBack) {
    // The values are the signed and unsigned 32-bit edges, 115200 as a baud rate, and 0x00010002,
    // whose differing high and low words would show a swapped word order.
    const std::uint32_t values[] = {0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 115200, 0x00010002};
    for (const FieldSpec* field : {&driver::motion::kAcceleration, &driver::motion::kMaxFeedbackFrequency,
                                   &driver::comm_b::kRs485Baud, &driver::pid::kTd}) {
        for (std::uint32_t value : values) {
            Words words{};
            driver::wordsFromU32(value, words.data() + field->word);
            const std::string text = driver::fieldText(*field, words.data());
            Words back{};
            ASSERT_TRUE(driver::fieldFromText(*field, text, back.data())) << field->name << " " << text;
            EXPECT_EQ(driver::u32FromWords(back.data() + field->word), value) << field->name << " " << text;
        }
    }
}

}  // namespace
