/*
 * Keeps a flag under a mutex with a condition variable. set notifies all waiters. In Auto mode,
 * wait clears the flag while still holding the lock, so only the first waiter to get the lock
 * consumes a signal and the others keep waiting.
 */
#include "platform/event.h"

namespace platform {

Event::Event(Reset mode, bool initiallySet) : m_mode(mode), m_set(initiallySet) {}

void Event::set() {
    {
        std::lock_guard lock(m_mutex);
        m_set = true;
    }
    m_changed.notify_all();
}

void Event::reset() {
    std::lock_guard lock(m_mutex);
    m_set = false;
}

bool Event::isSet() const {
    std::lock_guard lock(m_mutex);
    return m_set;
}

bool Event::wait(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    if (!m_changed.wait_for(lock, timeout, [this] { return m_set; })) return false;
    if (m_mode == Reset::Auto) m_set = false;
    return true;
}

}  // namespace platform
