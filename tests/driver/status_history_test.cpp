// The status values a plot shows and the history that keeps them: every value is a field of the
// register table in its unit; the history keeps its capacity, drops the oldest, and answers its
// queries (time ranges, latest, nearest, new since, extents) as a plain scan of the samples would.
#include "driver/register_map.h"
#include "driver/sample_queue.h"
#include "driver/status_history.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <thread>

namespace {

using driver::StatusHistory;
using driver::StatusSample;
using driver::StatusValue;
using std::chrono::milliseconds;
using TimePoint = std::chrono::system_clock::time_point;

// Times are whole milliseconds since the epoch, so the test times read as plain numbers; timeMs
// turns a sample's time back into one.
TimePoint at(std::int64_t ms) { return TimePoint(milliseconds(ms)); }

// ---- the values ----

TEST(StatusValues, EachIsAFieldOfTheStatusBlockWithItsUnit) {
    std::set<std::string_view> labels;
    // Each plot value must be its own entry in the lookup, must name a field that the status block
    // has at the same word, and must carry a label that no other value uses. The set of labels is
    // then counted against kStatusValueCount.
    for (const driver::StatusValueInfo& info : driver::allStatusValues()) {
        EXPECT_EQ(&driver::statusValueInfo(info.value), &info);
        const driver::FieldSpec* own = driver::kRealtimeStatus.findField(info.name());
        ASSERT_NE(own, nullptr) << info.name();
        EXPECT_EQ(own->word, info.field->word) << info.name();
        EXPECT_TRUE(labels.insert(info.label).second) << info.label;
    }
    EXPECT_EQ(labels.size(), driver::kStatusValueCount);
    EXPECT_EQ(driver::statusValueInfo(StatusValue::OutputCurrent).unit(), "A");
    EXPECT_EQ(driver::statusValueInfo(StatusValue::In1PulseFrequency).unit(), "Hz");
    EXPECT_EQ(driver::statusValueInfo(StatusValue::Temperature).unit(), "C");
}

TEST(StatusValues, ASampleGivesTheValueInItsUnitOnlyWhenItsWordsWereRead) {
    // Raw -123 reads as -12.3 and -55 as -5.5, so both words are signed and scaled by a tenth. The
    // two 32-bit pairs show one signed read (-1500) and one unsigned read, since 4e9 does not fit
    // in a signed 32-bit value.
    StatusSample sample;
    sample.words[0] = static_cast<std::uint16_t>(-123);
    sample.words[12] = static_cast<std::uint16_t>(-55);
    sample.words[13] = 240;
    driver::wordsFromU32(static_cast<std::uint32_t>(-1500), sample.words.data() + 14);
    driver::wordsFromU32(4'000'000'000u, sample.words.data() + 18);
    sample.readWords = driver::kAllStatusWords;
    EXPECT_DOUBLE_EQ(*sample.value(StatusValue::OutputPwm), -12.3);
    EXPECT_DOUBLE_EQ(*sample.value(StatusValue::Temperature), -5.5);
    EXPECT_DOUBLE_EQ(*sample.value(StatusValue::SupplyVoltage), 24.0);
    EXPECT_DOUBLE_EQ(*sample.value(StatusValue::MotorSpeed), -1500);
    EXPECT_DOUBLE_EQ(*sample.value(StatusValue::In1PulseFrequency), 4e9);

    sample.readWords = 1u << 14;  // half of the speed's pair
    // A value is present only when all of its words were read: the speed has word 14 but not word
    // 15, and PWM's word 0 is not in the mask at all.
    EXPECT_FALSE(sample.has(StatusValue::MotorSpeed));
    EXPECT_EQ(sample.value(StatusValue::MotorSpeed), std::nullopt);
    EXPECT_EQ(sample.value(StatusValue::OutputPwm), std::nullopt);
}

TEST(StatusValues, ASetKnowsItsWords) {
    const driver::StatusValueSet set{StatusValue::OutputPwm, StatusValue::MotorSpeed};
    EXPECT_EQ(set.size(), 2u);
    // A set's words are the union of its values' words: word 0 for PWM, plus words 14 and 15 for
    // the speed.
    EXPECT_EQ(set.words(), 1u << 0 | 1u << 14 | 1u << 15);
    EXPECT_EQ(driver::StatusValueSet::all().size(), driver::kStatusValueCount);
    EXPECT_TRUE(driver::StatusValueSet{}.empty());
}

// ---- the history ----

// A sample at `ms` whose speed is `speed`; the PWM is read only on every third sample.
StatusSample sampleAt(std::int64_t ms, std::int32_t speed, bool withPwm = true) {
    // The speed fills words 14 and 15, and the PWM word is -speed/10, so the two fields carry
    // different values for the extent checks. The mask always marks the speed pair, marks word 0
    // only when withPwm is true, and never marks the temperature.
    StatusSample sample;
    sample.time = at(ms);
    driver::wordsFromU32(static_cast<std::uint32_t>(speed), sample.words.data() + 14);
    sample.words[0] = static_cast<std::uint16_t>(-speed / 10);
    sample.readWords = 1u << 14 | 1u << 15 | (withPwm ? 1u : 0u);
    return sample;
}

std::int64_t timeMs(const StatusSample& sample) {
    return std::chrono::duration_cast<milliseconds>(sample.time.time_since_epoch()).count();
}

TEST(StatusHistoryTest, KeepsItsCapacityAndDropsTheOldest) {
    // Capacity rounds up to whole 64-sample blocks, so 100 becomes 128. After 300 appends only the
    // last 128 remain, so index 0 holds speed 172 and the newest holds 299. appendedCount keeps
    // counting through clear, so it goes from 300 to 301.
    StatusHistory history(100);
    EXPECT_EQ(history.capacity(), 128u) << "whole blocks of 64";
    for (int i = 0; i < 300; ++i) history.append(sampleAt(i * 100, i));
    EXPECT_EQ(history.size(), 128u);
    EXPECT_EQ(history.appendedCount(), 300u);
    EXPECT_EQ(*history.at(0).value(StatusValue::MotorSpeed), 300 - 128);
    EXPECT_EQ(*history.newest().value(StatusValue::MotorSpeed), 299);
    history.clear();
    EXPECT_TRUE(history.empty());
    history.append(sampleAt(40'000, 7));
    EXPECT_EQ(history.size(), 1u);
    EXPECT_EQ(history.appendedCount(), 301u);
}

TEST(StatusHistoryTest, AnHourAtTenASecondFitsInBoundedMemory) {
    // At 100 ms per sample an hour is 36,000 samples. memoryBytes must stay under 3.5 MB and must
    // not change while the history fills twice over. The oldest kept sample is then appended
    // number 72,000 minus the capacity, at 100 ms each.
    StatusHistory history;
    EXPECT_GE(history.capacity(), 36'000u);
    const std::size_t bytes = history.memoryBytes();
    EXPECT_LT(bytes, 3'500'000u);
    for (int i = 0; i < 2 * 36'000; ++i) history.append(sampleAt(i * 100, i));  // two hours
    EXPECT_EQ(history.size(), history.capacity());
    EXPECT_EQ(history.memoryBytes(), bytes);
    EXPECT_EQ(timeMs(history.at(0)), static_cast<std::int64_t>(2 * 36'000 - history.capacity()) * 100);
}

TEST(StatusHistoryTest, TimesNeverGoBack) {
    // A time earlier than the newest sample is stored as the newest's time, so the 400 ms sample
    // becomes 1000 ms. Indices 0 and 1 then both sit at 1000, and between(1000, 1000) spans both
    // of them.
    StatusHistory history(64);
    history.append(sampleAt(1000, 1));
    history.append(sampleAt(400, 2));  // the wall clock was set back
    history.append(sampleAt(1500, 3));
    EXPECT_EQ(timeMs(history.at(1)), 1000);
    EXPECT_EQ(history.between(at(1000), at(1000)), (StatusHistory::Range{0, 2}));
}

TEST(StatusHistoryTest, FindsSamplesByTime) {
    StatusHistory history(128);
    // 200 appends 10 ms apart into 128 places keep appended numbers 72 to 199. between includes
    // both ends, and 1095 falls between two samples, so the range is 1000 to 1090, ten samples. An
    // interval that is reversed or lies wholly before the oldest sample is empty.
    for (int i = 0; i < 200; ++i) history.append(sampleAt(i * 10, i));  // 720..1990 ms kept
    EXPECT_EQ(timeMs(history.at(0)), 720);
    const StatusHistory::Range range = history.between(at(1000), at(1095));
    EXPECT_EQ(timeMs(history.at(range.begin)), 1000);
    EXPECT_EQ(timeMs(history.at(range.end - 1)), 1090);
    EXPECT_EQ(range.size(), 10u);
    EXPECT_TRUE(history.between(at(0), at(700)).empty());
    EXPECT_TRUE(history.between(at(1095), at(1000)).empty());
    EXPECT_EQ(history.between(at(0), at(5000)).size(), 128u);

    // latest(n) is the last n positions, clamped to the size of the history.
    EXPECT_EQ(history.latest(5), (StatusHistory::Range{123, 128}));
    EXPECT_EQ(history.latest(1000), (StatusHistory::Range{0, 128}));

    // nearest picks the closer sample, takes the earlier one on a tie, and clamps times outside
    // the history to the first or last index. An empty history gives nullopt.
    EXPECT_EQ(timeMs(history.at(*history.nearest(at(1004)))), 1000);
    EXPECT_EQ(timeMs(history.at(*history.nearest(at(1006)))), 1010);
    EXPECT_EQ(timeMs(history.at(*history.nearest(at(1005)))), 1000) << "a tie takes the earlier";
    EXPECT_EQ(*history.nearest(at(0)), 0u);
    EXPECT_EQ(*history.nearest(at(99'999)), 127u);
    EXPECT_EQ(StatusHistory(64).nearest(at(0)), std::nullopt);

    // since takes a count of samples ever appended: 195 is five before the 200 appended, which
    // gives positions 123 to 127. A count from before the oldest kept sample gives everything, and
    // 200 gives nothing.
    EXPECT_EQ(history.since(195), (StatusHistory::Range{123, 128}));
    EXPECT_EQ(history.since(0), (StatusHistory::Range{0, 128})) << "what dropped off is gone";
    EXPECT_TRUE(history.since(200).empty());
}

// The extent over a range as a scan of the samples gives it.
std::optional<StatusHistory::Extent> scanned(const StatusHistory& history, StatusValue value,
                                             StatusHistory::Range range) {
    // The reference extent is the min and max over each sample in [begin, end) that has the value,
    // or nullopt when none has it; history.extent must match it exactly.
    std::optional<StatusHistory::Extent> extent;
    for (std::size_t i = range.begin; i < range.end; ++i)
        if (const std::optional<double> v = history.at(i).value(value))
            extent = extent ? StatusHistory::Extent{std::min(extent->min, *v), std::max(extent->max, *v)}
                            : StatusHistory::Extent{*v, *v};
    return extent;
}

void expectSameExtent(const std::optional<StatusHistory::Extent>& got,
                      const std::optional<StatusHistory::Extent>& expected, const std::string& where) {
    // Compares presence first and returns when there is no value, because min and max exist only
    // when both sides have one. An ASSERT failure returns from this helper only, not from the
    // test.
    ASSERT_EQ(got.has_value(), expected.has_value()) << where;
    if (!got) return;
    EXPECT_EQ(got->min, expected->min) << where;
    EXPECT_EQ(got->max, expected->max) << where;
}

TEST(StatusHistoryTest, ExtentsAgreeWithAScanAcrossTheRingsWrapAndAClear) {
    // The fixed seed makes the speeds and the query ranges repeatable. Round 0 fills 300 of 640
    // places, and rounds 1 and 2 add 1500 each, so the ring wraps. The clear after round 1 makes
    // round 2 start over on storage already used. Index draws reach size() itself, so ranges can
    // be empty or end at the last sample.
    std::mt19937 random(11);
    std::uniform_int_distribution<std::int32_t> speed(-3000, 3000);
    StatusHistory history(640);
    std::int64_t ms = 0;
    for (int round = 0; round < 3; ++round) {
        const int count = round == 0 ? 300 : 1500;  // partly filled, then wrapped several times
        for (int i = 0; i < count; ++i) history.append(sampleAt(ms += 10, speed(random), i % 3 == 0));
        std::uniform_int_distribution<std::size_t> index(0, history.size());
        for (int query = 0; query < 400; ++query) {
            std::size_t a = index(random);
            std::size_t b = index(random);
            const StatusHistory::Range range{std::min(a, b), std::max(a, b)};
            const std::string where = "round " + std::to_string(round) + " [" + std::to_string(range.begin) + ", " +
                                      std::to_string(range.end) + ")";
            for (StatusValue value : {StatusValue::MotorSpeed, StatusValue::OutputPwm, StatusValue::Temperature})
                expectSameExtent(history.extent(value, range), scanned(history, value, range), where);
        }
        const StatusHistory::Range all{0, history.size()};
        expectSameExtent(history.extent(StatusValue::MotorSpeed, all),
                         scanned(history, StatusValue::MotorSpeed, all), "all");
        if (round == 1) history.clear();
    }
    EXPECT_EQ(history.extent(StatusValue::Temperature, StatusHistory::Range{0, history.size()}), std::nullopt)
        << "no sample reads the temperature";
}

TEST(StatusHistoryTest, ExtentByTime) {
    StatusHistory history(64);
    // Speeds are i squared at i*100 ms, so the range 250 to 600 ms covers i = 3 to 6, which gives
    // a min of 9 and a max of 36.
    for (int i = 0; i < 10; ++i) history.append(sampleAt(i * 100, i * i));
    const auto extent = history.extent(StatusValue::MotorSpeed, at(250), at(600));
    ASSERT_TRUE(extent);
    EXPECT_EQ(extent->min, 9);
    EXPECT_EQ(extent->max, 36);
}

// ---- handing samples from the capturing thread to the window's ----

TEST(SampleQueueTest, HandsEverySampleOverInOrderWhileTheyArePushed) {
    // A second thread pushes while this one drains. Each sample's time in ms equals its push
    // index, which checks the order. With the default capacity the test expects nothing to be
    // dropped.
    driver::SampleQueue queue;
    constexpr int kSamples = 20'000;
    std::thread capture([&queue] {
        for (int i = 0; i < kSamples; ++i) queue.push(sampleAt(i, i));
    });
    std::vector<StatusSample> received;
    while (received.size() < kSamples) {
        const std::vector<StatusSample> taken = queue.takeAll();
        received.insert(received.end(), taken.begin(), taken.end());
        // Yields when nothing was waiting, so the loop does not spin against the pushing thread.
        if (taken.empty()) std::this_thread::yield();
    }
    capture.join();
    ASSERT_EQ(received.size(), static_cast<std::size_t>(kSamples));
    for (int i = 0; i < kSamples; ++i) ASSERT_EQ(timeMs(received[static_cast<std::size_t>(i)]), i);
    EXPECT_EQ(queue.dropped(), 0u);
}

TEST(SampleQueueTest, AReaderThatFallsBehindLosesTheOldest) {
    driver::SampleQueue queue(10);
    // With room for 10 and 25 pushes, the first 15 are discarded and counted as dropped, leaving
    // times 15 to 24. takeAll then leaves the queue empty.
    for (int i = 0; i < 25; ++i) queue.push(sampleAt(i, i));
    const std::vector<StatusSample> taken = queue.takeAll();
    ASSERT_EQ(taken.size(), 10u);
    EXPECT_EQ(timeMs(taken.front()), 15);
    EXPECT_EQ(timeMs(taken.back()), 24);
    EXPECT_EQ(queue.dropped(), 15u);
    EXPECT_TRUE(queue.takeAll().empty());
}

}  // namespace
