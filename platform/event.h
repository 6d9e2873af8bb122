#pragma once
// A waitable event in the manner of the Win32 one the transaction engine was designed around:
// auto-reset (a successful wait consumes the signal) or manual-reset (stays set until reset).
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform {

class Event {
public:
    enum class Reset { Auto, Manual };

    explicit Event(Reset mode, bool initiallySet = false);
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void set();
    void reset();
    bool isSet() const;
    // Returns true when the event was (or became) set within the timeout.
    bool wait(std::chrono::milliseconds timeout);

private:
    const Reset m_mode;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_set;
};

}  // namespace platform
