#pragma once
// Hands status samples from the thread that captures them to the thread that owns a history (the
// window's): the capture pushes each sample as it comes, the window takes what has gathered on
// its next tick. Bounded: a reader that stalls loses the oldest samples, never the capture's
// pace, and dropped() says how many.
#include "driver/status_values.h"

#include <cstddef>
#include <deque>
#include <mutex>
#include <vector>

namespace driver {

class SampleQueue {
public:
    static constexpr std::size_t kDefaultLimit = 1 << 16;

    explicit SampleQueue(std::size_t limit = kDefaultLimit) : m_limit(limit == 0 ? 1 : limit) {}

    void push(const StatusSample& sample);
    // Everything pushed since the last take, oldest first.
    std::vector<StatusSample> takeAll();
    std::size_t dropped() const;

private:
    mutable std::mutex m_mutex;
    std::deque<StatusSample> m_samples;  // guarded by m_mutex
    std::size_t m_dropped = 0;           // guarded by m_mutex
    const std::size_t m_limit;
};

}  // namespace driver
