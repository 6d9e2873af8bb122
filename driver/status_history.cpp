/*
 * Stores samples in a ring addressed by ever-growing sequence numbers: slot = sequence mod
 * capacity, with m_begin and m_end bounding the samples kept. append keeps times non-decreasing,
 * which the binary searches behind between and nearest rely on. Each completed block of kBlock
 * sequences writes its per-value minimum and maximum into one leaf of a segment tree. extent
 * combines that tree for the whole blocks inside a range with linear scans of the partial blocks
 * at its ends.
 */
#include "driver/status_history.h"

#include <algorithm>
#include <limits>

namespace driver {
namespace {

// With min at +infinity and max at -infinity, the first widen by a real value replaces both. A
// result still holding min > max therefore means no sample held the value.
constexpr StatusHistory::Extent kNoExtent{std::numeric_limits<double>::infinity(),
                                          -std::numeric_limits<double>::infinity()};

void widen(StatusHistory::Extent& extent, const StatusHistory::Extent& other) {
    extent.min = std::min(extent.min, other.min);
    extent.max = std::max(extent.max, other.max);
}

}  // namespace

// The capacity is rounded up to whole blocks: 100 becomes 2 blocks of 64, that is 128 slots, and 0
// becomes 64.
StatusHistory::StatusHistory(std::size_t capacity)
    : m_samples(std::max<std::size_t>(1, (capacity + kBlock - 1) / kBlock) * kBlock) {
    // Node 1 is the root and leaves sit at blockCount() to 2 * blockCount() - 1; node 0 is never
    // used.
    m_tree.assign(2 * blockCount(), Extents{});
    for (Extents& node : m_tree) node.fill(kNoExtent);
}

void StatusHistory::append(const StatusSample& sample) {
    StatusSample& stored = m_samples[slot(m_end)];
    stored = sample;
    // Clamping here is what keeps the stored times sorted for lowerBound and upperBound.
    if (!empty() && stored.time < newest().time) stored.time = newest().time;
    ++m_end;
    // Once the ring is full, the oldest kept sequence moves up by one, so its slot is the one just
    // overwritten.
    if (m_end - m_begin > m_samples.size()) m_begin = m_end - m_samples.size();
    // A block is indexed when its last sequence arrives: appending sequence 127 makes m_end 128
    // and indexes sequences 64 to 127.
    if (m_end % kBlock == 0) indexBlock(m_end - kBlock);
}

// Only m_begin moves. extent reaches only sequences from m_begin on, and any whole block after it
// was indexed when it completed.
void StatusHistory::clear() { m_begin = m_end; }

// The block's extents into its leaf, then up the tree.
void StatusHistory::indexBlock(std::uint64_t firstSequence) {
    // firstSequence is a multiple of kBlock and the capacity is too, so this slot starts a block.
    const std::size_t block = slot(firstSequence) / kBlock;
    std::size_t node = blockCount() + block;
    Extents& leaf = m_tree[node];
    leaf.fill(kNoExtent);
    for (std::uint64_t sequence = firstSequence; sequence < firstSequence + kBlock; ++sequence) {
        const StatusSample& sample = m_samples[slot(sequence)];
        // A value the sample lacks is skipped, so a leaf may keep kNoExtent for that value.
        for (const StatusValueInfo& info : allStatusValues())
            if (const std::optional<double> value = sample.value(info.value))
                widen(leaf[static_cast<std::size_t>(info.value)], Extent{*value, *value});
    }
    // Each ancestor is recomputed from its two children, all the way up to the root.
    for (node /= 2; node >= 1; node /= 2)
        for (std::size_t v = 0; v < kStatusValueCount; ++v) {
            m_tree[node][v] = m_tree[2 * node][v];
            widen(m_tree[node][v], m_tree[2 * node + 1][v]);
        }
}

std::size_t StatusHistory::lowerBound(TimePoint time) const {
    std::size_t low = 0;
    std::size_t high = size();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        // This is valid only because append keeps times non-decreasing by index.
        if (at(middle).time < time)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

std::size_t StatusHistory::upperBound(TimePoint time) const {
    std::size_t low = 0;
    std::size_t high = size();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (at(middle).time <= time)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

StatusHistory::Range StatusHistory::between(TimePoint from, TimePoint to) const {
    // A reversed interval gives the empty range {0, 0}.
    if (to < from) return {};
    return {lowerBound(from), upperBound(to)};
}

StatusHistory::Range StatusHistory::latest(std::size_t count) const {
    return {size() - std::min(count, size()), size()};
}

StatusHistory::Range StatusHistory::since(std::uint64_t appended) const {
    // A count older than the oldest kept sample starts at index 0, and one beyond m_end gives an
    // empty range.
    const std::uint64_t first = std::clamp(appended, m_begin, m_end);
    return {static_cast<std::size_t>(first - m_begin), size()};
}

std::optional<std::size_t> StatusHistory::nearest(TimePoint time) const {
    if (empty()) return std::nullopt;
    const std::size_t after = lowerBound(time);
    if (after == size()) return size() - 1;
    if (after == 0) return 0;
    // The <= sends an exact tie to the earlier sample.
    return time - at(after - 1).time <= at(after).time - time ? after - 1 : after;
}

void StatusHistory::scan(StatusValue value, std::uint64_t from, std::uint64_t to, Extent& extent) const {
    for (std::uint64_t sequence = from; sequence < to; ++sequence)
        if (const std::optional<double> v = m_samples[slot(sequence)].value(value)) widen(extent, Extent{*v, *v});
}

// Leaves [firstBlock, endBlock) of the tree, without wrapping.
void StatusHistory::query(StatusValue value, std::size_t firstBlock, std::size_t endBlock, Extent& extent) const {
    const auto v = static_cast<std::size_t>(value);
    // A bottom-up walk over the half-open leaf range. An odd low or high is a right or left edge
    // node whose parent would overreach, so it is taken alone before both bounds move up a level.
    for (std::size_t low = firstBlock + blockCount(), high = endBlock + blockCount(); low < high; low /= 2, high /= 2) {
        if (low & 1) widen(extent, m_tree[low++][v]);
        if (high & 1) widen(extent, m_tree[--high][v]);
    }
}

std::optional<StatusHistory::Extent> StatusHistory::extent(StatusValue value, Range range) const {
    // An end past size() is cut back, so a stale Range still gives an answer.
    range.end = std::min(range.end, size());
    if (range.begin >= range.end) return std::nullopt;
    const std::uint64_t from = m_begin + range.begin;
    const std::uint64_t to = m_begin + range.end;
    // Whole blocks of sequence numbers inside the range use the index; the pieces before and
    // after them are scanned.
    const std::uint64_t firstWhole = (from + kBlock - 1) / kBlock;
    // For from 100 and to 300 with blocks of 64: firstWhole is 2 and endWhole is 4. Sequences 100
    // to 127 and 256 to 299 are scanned, and blocks 2 and 3 come from the tree.
    const std::uint64_t endWhole = to / kBlock;
    Extent result = kNoExtent;
    if (firstWhole >= endWhole) {
        scan(value, from, to, result);
    } else {
        scan(value, from, firstWhole * kBlock, result);
        scan(value, endWhole * kBlock, to, result);
        // Sequence blocks map to leaves modulo blockCount(). With 4 leaves, firstWhole 3 and count
        // 2, the query covers leaves [3, 4) and then [0, 1).
        const std::size_t first = static_cast<std::size_t>(firstWhole % blockCount());
        const std::size_t count = static_cast<std::size_t>(endWhole - firstWhole);
        if (first + count <= blockCount()) {
            query(value, first, first + count, result);
        } else {
            query(value, first, blockCount(), result);
            query(value, 0, first + count - blockCount(), result);
        }
    }
    // min > max here means no sample in the range held the value.
    if (result.min > result.max) return std::nullopt;
    return result;
}

std::size_t StatusHistory::memoryBytes() const {
    // Counts allocated capacity rather than stored samples, so an empty history reports its full
    // size.
    return sizeof *this + m_samples.capacity() * sizeof(StatusSample) + m_tree.capacity() * sizeof(Extents);
}

}  // namespace driver
