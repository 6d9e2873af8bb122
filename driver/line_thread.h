#pragma once
// The one thread that talks on a session's line. Jobs run on it one at a time, in the order they
// were posted, each with a JobControl of its own through which the session ends it: a read is
// asked to stop (it ends after its current transaction), a write sequence that has begun to change
// the device is left to run to its end, and only a forced end abandons it.
//
// The thread knows nothing of windows: the session that posts the jobs hands their results to the
// window's thread itself.
#include "driver/canopen_sequences.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace driver {

using canopen::JobControl;

class LineThread {
public:
    using Job = std::function<void(JobControl&)>;

    LineThread();
    // Ends the thread as stop(StopMode::Abandon) does and joins it.
    ~LineThread();
    LineThread(const LineThread&) = delete;
    LineThread& operator=(const LineThread&) = delete;

    // Queues a job behind every job posted before it; a job posted after stop() never runs.
    // Returns the job's number (from 1, in posting order).
    std::uint64_t post(Job job);

    // Asks the running job to end after its current transaction. True when it will (or when no
    // job runs); false when it has committed to changing the device and runs on.
    bool requestStop();
    // Asks the job numbered `job` to end: when it runs, as above; when it waits, it begins already
    // asked (a read ends after its first transaction, a write sequence cannot commit). True as well
    // when it has ended or was dropped. A job posted later is never reached.
    bool requestStop(std::uint64_t job);
    // Ends the running job after its current transaction, whatever it does, without waiting for
    // it: the program is going away and will join the thread later. The jobs behind it still run.
    void abandonRunning();
    // A job runs that has committed to changing the device.
    bool committedJobRunning() const;
    // The number of the job that runs now, 0 when none does.
    std::uint64_t runningJob() const;
    // No job runs and none waits.
    bool idle() const;
    // stop() has begun: no job is taken any more and the running one has been told how to end.
    bool stopping() const;

    enum class StopMode {
        // The jobs that have not begun are dropped; the running one is asked to stop and waited
        // for, so a write sequence that has begun runs to its end first.
        Finish,
        // The same, but the running job ends after its current transaction whatever it does.
        Abandon,
    };
    // Ends the thread and joins it; no job is taken after this. Safe to call again.
    void stop(StopMode mode);

private:
    struct Entry {
        std::uint64_t number;
        Job job;
        bool stopRequested = false;  // asked to stop before it began
    };
    void run();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Entry> m_jobs;                // guarded by m_mutex
    std::shared_ptr<JobControl> m_control;   // the running job's, guarded by m_mutex
    std::uint64_t m_running = 0;             // guarded by m_mutex
    std::uint64_t m_posted = 0;              // guarded by m_mutex
    bool m_stopping = false;                 // guarded by m_mutex
    std::thread m_thread;                    // last: started when everything above exists
};

}  // namespace driver
