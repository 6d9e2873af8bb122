/*
 * Runs posted jobs one at a time on a single worker thread, taking them from a mutex-guarded queue
 * in posting order. Each job gets a fresh JobControl, which is shared under the mutex with the
 * stop calls while the job runs. The job itself runs with the mutex released, so posting and stop
 * requests never wait for it. stop() marks the queue closed, drops the waiting jobs, tells the
 * running job how to end, then joins the thread.
 */
#include "driver/line_thread.h"

namespace driver {

// The thread starts in the initializer. m_thread is declared last, so every member it touches is
// constructed before run() starts.
LineThread::LineThread() : m_thread([this] { run(); }) {}

LineThread::~LineThread() { stop(StopMode::Abandon); }

std::uint64_t LineThread::post(Job job) {
    std::lock_guard lock(m_mutex);
    // After stop(), post returns 0, a number no job gets because numbering starts at 1.
    if (m_stopping) return 0;
    const std::uint64_t number = ++m_posted;
    m_jobs.push_back(Entry{number, std::move(job), false});
    m_wake.notify_one();
    return number;
}

bool LineThread::requestStop() {
    std::lock_guard lock(m_mutex);
    return !m_control || m_control->requestStop();
}

bool LineThread::requestStop(std::uint64_t job) {
    std::lock_guard lock(m_mutex);
    // Job 0 never matches a running job. A waiting job is only marked, and the mark is applied
    // when it starts. An unknown number changes nothing and gives true.
    if (job != 0 && job == m_running) return m_control->requestStop();
    for (Entry& entry : m_jobs)
        if (entry.number == job) entry.stopRequested = true;
    return true;
}

void LineThread::abandonRunning() {
    std::lock_guard lock(m_mutex);
    if (!m_control) return;
    m_control->requestStop();
    m_control->abandon();
}

bool LineThread::committedJobRunning() const {
    std::lock_guard lock(m_mutex);
    return m_control && m_control->committed();
}

std::uint64_t LineThread::runningJob() const {
    std::lock_guard lock(m_mutex);
    return m_running;
}

bool LineThread::idle() const {
    std::lock_guard lock(m_mutex);
    return m_running == 0 && m_jobs.empty();
}

bool LineThread::stopping() const {
    std::lock_guard lock(m_mutex);
    return m_stopping;
}

void LineThread::stop(StopMode mode) {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_jobs.clear();
        if (m_control) {
            m_control->requestStop();
            if (mode == StopMode::Abandon) m_control->abandon();
        }
        m_wake.notify_one();
    }
    if (m_thread.joinable()) m_thread.join();
}

void LineThread::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
        // Stopping is checked before the queue, so a job still waiting at that moment never runs.
        if (m_stopping) return;
        Entry entry = std::move(m_jobs.front());
        m_jobs.pop_front();
        auto control = std::make_shared<JobControl>();
        // A stop requested while the job waited is set on its control before the job sees it.
        if (entry.stopRequested) control->requestStop();
        m_control = control;
        m_running = entry.number;
        // The lock is released while the job runs, so the stop calls can reach its control
        // meanwhile.
        lock.unlock();
        entry.job(*control);
        // The job's captures go with it before the next job begins.
        entry.job = nullptr;
        lock.lock();
        // The control and number are cleared only after the job has returned, so a later stop
        // request finds no job running.
        m_control.reset();
        m_running = 0;
    }
}

}  // namespace driver
