#pragma once
// A door a thread waits at until the test opens it, so that a test orders two threads without
// waiting on a clock.
#include <condition_variable>
#include <mutex>

namespace testsupport {

class Gate {
public:
    void open() {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    void wait() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

}  // namespace testsupport
