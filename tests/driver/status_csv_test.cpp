// The status block as CSV: the header, the time format and the values that the command-line
// tool's `status --csv` and the plot window's export share.
#include "driver/register_map.h"
#include "driver/status_csv.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>

namespace {

using std::chrono::system_clock;
using Words = std::array<std::uint16_t, 30>;

system_clock::time_point at(std::int64_t microseconds) {
    return system_clock::time_point(std::chrono::microseconds(microseconds));
}

TEST(StatusCsv, TheHeaderNamesTheTimeAndEveryStatusFieldInTableOrder) {
    EXPECT_EQ(driver::statusCsvHeader(),
              "time,output-pwm,output-current,commutation-frequency,stall-direction,in1-voltage,in2-voltage,"
              "differential-voltage,error-state,sq1-level,sq2-level,in3-level,in3-voltage,temperature,"
              "supply-voltage,motor-speed,word16,in1-pulse-duty,in1-pulse-frequency,word20,supply-current,"
              "in2-pulse-duty,in2-pulse-frequency,word26,word28");
}

struct TimeCase {
    std::int64_t microseconds;
    const char* text;
};

TEST(StatusCsv, TimesAreUtcWithMillisecondsCutNotRounded) {
    const TimeCase cases[] = {
        {0, "1970-01-01T00:00:00.000Z"},
        {1'714'566'896'789'000, "2024-05-01T12:34:56.789Z"},
        {1'714'566'896'789'999, "2024-05-01T12:34:56.789Z"},
        {1'714'566'896'001'000, "2024-05-01T12:34:56.001Z"},
        {951'782'400'000'000, "2000-02-29T00:00:00.000Z"},
    };
    for (const TimeCase& c : cases) EXPECT_EQ(driver::statusCsvTime(at(c.microseconds)), c.text) << c.microseconds;
}

Words sampleWords() {
    Words words{};
    words[0] = static_cast<std::uint16_t>(-123);  // output-pwm, signed
    words[1] = 150;
    words[2] = 65535;                                                             // commutations, unsigned
    driver::wordsFromU32(static_cast<std::uint32_t>(-1500), words.data() + 14);  // motor-speed, s32
    driver::wordsFromU32(4'000'000'000u, words.data() + 18);                      // in1 pulse frequency, u32
    words[12] = static_cast<std::uint16_t>(-55);                                  // temperature
    return words;
}

TEST(StatusCsv, ALineHoldsEveryRawValueWithItsSign) {
    const Words words = sampleWords();
    EXPECT_EQ(driver::statusCsvLine(at(1'714'566'896'789'000), words.data()),
              "2024-05-01T12:34:56.789Z,-123,150,65535,0,0,0,0,0,0,0,0,0,-55,0,-1500,0,0,4000000000,0,0,0,0,0,0");
}

TEST(StatusCsv, FieldsNotReadLeaveTheirCellsEmpty) {
    const Words words = sampleWords();
    // The speed pair and the PWM word read; the pulse frequency only half read.
    const driver::StatusWordMask read = 1u << 0 | 1u << 14 | 1u << 15 | 1u << 18;
    EXPECT_EQ(driver::statusCsvLine(at(0), words.data(), read),
              "1970-01-01T00:00:00.000Z,-123,,,,,,,,,,,,,,-1500,,,,,,,,,");
}

}  // namespace
