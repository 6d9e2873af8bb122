/*
 * A mutex-guarded deque holds at most m_limit samples. push drops and counts the oldest sample
 * when the deque is full, while takeAll swaps the whole deque out under the lock and builds the
 * vector after releasing the lock.
 */
#include "driver/sample_queue.h"

namespace driver {

void SampleQueue::push(const StatusSample& sample) {
    std::lock_guard lock(m_mutex);
    if (m_samples.size() == m_limit) {
        m_samples.pop_front();
        ++m_dropped;
    }
    m_samples.push_back(sample);
}

std::vector<StatusSample> SampleQueue::takeAll() {
    std::deque<StatusSample> taken;
    {
        std::lock_guard lock(m_mutex);
        taken.swap(m_samples);
    }
    return {taken.begin(), taken.end()};
}

std::size_t SampleQueue::dropped() const {
    std::lock_guard lock(m_mutex);
    return m_dropped;
}

}  // namespace driver
