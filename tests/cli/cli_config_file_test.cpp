// The pieces that read a configuration file: the exact value of a number as written, and a JSON
// text read with a bound on its nesting and with the text of its numbers kept.
#include "cli/exact_decimal.h"
#include "cli/json_document.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

using cli::ScaledDecimal;
using Fit = ScaledDecimal::Fit;

// One row: the text, the number of decimals the counts are in (counts = value × 10^decimals), the
// expected fit, the counts when Exact, and the sign, which is checked unless the fit is
// NotANumber.
struct DecimalCase {
    const char* text;
    unsigned decimals;
    Fit fit;
    std::int64_t counts;  // when Exact
    bool negative;
};

class ScaledDecimalOf : public testing::TestWithParam<DecimalCase> {};

TEST_P(ScaledDecimalOf, IsTheTextsExactValueInCounts) {
    const DecimalCase& c = GetParam();
    // For example, "655.35" at 2 decimals gives 65535 counts, and "0.0001" at 4 gives 1.
    const ScaledDecimal value = cli::scaledDecimal(c.text, c.decimals);
    EXPECT_EQ(value.fit, c.fit) << c.text;
    if (c.fit == Fit::Exact) {
        EXPECT_EQ(value.counts, c.counts) << c.text;
    }
    if (c.fit != Fit::NotANumber) {
        EXPECT_EQ(value.negative, c.negative) << c.text;
    }
}

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// "2.0100000000000000001" is NotWhole at 2 decimals, and "1.005" needs a third decimal. Exponents
// move the point: "65535e-2" gives 65535, and "1.50e1" at 0 decimals gives 15. "-0" is 0 and not
// negative, while "-1e-7" is NotWhole but negative. 9223372036854775807 fits, and one more is
// TooLarge. Huge exponents give TooLarge upward and NotWhole downward. Empty text, a trailing dot,
// a bare e, hex and a trailing space are NotANumber.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScaledDecimalOf,
    testing::Values(DecimalCase{"2.01", 2, Fit::Exact, 201, false},
                    DecimalCase{"2.0100000000000000001", 2, Fit::NotWhole, 0, false},  // a double says 2.01
                    DecimalCase{"1.005", 2, Fit::NotWhole, 0, false},
                    DecimalCase{"655.35", 2, Fit::Exact, 65535, false},
                    DecimalCase{"65535e-2", 2, Fit::Exact, 65535, false},
                    DecimalCase{"0.0001", 4, Fit::Exact, 1, false},
                    DecimalCase{"-0.01", 2, Fit::Exact, -1, true},
                    DecimalCase{"-1", 2, Fit::Exact, -100, true},
                    DecimalCase{"-0", 0, Fit::Exact, 0, false},
                    DecimalCase{"0e999999", 0, Fit::Exact, 0, false},
                    DecimalCase{"1e3", 0, Fit::Exact, 1000, false},
                    DecimalCase{"12E-1", 1, Fit::Exact, 12, false},
                    DecimalCase{"1.50e1", 0, Fit::Exact, 15, false},
                    DecimalCase{"1e-7", 0, Fit::NotWhole, 0, false},
                    DecimalCase{"-1e-7", 0, Fit::NotWhole, 0, true},
                    DecimalCase{"4.2e16", 0, Fit::Exact, 42000000000000000, false},
                    DecimalCase{"1e20", 0, Fit::TooLarge, 0, false},
                    DecimalCase{"100000000000000000000", 0, Fit::TooLarge, 0, false},
                    DecimalCase{"9223372036854775807", 0, Fit::Exact, kMax, false},
                    DecimalCase{"-9223372036854775807", 0, Fit::Exact, -kMax, true},
                    DecimalCase{"9223372036854775808", 0, Fit::TooLarge, 0, false},
                    DecimalCase{"1e99999999999999999999", 0, Fit::TooLarge, 0, false},
                    DecimalCase{"1e-99999999999999999999", 4, Fit::NotWhole, 0, false},
                    DecimalCase{"", 0, Fit::NotANumber, 0, false},
                    DecimalCase{"1.", 0, Fit::NotANumber, 0, false},
                    DecimalCase{"1e", 0, Fit::NotANumber, 0, false},
                    DecimalCase{"0x10", 0, Fit::NotANumber, 0, false},
                    DecimalCase{"1 ", 0, Fit::NotANumber, 0, false}));

TEST(JsonDocument, IsRefusedWhileReadWhenNestedDeeperThanTheLimit) {
    // nested(n) is n brackets opened and then n closed, so it is n levels deep.
    const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_TRUE(cli::parseJsonDocument(nested(16), 16));
    const auto deep = cli::parseJsonDocument(nested(17), 16);
    EXPECT_FALSE(deep);
    EXPECT_NE(deep.error.find("nested deeper than 16 levels"), std::string::npos) << deep.error;
    // Far deeper than any recursive walk survives.
    EXPECT_FALSE(cli::parseJsonDocument(nested(1000000), 16));
    EXPECT_FALSE(cli::parseJsonDocument("{\"a\": " + nested(100000) + "}", 16));
}

TEST(JsonDocument, KeepsTheTextOfEveryNumberThatIsNoIntegerAndRefusesAKeyTwice) {
    const auto document = cli::parseJsonDocument(
        R"({"a": {"b": 1e20, "c": 7, "d/e": [0.1, 100000000000000000000, -3]}, "f": 2.0100000000000000001})", 8);
    ASSERT_TRUE(document) << document.error;
    // 1e20, 0.1, 100000000000000000000 and 2.0100000000000000001 keep their text as written. The
    // integers 7 and -3 have none, and 7 is still read as a value through root.
    EXPECT_EQ(*document->numberText("/a/b"), "1e20");
    EXPECT_EQ(document->numberText("/a/c"), nullptr);
    EXPECT_EQ(*document->numberText("/a/d~1e/0"), "0.1");
    EXPECT_EQ(*document->numberText("/a/d~1e/1"), "100000000000000000000");
    EXPECT_EQ(document->numberText("/a/d~1e/2"), nullptr);
    EXPECT_EQ(*document->numberText("/f"), "2.0100000000000000001");
    EXPECT_EQ(document->root["a"]["c"], 7);

    // A repeated key is refused, and the error gives the path to its object with dots, then the
    // key.
    const auto twice = cli::parseJsonDocument(R"({"groups": {"motion": {"values": {"x": 1, "x": 2}}}})", 8);
    EXPECT_FALSE(twice);
    EXPECT_EQ(twice.error, "groups.motion.values: 'x' is given twice");
    // A trailing comma makes the text "not a JSON text".
    const auto broken = cli::parseJsonDocument(R"({"a": 1,})", 8);
    EXPECT_FALSE(broken);
    EXPECT_NE(broken.error.find("not a JSON text"), std::string::npos) << broken.error;
}

}  // namespace
