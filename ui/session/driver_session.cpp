#include "ui/session/driver_session.h"

#include <QMetaObject>
#include <QWidget>

#include <utility>

namespace ui {

DriverSession::DriverSession(QObject* parent) : QObject(parent) {
    connect(this, &DriverSession::busyChanged, &m_canopen, &CanopenObjects::windowBusyChanged);
    connect(this, &DriverSession::configurationReplaced, &m_canopen, &CanopenObjects::forgetValues);
}

DriverSession::~DriverSession() {
    // The line thread goes first: no job may post to a session that is going away.
    m_line.stop(driver::LineThread::StopMode::Abandon);
}

bool DriverSession::busy(const QObject* owner) const {
    if (running(owner)) return true;
    for (const Pending& pending : m_actions)
        if (pending.owner == owner) return true;
    return false;
}

bool DriverSession::running(const QObject* owner) const {
    return m_active && !m_activeIsBackground && m_activeOwner == owner;
}

QObject* DriverSession::runningOwner() const {
    return m_active && !m_activeIsBackground ? m_activeOwner.data() : nullptr;
}

void DriverSession::request(QObject* owner, Action action) {
    if (m_closing) return;
    const bool wasBusy = busy(owner);
    m_actions.push_back(Pending{owner, std::move(action)});
    if (!wasBusy) setOwnerBusy(owner, true);
    if (!m_active) startNext();
}

void DriverSession::run(QObject* owner, LineJob job) {
    request(owner, [job = std::move(job)]() -> std::optional<LineJob> { return job; });
}

bool DriverSession::runIfFree(LineJob job) {
    if (m_closing || !idle()) return false;
    startJob(nullptr, std::move(job), true);
    return true;
}

void DriverSession::applySpeedLimit(const SpeedLimitRead& read) {
    if (read.maxFeedbackFrequency) m_shared.maxFeedbackFrequency = *read.maxFeedbackFrequency;
    if (read.signalImage) m_shared.signalImage = *read.signalImage;
    if (read.complete) emit speedLimitRefreshed();
}

// The stop names the job it is for: a job still waiting on the line thread begins already asked,
// and a job posted after the request is never reached.
bool DriverSession::requestStop(const QObject* owner) {
    for (Pending& pending : m_actions)
        if (pending.owner == owner) pending.stopRequested = true;
    if (!running(owner)) return true;
    m_activeStopRequested = true;
    return m_activeJob == 0 || m_line.requestStop(m_activeJob);
}

void DriverSession::dropWaitingActions() {
    std::deque<Pending> dropped;
    dropped.swap(m_actions);
    for (const Pending& pending : dropped)
        if (pending.owner && !busy(pending.owner)) setOwnerBusy(pending.owner, false);
}

bool DriverSession::close(bool force) {
    m_closing = true;
    m_silent = true;
    dropWaitingActions();
    if (!force && m_line.committedJobRunning()) return false;
    m_line.stop(force ? driver::LineThread::StopMode::Abandon : driver::LineThread::StopMode::Finish);
    return true;
}

// A stop request that comes before the running job has committed keeps it from committing, so
// the answer cannot change under the window's feet.
bool DriverSession::requestClose(bool force) {
    m_closing = true;
    dropWaitingActions();
    if (force)
        m_line.abandonRunning();
    else if (m_active && m_activeJob != 0 && !m_line.requestStop(m_activeJob))
        return false;
    m_silent = true;
    return true;
}

// ---- On the window's thread ----

void DriverSession::setOwnerBusy(QObject* owner, bool isBusy) {
    if (owner == nullptr) return;
    if (auto* window = qobject_cast<QWidget*>(owner)) {
        if (isBusy)
            window->setCursor(Qt::BusyCursor);
        else
            window->unsetCursor();
    }
    emit busyChanged(owner, isBusy);
}

// Validations run one at a time: a refused action starts the one behind it at once.
void DriverSession::startNext() {
    while (!m_active && !m_actions.empty() && !m_closing) {
        Pending pending = std::move(m_actions.front());
        m_actions.pop_front();
        if (!pending.owner) continue;
        m_active = true;  // held while the validation may show a prompt
        m_activeOwner = pending.owner;
        m_activeIsBackground = false;
        m_activeStopRequested = pending.stopRequested;
        m_activeJob = 0;
        std::optional<LineJob> job = pending.action();
        m_active = false;
        if (job && pending.owner && !m_closing) {
            startJob(pending.owner, std::move(*job), false, m_activeStopRequested);
            return;
        }
        if (pending.owner && !busy(pending.owner)) setOwnerBusy(pending.owner, false);
    }
    if (idle()) emit becameIdle();
}

// The job's updates and its outcome are shown only while its window exists and the program is not
// closing; its end always frees the line.
void DriverSession::startJob(QObject* owner, LineJob job, bool background, bool stopRequested) {
    m_active = true;
    m_activeOwner = owner;
    m_activeIsBackground = background;
    m_activeStopRequested = stopRequested;
    const int address = m_slaveAddress.load();
    QPointer<QObject> window = owner;
    const bool owned = owner != nullptr;
    auto shows = [this, window, owned] { return !m_silent && (!owned || window); };
    m_activeJob = m_line.post([this, address, shows, stopRequested, run = std::move(job.run),
                               show = std::move(job.show)](driver::JobControl& control) mutable {
        // Asked to stop while it waited: it begins as if asked at once, before it could commit.
        if (stopRequested) control.requestStop();
        LineAccess line(m_master, address, control, [this, shows](std::function<void()> update) {
            post([shows, update = std::move(update)] {
                if (shows()) update();
            });
        });
        if (run) run(line);
        run = nullptr;
        post([this, shows, show = std::move(show)] {
            if (show && shows()) show();
            finishAction();
        });
    });
}

void DriverSession::post(std::function<void()> step) {
    QMetaObject::invokeMethod(this, [this, step = std::move(step)]() mutable { deliver(std::move(step)); },
                              Qt::QueuedConnection);
}

void DriverSession::deliver(std::function<void()> step) {
    m_steps.push_back(std::move(step));
    drain();
}

// A step that shows a message box runs the event loop inside it; the steps that arrive meanwhile
// wait here until the box is closed.
void DriverSession::drain() {
    if (m_showing) return;
    m_showing = true;
    while (!m_steps.empty()) {
        std::function<void()> step = std::move(m_steps.front());
        m_steps.pop_front();
        step();
    }
    m_showing = false;
}

void DriverSession::finishAction() {
    QPointer<QObject> owner = m_activeOwner;
    const bool background = m_activeIsBackground;
    m_active = false;
    m_activeOwner = nullptr;
    m_activeIsBackground = false;
    m_activeStopRequested = false;
    m_activeJob = 0;
    if (m_closing) {
        emit lineFreed();
        return;
    }
    if (!background && owner && !busy(owner)) setOwnerBusy(owner, false);
    startNext();
}

}  // namespace ui
