#pragma once
// The worker threads of the communication page and the PDO editor. A worker is owned by its
// window: it runs one sequence of driver/canopen_sequences.h at a time, holds the main window's
// busy count up while it runs, and is stopped and joined before its window goes away. It never
// touches a widget; its reports reach the window through its update queue (ui::postUpdate), in
// order, without waiting.
#include "driver/canopen_sequences.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

namespace ui {

// Holds a busy count up for its life. The status poll stands aside while the main window's
// count is not 0, so with two overlapping workers it resumes when the last one ends.
class BusyGuard {
public:
    explicit BusyGuard(std::atomic<int>& busy) : m_busy(&busy) { m_busy->fetch_add(1); }
    BusyGuard(BusyGuard&& other) noexcept : m_busy(std::exchange(other.m_busy, nullptr)) {}
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;
    BusyGuard& operator=(BusyGuard&&) = delete;
    ~BusyGuard() {
        if (m_busy != nullptr) m_busy->fetch_sub(1);
    }

private:
    std::atomic<int>* m_busy;
};

// The main window's master and slave address, and a hold on its busy count.
driver::canopen::SdoLink mainWindowLink();
BusyGuard mainWindowBusy();

class SdoWorker {
public:
    using Job = std::function<void(driver::canopen::JobControl&)>;

    SdoWorker() = default;
    ~SdoWorker() { abandonAndJoin(); }
    SdoWorker(const SdoWorker&) = delete;
    SdoWorker& operator=(const SdoWorker&) = delete;

    // Runs job on a thread of its own with busy held until it returns. The previous job must
    // have been joined.
    void start(BusyGuard busy, Job job);
    // A thread was started and not yet joined.
    bool running() const { return m_thread.joinable(); }
    // True when the job ends after its current transfer (and may then be joined at once); false
    // when it has committed to changing the device and runs to its end.
    bool requestStop();
    // Waits for the thread's end: its last report was posted, or it was asked to stop.
    void join();
    // The window is closing: the job ends after its current transfer, whatever it does, and
    // reports nothing more.
    void abandon();
    // The window is going away: as abandon, and waits for the thread's end.
    void abandonAndJoin();

private:
    std::unique_ptr<driver::canopen::JobControl> m_control;
    std::jthread m_thread;
};

}  // namespace ui
