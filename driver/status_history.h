#pragma once
// The status samples a plot keeps: a ring of fixed capacity, oldest samples dropping off once it
// is full, with the queries a plot makes while it draws. The default capacity holds an hour at
// ten samples a second (see memoryBytes()); a fast capture fills a history of its own, sized for
// its duration, so that a burst never pushes the hour of polling out.
//
// Not locked: one thread owns a history. Samples from a capture thread reach it through a
// SampleQueue (driver/sample_queue.h).
//
// Costs: append is amortised constant; every query is O(log n), the extent of a value over a
// range O(log n) plus at most two blocks of kBlock samples scanned at its ends.
#include "driver/status_values.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace driver {

class StatusHistory {
public:
    using TimePoint = std::chrono::system_clock::time_point;
    static constexpr std::size_t kHourAtTenPerSecond = 3600 * 10;
    static constexpr std::size_t kBlock = 64;  // samples per block of the extent index

    // The capacity is rounded up to whole blocks (at least one).
    explicit StatusHistory(std::size_t capacity = kHourAtTenPerSecond);

    // Keeps the sample, dropping the oldest when full. Times never go back: a sample older than
    // the newest (the wall clock was set back) is kept with the newest's time.
    void append(const StatusSample& sample);
    // Drops every sample; appendedCount() goes on counting.
    void clear();

    std::size_t size() const { return static_cast<std::size_t>(m_end - m_begin); }
    bool empty() const { return m_end == m_begin; }
    std::size_t capacity() const { return m_samples.size(); }
    // Samples ever appended; with since() a plot takes only what is new since it last drew.
    std::uint64_t appendedCount() const { return m_end; }

    // Index 0 is the oldest sample kept, size() - 1 the newest; the index must be below size().
    const StatusSample& at(std::size_t index) const { return m_samples[slot(m_begin + index)]; }
    const StatusSample& newest() const { return at(size() - 1); }

    // Samples [begin, end) by index.
    struct Range {
        std::size_t begin = 0;
        std::size_t end = 0;
        std::size_t size() const { return end - begin; }
        bool empty() const { return end == begin; }
        bool operator==(const Range&) const = default;
    };
    // The samples with from <= time <= to.
    Range between(TimePoint from, TimePoint to) const;
    // The newest `count` samples (all of them when fewer are kept).
    Range latest(std::size_t count) const;
    // The samples appended after the first `appended` (an earlier appendedCount()), as far as
    // they are still kept.
    Range since(std::uint64_t appended) const;
    // The sample closest in time (the earlier one on a tie); nothing when empty.
    std::optional<std::size_t> nearest(TimePoint time) const;

    // The smallest and largest value over the samples of the range that hold it; nothing when
    // none does.
    struct Extent {
        double min;
        double max;
    };
    std::optional<Extent> extent(StatusValue value, Range range) const;
    std::optional<Extent> extent(StatusValue value, TimePoint from, TimePoint to) const {
        return extent(value, between(from, to));
    }

    // The memory the history holds, samples and index together.
    std::size_t memoryBytes() const;

private:
    using Extents = std::array<Extent, kStatusValueCount>;

    std::size_t slot(std::uint64_t sequence) const { return static_cast<std::size_t>(sequence % m_samples.size()); }
    std::size_t blockCount() const { return m_samples.size() / kBlock; }
    std::size_t lowerBound(TimePoint time) const;  // first index with time >= `time`
    std::size_t upperBound(TimePoint time) const;  // first index with time > `time`
    void indexBlock(std::uint64_t firstSequence);
    void scan(StatusValue value, std::uint64_t from, std::uint64_t to, Extent& extent) const;
    void query(StatusValue value, std::size_t firstBlock, std::size_t endBlock, Extent& extent) const;

    std::vector<StatusSample> m_samples;
    // A segment tree over the blocks of slots: leaf b holds the extents of the block of samples
    // that last filled slots [b * kBlock, (b + 1) * kBlock), set when its last sample arrives.
    // A block still in the ring as a whole was the last to fill its slots, so its leaf is right;
    // a partly overwritten block is scanned instead.
    std::vector<Extents> m_tree;
    std::uint64_t m_begin = 0;  // sequence number of the oldest sample kept
    std::uint64_t m_end = 0;    // sequence number of the next sample
};

}  // namespace driver
