#pragma once
// The windows' one way to the driver. The session owns the Modbus master and the line thread
// that runs every transaction of the windows, the slave address, and which window's action holds
// the line.
//
// A person's action goes through request(): its validation runs on the window's thread once every
// action asked for before it has ended (so the prompts, frames and message boxes come in the order
// of the clicks, as in a window that handled each click after the transfer before it), its job runs
// on the line thread, and its outcome is shown on the window's thread after every update the job
// posted. Outcomes and updates are shown one after the other: while one shows a message box, the
// ones behind it wait until the box is closed. The window never waits on the line.
#include "driver/line_thread.h"
#include "driver/modbus_master.h"
#include "ui/session/canopen_objects.h"
#include "ui/session/line_job.h"
#include "ui/session/shared_groups.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

namespace ui {

class DriverSession : public QObject {
    Q_OBJECT

public:
    // Validates and collects on the window's thread; returns the job to run, or nothing when it
    // refused (after saying why).
    using Action = std::function<std::optional<LineJob>()>;

    explicit DriverSession(QObject* parent = nullptr);
    // Ends the line thread (a running job after its current transaction) before the master goes.
    ~DriverSession() override;

    // The windows read the master's state (open, the last frames) on their thread; its
    // transactions, opening and closing run in jobs only.
    CModbusMaster& master() { return m_master; }
    const CModbusMaster& master() const { return m_master; }

    // What the windows hold of the driver's CANopen objects.
    CanopenObjects& canopen() { return m_canopen; }
    const CanopenObjects& canopen() const { return m_canopen; }

    // The slave address the next action's job talks to (1..128, or any int of which the low byte
    // counts).
    int slaveAddress() const { return m_slaveAddress.load(); }
    void setSlaveAddress(int address) { m_slaveAddress = address; }

    // The register groups the windows share (window's thread only). Jobs take copies when their
    // action begins and hand back what they read; the outcome stores it here.
    SharedGroups& shared() { return m_shared; }
    const SharedGroups& shared() const { return m_shared; }
    // Stores what a refresh of the set-point's range read; once it has completed, the range
    // follows (speedLimitRefreshed).
    void applySpeedLimit(const SpeedLimitRead& read);

    // A person's action of `owner`: its buttons that use the line are disabled (through
    // busyChanged) and its cursor shows that it is busy, from now until the job's outcome was
    // shown.
    void request(QObject* owner, Action action);
    // An action without validation.
    void run(QObject* owner, LineJob job);
    // A job of the window's own timer (the status poll): runs only when the line is free and no
    // action waits, and makes no window busy. False when it did not start.
    bool runIfFree(LineJob job);

    // No action runs or waits.
    bool idle() const { return !m_active && m_actions.empty(); }
    // No job runs on the line thread (an outcome may still wait to be shown).
    bool lineIdle() const { return m_line.idle(); }
    // An action of owner runs or waits.
    bool busy(const QObject* owner) const;
    // An action of owner runs: its job is on the line, or its outcome is being shown.
    bool running(const QObject* owner) const;
    // The window whose action runs; null when none does or it is the poll.
    QObject* runningOwner() const;
    // Asks owner's actions asked for so far to end: the running one after its current transaction,
    // those that wait as soon as they begin (a read after its first transaction; a write sequence
    // never commits). Actions owner asks for later are not reached. True when they will end (or
    // owner has none); false when the running one has committed to changing the device and runs on.
    bool requestStop(const QObject* owner);

    // The program is closing: actions that have not begun are dropped and no outcome is shown
    // any more. True when the line is free now: no job ran, or the running read ended after its
    // current transaction. False when a write sequence that has begun to change the device runs
    // on: lineFreed() follows when it has ended. With force, that one too ends after its current
    // transaction, and the result is true.
    bool close(bool force);
    // The program is asked to close, and the window's thread does not wait on the line: actions
    // that have not begun are dropped and none is taken any more. A running read is asked to end
    // after its current transaction and shows nothing more; with force, so is a write sequence that
    // has begun. True then (the thread is joined by close() or the session's end). Without force, a
    // write sequence that has begun runs on: false, its updates and outcome are still shown, and
    // lineFreed() follows once they have been.
    bool requestClose(bool force);
    bool closing() const { return m_closing; }
    // A write sequence that has begun to change the device runs.
    bool finishingWrite() const { return m_line.committedJobRunning(); }

signals:
    // owner's action began waiting or running (true), or its outcome has been shown (false).
    void busyChanged(QObject* owner, bool busy);
    // The line became free: no action runs or waits.
    void becameIdle();
    // After close() returned false: the write sequence has ended.
    void lineFreed();
    // The limit of the set-point was read again for the current speed-control mode: the range
    // is to follow shared().speedLimit().
    void speedLimitRefreshed();
    // A load wrote the driver's configuration from outside the windows: what they show of it is no
    // longer current, and a "配置" must not send it back before it was read again.
    void configurationReplaced();

private:
    struct Pending {
        QPointer<QObject> owner;
        Action action;
        bool stopRequested = false;  // its window asked it to stop before it began
    };

    void dropWaitingActions();
    void startNext();
    void startJob(QObject* owner, LineJob job, bool background, bool stopRequested = false);
    // From the line thread: hands a step to the window's thread, behind every step before it.
    void post(std::function<void()> step);
    void deliver(std::function<void()> step);
    void drain();
    void finishAction();
    void setOwnerBusy(QObject* owner, bool busy);

    CModbusMaster m_master;
    std::atomic<int> m_slaveAddress{0};
    CanopenObjects m_canopen;
    SharedGroups m_shared;  // the window's thread only

    // The window's thread only.
    std::deque<Pending> m_actions;
    bool m_active = false;  // an action's job runs, or its outcome is being shown
    bool m_activeIsBackground = false;
    QPointer<QObject> m_activeOwner;
    bool m_activeStopRequested = false;  // the active action was asked to stop
    std::uint64_t m_activeJob = 0;       // its job's number on the line thread, 0 before it is posted
    std::deque<std::function<void()>> m_steps;  // updates and outcomes not yet shown
    bool m_showing = false;                      // a step is being shown (maybe inside a message box)
    bool m_closing = false;  // no action is taken any more
    bool m_silent = false;   // no update or outcome is shown any more

    driver::LineThread m_line;  // last: stopped and joined before everything above goes
};

}  // namespace ui
