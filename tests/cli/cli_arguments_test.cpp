// The parts of qova-tk3-cli that decide what is sent before any byte is: number parsing, the
// WORD=VALUE assignments of `write`, the register groups by name and the field texts.
#include "cli/field_values.h"
#include "cli/group_assignment.h"
#include "cli/value_parse.h"
#include "driver/register_map.h"
#include "driver/status_csv.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>

namespace {

using driver::WordKind;

// One row: the text, the range given to parseInteger (both ends accepted), whether the text must
// be accepted, and the value expected when it is.
struct IntegerCase {
    const char* text;
    std::int64_t min, max;
    bool accepted;
    std::int64_t value;
};

// gtest calls this to name a failing row by its text instead of dumping its bytes.
void PrintTo(const IntegerCase& c, std::ostream* os) { *os << "'" << c.text << "'"; }

class IntegerParsing : public testing::TestWithParam<IntegerCase> {};

TEST_P(IntegerParsing, AcceptsOnlyWholeNumbersInRange) {
    const IntegerCase& c = GetParam();
    const cli::Parsed<std::int64_t> parsed = cli::parseInteger(c.text, c.min, c.max, "X");
    // This is an ASSERT so that a refused result is never dereferenced below.
    ASSERT_EQ(parsed.value.has_value(), c.accepted) << c.text << ": " << parsed.error;
    if (c.accepted) {
        EXPECT_EQ(*parsed, c.value);
    } else {
        // The refusal must name the field passed as "X", followed by the quoted text.
        EXPECT_NE(parsed.error.find("X: '"), std::string::npos) << parsed.error;
    }
}

// The accepted rows cover hex with either case of prefix, a sign before the prefix, and both ends
// of the signed 16-bit range. The refused rows cover empty text, a sign alone, a prefix alone,
// trailing text, a leading space, a decimal point, doubled or mixed signs, a sign after the
// prefix, and values beyond 64 bits either way.
INSTANTIATE_TEST_SUITE_P(Table, IntegerParsing, testing::Values(
    IntegerCase{"10", 0, 100, true, 10},
    IntegerCase{"010", 0, 100, true, 10},          // a leading zero is not octal
    IntegerCase{"0x1F", 0, 100, true, 31},
    IntegerCase{"0X1f", 0, 100, true, 31},
    IntegerCase{"-0x10", -100, 100, true, -16},
    IntegerCase{"+5", 0, 100, true, 5},
    IntegerCase{"-32768", -32768, 32767, true, -32768},
    IntegerCase{"32768", -32768, 32767, false, 0},
    IntegerCase{"", 0, 100, false, 0},
    IntegerCase{"-", 0, 100, false, 0},
    IntegerCase{"0x", 0, 100, false, 0},
    IntegerCase{"12abc", 0, 100, false, 0},
    IntegerCase{" 12", 0, 100, false, 0},
    IntegerCase{"1.0", 0, 100, false, 0},
    IntegerCase{"--5", -100, 100, false, 0},
    IntegerCase{"+-5", -100, 100, false, 0},
    IntegerCase{"0x-5", -100, 100, false, 0},
    IntegerCase{"99999999999999999999999", 0, 100, false, 0},
    IntegerCase{"-99999999999999999999999", -100, 100, false, 0}));

// The kind chooses the range check and the encoding; bits is the 32-bit pattern expected when the
// text is accepted.
struct WordValueCase {
    WordKind kind;
    const char* text;
    bool accepted;
    std::uint32_t bits;
};

void PrintTo(const WordValueCase& c, std::ostream* os) {
    *os << "kind " << static_cast<int>(c.kind) << " '" << c.text << "'";
}

class WordValueParsing : public testing::TestWithParam<WordValueCase> {};

TEST_P(WordValueParsing, ChecksTheRangeOfTheKind) {
    const WordValueCase& c = GetParam();
    // A made-up field at word 0 with the kind under test.
    const cli::Parsed<std::uint32_t> parsed = cli::parseFieldValue(c.text, driver::FieldSpec{0, c.kind, "field"});
    ASSERT_EQ(parsed.value.has_value(), c.accepted) << c.text << ": " << parsed.error;
    if (c.accepted) {
        EXPECT_EQ(*parsed, c.bits) << c.text;
    }
}

// A signed decimal must fit the signed range, while hex is taken as raw bits up to the width. So
// for S16, "0x8000" gives 0x8000 but "32768" is refused. F32 turns decimal text into its float
// bits (1.5 gives 0x3FC00000) and refuses inf, nan, 1e39 and trailing text. Text refuses any
// value.
INSTANTIATE_TEST_SUITE_P(Table, WordValueParsing, testing::Values(
    WordValueCase{WordKind::U16, "65535", true, 0xFFFF},
    WordValueCase{WordKind::U16, "65536", false, 0},
    WordValueCase{WordKind::U16, "-1", false, 0},
    WordValueCase{WordKind::U16, "0xFFFF", true, 0xFFFF},
    WordValueCase{WordKind::S16, "-32768", true, 0x8000},
    WordValueCase{WordKind::S16, "-1", true, 0xFFFF},
    WordValueCase{WordKind::S16, "32767", true, 0x7FFF},
    WordValueCase{WordKind::S16, "32768", false, 0},           // a decimal beyond the signed range
    WordValueCase{WordKind::S16, "0x8000", true, 0x8000},      // hex is the raw bit pattern
    WordValueCase{WordKind::S16, "0x10000", false, 0},
    WordValueCase{WordKind::S16, "-0x8001", false, 0},
    WordValueCase{WordKind::U32, "4294967295", true, 0xFFFFFFFFu},
    WordValueCase{WordKind::U32, "4294967296", false, 0},
    WordValueCase{WordKind::U32, "115200", true, 115200},
    WordValueCase{WordKind::S32, "-1500", true, static_cast<std::uint32_t>(-1500)},
    WordValueCase{WordKind::S32, "2147483648", false, 0},
    WordValueCase{WordKind::S32, "0xFFFFFFFF", true, 0xFFFFFFFFu},
    WordValueCase{WordKind::F32, "1.5", true, 0x3FC00000},
    WordValueCase{WordKind::F32, "+2", true, 0x40000000},
    WordValueCase{WordKind::F32, "-0.5", true, 0xBF000000},
    WordValueCase{WordKind::F32, "inf", false, 0},
    WordValueCase{WordKind::F32, "nan", false, 0},
    WordValueCase{WordKind::F32, "1e39", false, 0},
    WordValueCase{WordKind::F32, "1.5x", false, 0},
    WordValueCase{WordKind::F32, "", false, 0},
    WordValueCase{WordKind::Text, "abc", false, 0}));

// ---- write GROUP WORD=VALUE ----

TEST(GroupAssignments, NameAndFirstWordIndexReachTheSameField) {
    // "w4" names a field by the index of its first word in the group.
    const auto byName = cli::parseAssignments(driver::kMotionParams, {"max-feedback-frequency=-100"});
    const auto byIndex = cli::parseAssignments(driver::kMotionParams, {"w4=-100"});
    ASSERT_TRUE(byName) << byName.error;
    ASSERT_TRUE(byIndex) << byIndex.error;
    ASSERT_EQ(byName->size(), 1u);
    ASSERT_EQ(byIndex->size(), 1u);
    EXPECT_EQ((*byName)[0].field, (*byIndex)[0].field);
    // The negative value is stored as its two's-complement bit pattern.
    EXPECT_EQ((*byName)[0].bits, static_cast<std::uint32_t>(-100));
}

// The group, the arguments, and a text the error must contain.
struct RefusedAssignment {
    const driver::RegisterGroup* group;
    std::vector<std::string> arguments;
    const char* messagePart;
};

void PrintTo(const RefusedAssignment& c, std::ostream* os) {
    *os << c.group->name;
    for (const std::string& argument : c.arguments) *os << " " << argument;
}

class RefusedAssignments : public testing::TestWithParam<RefusedAssignment> {};

TEST_P(RefusedAssignments, SayWhy) {
    const RefusedAssignment& c = GetParam();
    const auto parsed = cli::parseAssignments(*c.group, c.arguments);
    ASSERT_FALSE(parsed);
    EXPECT_NE(parsed.error.find(c.messagePart), std::string::npos) << parsed.error;
}

// The rows: w3 is the low half of deceleration and not its first word; w8 lies past the eight
// words 0..7; w12 of kSystemParamsA is a word that is not transferred; acceleration and w0 name
// the same field twice; "speed" is no field name; "acceleration" and "=5" lack a word or an "=".
// The last two rows give a value beyond 16 bits and a text that is no number.
INSTANTIATE_TEST_SUITE_P(Table, RefusedAssignments, testing::Values(
    RefusedAssignment{&driver::kMotionParams, {"w3=1"}, "low half of deceleration"},
    RefusedAssignment{&driver::kMotionParams, {"w8=1"}, "out of range 0..7"},
    RefusedAssignment{&driver::kSystemParamsA, {"w12=1"}, "not transferred"},
    RefusedAssignment{&driver::kMotionParams, {"acceleration=1", "w0=2"}, "more than once"},
    RefusedAssignment{&driver::kMotionParams, {"speed=1"}, "has no field 'speed'"},
    RefusedAssignment{&driver::kMotionParams, {"acceleration"}, "is not WORD=VALUE"},
    RefusedAssignment{&driver::kMotionParams, {"=5"}, "is not WORD=VALUE"},
    RefusedAssignment{&driver::kMotionParams, {"overload-time=70000"}, "out of range 0..65535"},
    RefusedAssignment{&driver::kPidParamsA, {"kp=abc"}, "kp: 'abc' is not a number"}));

TEST(GroupAssignments, ApplyChangesOnlyTheNamedFieldsAndStoresPairsAsHostValues) {
    std::array<std::uint16_t, driver::kMaxGroupWords> words{};
    // Every word gets a different value (0x1000 + i), so a write to any word not named shows up
    // below.
    for (std::size_t i = 0; i < words.size(); ++i) words[i] = static_cast<std::uint16_t>(0x1000 + i);
    const auto before = words;
    const auto parsed = cli::parseAssignments(driver::kSignalParams,
                                              {"max-speed=-3000", "analog-gain=1.5", "analog-offset=-2"});
    ASSERT_TRUE(parsed) << parsed.error;
    cli::applyAssignments(*parsed, words.data());

    // The pairs are read back through the same helpers that pack host values, so the test does not
    // depend on which word holds which half. max-speed spans words 4 and 5, and analog-gain spans
    // words 16 and 17.
    EXPECT_EQ(static_cast<std::int32_t>(driver::u32FromWords(words.data() + 4)), -3000);
    EXPECT_EQ(driver::floatFromWords(words.data() + 16), 1.5f);
    // analog-offset is the single word 15, where -2 becomes 0xFFFE.
    EXPECT_EQ(words[15], 0xFFFE);
    for (std::size_t i = 0; i < words.size(); ++i) {
        // These are the words the three assignments own; every other word must keep its start
        // value.
        if (i == 4 || i == 5 || i == 15 || i == 16 || i == 17) continue;
        EXPECT_EQ(words[i], before[i]) << "word " << i;
    }
}

TEST(GroupAssignments, ANegativeBrakeCurrentSendsTheSentinelWord) {
    // Any negative text, decimal or hex, maps to kSentinelWord. Positive counts pass through as
    // they are, and 65536 is still refused by the 16-bit range.
    for (const char* value : {"-1", "-300", "-0x1"}) {
        const auto parsed = cli::parseAssignments(driver::kSystemParamsA, {std::string("brake-current=") + value});
        ASSERT_TRUE(parsed) << value << ": " << parsed.error;
        EXPECT_EQ((*parsed)[0].bits, driver::kSentinelWord) << value;
    }
    const auto counts = cli::parseAssignments(driver::kSystemParamsA, {"brake-current=200"});
    ASSERT_TRUE(counts) << counts.error;
    EXPECT_EQ((*counts)[0].bits, 200u);
    const auto beyond = cli::parseAssignments(driver::kSystemParamsA, {"brake-current=65536"});
    ASSERT_FALSE(beyond);
    EXPECT_NE(beyond.error.find("brake-current: '65536' is out of range 0..65535"), std::string::npos) << beyond.error;
    // Only the field with a sentinel takes a negative count for it.
    EXPECT_FALSE(cli::parseAssignments(driver::kSystemParamsA, {"working-current=-1"}));
}

// ---- the register groups by name ----

TEST(GroupTable, EveryGroupIsFoundByItsNameAndFitsTheImage) {
    // Each listed group must be found again as the same pointer, and must fit kMaxGroupWords, the
    // size of the word buffers these tests use.
    for (const driver::RegisterGroup* group : driver::allRegisterGroups()) {
        EXPECT_EQ(driver::findRegisterGroup(group->name), group) << group->name;
        EXPECT_LE(group->count, driver::kMaxGroupWords) << group->name;
    }
    EXPECT_EQ(driver::findRegisterGroup("nosuch"), nullptr);
}

// ---- field texts ----

const driver::FieldSpec& field(const driver::RegisterGroup& group, std::string_view name) {
    // An unknown name is recorded as a test failure.
    const driver::FieldSpec* found = group.findField(name);
    EXPECT_NE(found, nullptr) << name;
    return *found;
}

// status --csv writes through driver/status_csv.h what `read status --json` gives as values.
TEST(FieldValues, TheStatusCsvCellsAreTheJsonValues) {
    std::array<std::uint16_t, driver::kMaxGroupWords> words{};
    // Each word gets a different value, starting at 0x8000 and stepping by 997 (0x8000, 0x83E5,
    // ...), wrapping at 16 bits.
    for (unsigned i = 0; i < driver::kRealtimeStatus.count; ++i) words[i] = static_cast<std::uint16_t>(0x8000 + 997 * i);
    std::string expected = driver::statusCsvTime(std::chrono::system_clock::time_point{});
    // The expected line is the time text for the epoch, followed by each JSON value dumped and
    // joined by commas.
    for (const auto& value : cli::groupValuesJson(driver::kRealtimeStatus, words.data())) expected += "," + value.dump();
    EXPECT_EQ(driver::statusCsvLine(std::chrono::system_clock::time_point{}, words.data()), expected);
}

TEST(FieldValues, ShowRawCountsScaledValuesSignsAndFloats) {
    std::array<std::uint16_t, driver::kMaxGroupWords> words{};
    words[1] = 150;                                 // output-current, 0.01 A
    words[12] = static_cast<std::uint16_t>(-55);    // temperature, s16, 0.1
    driver::wordsFromU32(static_cast<std::uint32_t>(-1500), words.data() + 14);  // motor-speed
    // A scaled field shows its raw count, followed by the value it stands for in brackets: 150 at
    // 0.01 A is 1.50 A, and -55 at 0.1 is -5.5 C.
    EXPECT_EQ(cli::fieldValueText(field(driver::kRealtimeStatus, "output-current"), words.data()), "150 (1.50 A)");
    EXPECT_EQ(cli::fieldValueText(field(driver::kRealtimeStatus, "temperature"), words.data()), "-55 (-5.5 C)");
    // motor-speed has no unit, so both its text and its JSON are just the signed value read from
    // words 14 and 15.
    EXPECT_EQ(cli::fieldValueText(field(driver::kRealtimeStatus, "motor-speed"), words.data()), "-1500");
    EXPECT_EQ(cli::fieldValueJson(field(driver::kRealtimeStatus, "motor-speed"), words.data()), -1500);

    driver::wordsFromFloat(0.1f, words.data());  // pid kp
    // The float text is "0.1", not the float's full decimal expansion.
    EXPECT_EQ(cli::fieldValueText(field(driver::kPidParamsA, "kp"), words.data()), "0.1");
    EXPECT_EQ(cli::fieldValueJson(field(driver::kPidParamsA, "kp"), words.data()).get<double>(), 0.1);

    driver::wordsFromU32(1000, words.data());  // motion acceleration
    // The acceleration text carries the unit rpm/s and no bracketed value.
    EXPECT_EQ(cli::fieldValueText(field(driver::kMotionParams, "acceleration"), words.data()), "1000 rpm/s");
}

TEST(FieldValues, ABrakeCurrentOf0x8000ShowsAsMinusOne) {
    std::array<std::uint16_t, driver::kMaxGroupWords> words{};
    const driver::FieldSpec& brake = field(driver::kSystemParamsA, "brake-current");
    // Reading mirrors the parse: the sentinel shows as -1 in both text and JSON, and 200 shows as
    // a count with its 2.00 A.
    words[brake.word] = driver::kSentinelWord;
    EXPECT_EQ(cli::fieldValueText(brake, words.data()), "-1");
    EXPECT_EQ(cli::fieldValueJson(brake, words.data()), -1);
    words[brake.word] = 200;
    EXPECT_EQ(cli::fieldValueText(brake, words.data()), "200 (2.00 A)");
    EXPECT_EQ(cli::fieldValueJson(brake, words.data()), 200);
    // Another current field shows the same word as the count it is.
    const driver::FieldSpec& working = field(driver::kSystemParamsA, "working-current");
    words[working.word] = driver::kSentinelWord;
    // working-current has no sentinel, so the same 0x8000 word is the plain count 32768, scaled to
    // 327.68 A.
    EXPECT_EQ(cli::fieldValueText(working, words.data()), "32768 (327.68 A)");
}

TEST(FieldValues, ModelTextStopsAtTheFirstZeroByte) {
    std::array<std::uint16_t, driver::kMaxGroupWords> words{};
    // The model text spans 16 bytes from word 2 and ends at the first zero byte, so "garbage" is
    // dropped. The text form is quoted, and the JSON form is a bare string.
    std::memcpy(words.data() + 2, "QOVA-TK3\0garbage", 16);
    EXPECT_EQ(cli::fieldValueText(field(driver::kDeviceInfo, "model"), words.data()), "\"QOVA-TK3\"");
    std::memcpy(words.data() + 2, "0123456789ABCDEF", 16);  // no zero byte: all sixteen
    EXPECT_EQ(cli::fieldValueJson(field(driver::kDeviceInfo, "model"), words.data()), "0123456789ABCDEF");
}

TEST(FieldValues, FloatTextReadsBackAsTheSameFloat) {
    // The values include 1/3, a tiny negative, one with more digits than a float holds, and one
    // near the float maximum. floatText must give a text that parses back to the identical float.
    for (float value : {0.1f, 1.0f / 3.0f, -2.5e-7f, 123456.789f, 3.4e38f}) {
        const cli::Parsed<float> back = cli::parseFloat(cli::floatText(value), "x");
        ASSERT_TRUE(back) << cli::floatText(value);
        EXPECT_EQ(*back, value) << cli::floatText(value);
    }
}

}  // namespace
