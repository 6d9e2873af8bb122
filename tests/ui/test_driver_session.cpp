// The driver session on its own: actions validated one after the other in the order they were
// asked for, jobs on the line thread, updates and outcomes shown in order and held behind an open
// message box, the busy state of a window, the status poll's place, and closing. The jobs here do
// no transactions; they wait on gates the test opens.
#include "support/gate.h"
#include "support/ui_test_main.h"
#include "ui/session/driver_session.h"

#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <QtTest>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using ui::DriverSession;
using ui::LineAccess;
using ui::LineJob;

using testsupport::Gate;

// What happened, in order, on the window's thread.
struct Journal {
    std::vector<std::string> entries;
    void add(std::string entry) { entries.push_back(std::move(entry)); }
};

bool waitForIdle(DriverSession& session) {
    return QTest::qWaitFor([&] { return session.idle(); }, 5000);
}

// An action that notes its validation and its outcome; its job waits at gate (when given).
DriverSession::Action noted(Journal& journal, const std::string& name, Gate* gate = nullptr) {
    return [&journal, name, gate]() -> std::optional<LineJob> {
        journal.add(name + " validated");
        return LineJob{[gate](LineAccess&) {
                           if (gate) gate->wait();
                       },
                       [&journal, name] { journal.add(name + " shown"); }};
    };
}

}  // namespace

class TestDriverSession : public QObject {
    Q_OBJECT

private slots:
    void actionsAreValidatedWhenTheOnesBeforeThemHaveBeenShown();
    void aRefusedActionLetsTheNextOneStart();
    void aJobsResultReachesItsOutcome();
    void updatesAndTheOutcomeComeInOrderAndWaitBehindAnOpenMessageBox();
    void theWindowServesEventsWhileAJobWaits();
    void aWindowIsBusyFromItsRequestToItsOutcome();
    void thePollRunsOnlyOnAFreeLineAndMakesNoWindowBusy();
    void aStopRequestReachesOnlyTheOwnersRunningJob();
    void aStopRequestReachesTheOwnersWaitingActionAndNoLaterOne();
    void closingDropsWaitingActionsAndShowsNoOutcome();
    void closingWaitsForAWriteThatHasBegun();
    void aForcedCloseEndsAWriteThatHasBegun();
    void anOutcomeIsNotShownToAWindowThatIsGone();
    void aCloseRequestEndsAReadWithoutWaitingForIt();
    void aCloseRequestLetsAWriteThatHasBegunEndAndShowIt();
    void aForcedCloseRequestDoesNotWaitForAWriteThatHasBegun();
    void theSdoSlotIsTakenWhileAnActionOfItsWindowsRunsOrWaits();
};

void TestDriverSession::actionsAreValidatedWhenTheOnesBeforeThemHaveBeenShown() {
    DriverSession session;
    QWidget owner;
    Journal journal;
    Gate gate;
    session.request(&owner, noted(journal, "A", &gate));
    session.request(&owner, noted(journal, "B"));
    QTest::qWait(20);
    QCOMPARE(journal.entries, (std::vector<std::string>{"A validated"}));
    gate.open();
    QVERIFY(waitForIdle(session));
    QCOMPARE(journal.entries, (std::vector<std::string>{"A validated", "A shown", "B validated", "B shown"}));
}

void TestDriverSession::aRefusedActionLetsTheNextOneStart() {
    DriverSession session;
    QWidget owner;
    Journal journal;
    session.request(&owner, [&journal]() -> std::optional<LineJob> {
        journal.add("refused");
        return std::nullopt;
    });
    session.request(&owner, noted(journal, "B"));
    QVERIFY(waitForIdle(session));
    QCOMPARE(journal.entries, (std::vector<std::string>{"refused", "B validated", "B shown"}));
    QVERIFY(!session.busy(&owner));
}

void TestDriverSession::aJobsResultReachesItsOutcome() {
    DriverSession session;
    QWidget owner;
    std::atomic<bool> ranOnWindowThread{true};
    Qt::HANDLE windowThread = QThread::currentThreadId();
    std::string shown;
    session.setSlaveAddress(5);
    session.run(&owner, ui::lineJob<std::string>(
                            [&](LineAccess& line) {
                                ranOnWindowThread = QThread::currentThreadId() == windowThread;
                                return "address " + std::to_string(line.address());
                            },
                            [&](std::string result) { shown = result; }));
    QVERIFY(waitForIdle(session));
    QVERIFY(!ranOnWindowThread.load());
    QCOMPARE(shown, std::string("address 5"));
}

// A failure's message box runs the event loop inside it: what the job posted after the failure
// waits until the box is closed.
void TestDriverSession::updatesAndTheOutcomeComeInOrderAndWaitBehindAnOpenMessageBox() {
    DriverSession session;
    QWidget owner;
    Journal journal;
    std::atomic<bool> allPosted{false};
    session.run(&owner, LineJob{[&](LineAccess& line) {
                                    line.post([&] {
                                        journal.add("failure box opens");
                                        QEventLoop box;
                                        // The box stays open until the job has posted everything
                                        // and the event loop had the chance to deliver it.
                                        QTimer poll;
                                        QObject::connect(&poll, &QTimer::timeout, [&] {
                                            if (allPosted.load()) QTimer::singleShot(20, &box, &QEventLoop::quit);
                                        });
                                        poll.start(1);
                                        box.exec();
                                        journal.add("failure box closed");
                                    });
                                    line.post([&] { journal.add("row update"); });
                                    line.post([&] { journal.add("button enabled"); });
                                    allPosted = true;
                                },
                                [&] { journal.add("outcome"); }});
    QVERIFY(waitForIdle(session));
    QCOMPARE(journal.entries, (std::vector<std::string>{"failure box opens", "failure box closed", "row update",
                                                        "button enabled", "outcome"}));
}

void TestDriverSession::theWindowServesEventsWhileAJobWaits() {
    DriverSession session;
    QWidget owner;
    Gate gate;
    bool shown = false;
    session.run(&owner, LineJob{[&](LineAccess&) { gate.wait(); }, [&] { shown = true; }});
    // Only the window's thread can open the gate: the job ends only if events are served.
    QTimer::singleShot(10, [&] { gate.open(); });
    QVERIFY(waitForIdle(session));
    QVERIFY(shown);
}

void TestDriverSession::aWindowIsBusyFromItsRequestToItsOutcome() {
    DriverSession session;
    QWidget owner;
    QWidget other;
    std::vector<bool> changes;
    connect(&session, &DriverSession::busyChanged, this, [&](QObject* window, bool busy) {
        if (window == &owner) changes.push_back(busy);
    });
    Gate gate;
    bool busyInOutcome = false;
    session.run(&owner, LineJob{[&](LineAccess&) { gate.wait(); }, [&] { busyInOutcome = session.busy(&owner); }});
    QVERIFY(session.busy(&owner));
    QVERIFY(!session.busy(&other));
    QCOMPARE(owner.cursor().shape(), Qt::BusyCursor);
    gate.open();
    QVERIFY(waitForIdle(session));
    QVERIFY(busyInOutcome);
    QVERIFY(!session.busy(&owner));
    QCOMPARE(owner.cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(changes, (std::vector<bool>{true, false}));
}

void TestDriverSession::thePollRunsOnlyOnAFreeLineAndMakesNoWindowBusy() {
    DriverSession session;
    QWidget owner;
    Gate gate;
    int polls = 0;
    int busySignals = 0;
    connect(&session, &DriverSession::busyChanged, this, [&] { ++busySignals; });
    session.run(&owner, LineJob{[&](LineAccess&) { gate.wait(); }, {}});
    QVERIFY(!session.runIfFree(LineJob{{}, [&] { ++polls; }}));
    gate.open();
    QVERIFY(waitForIdle(session));
    busySignals = 0;
    QVERIFY(session.runIfFree(LineJob{{}, [&] { ++polls; }}));
    QVERIFY(!session.idle());
    QVERIFY2(!session.runIfFree(LineJob{{}, [&] { ++polls; }}), "one poll at a time");
    QVERIFY(waitForIdle(session));
    QCOMPARE(polls, 1);
    QCOMPARE(busySignals, 0);
}

void TestDriverSession::aStopRequestReachesOnlyTheOwnersRunningJob() {
    DriverSession session;
    QWidget owner;
    QWidget other;
    Gate gate;
    std::atomic<bool> sawStop{false};
    std::atomic<bool> begun{false};
    session.run(&owner, LineJob{[&](LineAccess& line) {
                                    begun = true;
                                    gate.wait();
                                    sawStop = line.stopRequested();
                                },
                                {}});
    QVERIFY(QTest::qWaitFor([&] { return begun.load(); }, 5000));
    QVERIFY(session.requestStop(&other));
    gate.open();
    QVERIFY(waitForIdle(session));
    QVERIFY(!sawStop.load());

    Gate second;
    begun = false;
    session.run(&owner, LineJob{[&](LineAccess& line) {
                                    begun = true;
                                    second.wait();
                                    sawStop = line.stopRequested();
                                },
                                {}});
    QVERIFY(QTest::qWaitFor([&] { return begun.load(); }, 5000));
    QVERIFY(session.requestStop(&owner));
    second.open();
    QVERIFY(waitForIdle(session));
    QVERIFY(sawStop.load());
}

// A stop clicked while the window's action waits behind another window's job: that action begins
// already asked to stop (a write sequence cannot commit), the other window's job is not touched,
// and an action the window asks for after the stop runs as usual.
void TestDriverSession::aStopRequestReachesTheOwnersWaitingActionAndNoLaterOne() {
    DriverSession session;
    QWidget owner;
    QWidget other;
    Gate gate;
    std::atomic<bool> begun{false};
    std::atomic<bool> otherSawStop{true};
    std::atomic<bool> waitingSawStop{false};
    std::atomic<bool> waitingCommitted{true};
    std::atomic<bool> laterSawStop{true};
    session.run(&other, LineJob{[&](LineAccess& line) {
                                    begun = true;
                                    gate.wait();
                                    otherSawStop = line.stopRequested();
                                },
                                {}});
    session.run(&owner, LineJob{[&](LineAccess& line) {
                                    waitingSawStop = line.stopRequested();
                                    waitingCommitted = line.control().commit();
                                },
                                {}});
    QVERIFY(QTest::qWaitFor([&] { return begun.load(); }, 5000));
    QVERIFY(session.requestStop(&owner));
    session.run(&owner, LineJob{[&](LineAccess& line) { laterSawStop = line.stopRequested(); }, {}});
    gate.open();
    QVERIFY(waitForIdle(session));
    QVERIFY2(!otherSawStop.load(), "the stop is for the asking window's actions only");
    QVERIFY2(waitingSawStop.load(), "the waiting action begins asked to stop");
    QVERIFY2(!waitingCommitted.load(), "a write asked to stop before it began cannot commit");
    QVERIFY2(!laterSawStop.load(), "an action asked for after the stop is not reached");
}

// A read that goes on until it is asked to stop, as a read ends after its current transaction.
void TestDriverSession::closingDropsWaitingActionsAndShowsNoOutcome() {
    DriverSession session;
    QWidget owner;
    Journal journal;
    std::atomic<bool> begun{false};
    session.run(&owner, LineJob{[&](LineAccess& line) {
                                    begun = true;
                                    while (!line.stopRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                },
                                [&] { journal.add("read shown"); }});
    session.request(&owner, noted(journal, "waiting"));
    QVERIFY(QTest::qWaitFor([&] { return begun.load(); }, 5000));
    QVERIFY(session.close(false));
    QCoreApplication::processEvents();
    QVERIFY(journal.entries.empty());
    QVERIFY(!session.busy(&owner));
}

void TestDriverSession::closingWaitsForAWriteThatHasBegun() {
    DriverSession session;
    QWidget owner;
    Gate gate;
    std::atomic<bool> committed{false};
    std::atomic<bool> sawStop{true};
    bool shown = false;
    session.run(&owner, LineJob{[&](LineAccess& line) {
                                    line.control().commit();
                                    committed = true;
                                    gate.wait();
                                    sawStop = line.stopRequested();
                                },
                                [&] { shown = true; }});
    QVERIFY(QTest::qWaitFor([&] { return committed.load(); }, 5000));
    QVERIFY(session.finishingWrite());
    QSignalSpy freed(&session, &DriverSession::lineFreed);
    QVERIFY(!session.close(false));
    gate.open();
    QVERIFY(freed.wait(5000));
    QVERIFY(!sawStop.load());
    QVERIFY(!shown);
    QVERIFY(session.close(false));
}

void TestDriverSession::aForcedCloseEndsAWriteThatHasBegun() {
    DriverSession session;
    QWidget owner;
    std::atomic<bool> committed{false};
    session.run(&owner, LineJob{[&](LineAccess& line) {
                                    line.control().commit();
                                    committed = true;
                                    while (!line.control().shouldEnd())
                                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                },
                                {}});
    QVERIFY(QTest::qWaitFor([&] { return committed.load(); }, 5000));
    QVERIFY(!session.close(false));
    QVERIFY(session.close(true));
    QVERIFY(!session.finishingWrite());
}

void TestDriverSession::anOutcomeIsNotShownToAWindowThatIsGone() {
    DriverSession session;
    auto owner = std::make_unique<QWidget>();
    Gate gate;
    bool shown = false;
    bool updated = false;
    session.run(owner.get(), LineJob{[&](LineAccess& line) {
                                         gate.wait();
                                         line.post([&] { updated = true; });
                                     },
                                     [&] { shown = true; }});
    owner.reset();
    gate.open();
    QVERIFY(waitForIdle(session));
    QVERIFY(!shown);
    QVERIFY(!updated);
}

// The window closes at once: the read is asked to stop (it ends after its current transaction,
// later), nothing it reports is shown, and no action is taken any more.
void TestDriverSession::aCloseRequestEndsAReadWithoutWaitingForIt() {
    DriverSession session;
    QWidget owner;
    Journal journal;
    Gate gate;
    std::atomic<bool> begun{false};
    std::atomic<bool> sawStop{false};
    session.run(&owner, LineJob{[&](LineAccess& line) {
                                    begun = true;
                                    gate.wait();
                                    sawStop = line.stopRequested();
                                    line.post([&] { journal.add("read updated"); });
                                },
                                [&] { journal.add("read shown"); }});
    session.request(&owner, noted(journal, "waiting"));
    QVERIFY(QTest::qWaitFor([&] { return begun.load(); }, 5000));
    QVERIFY(session.requestClose(false));  // returns while the job still waits at its gate
    session.request(&owner, noted(journal, "after"));
    gate.open();
    QVERIFY(waitForIdle(session));
    QVERIFY(sawStop.load());
    QVERIFY(journal.entries.empty());
}

// A write sequence that has begun runs to its end; its updates and outcome are shown, then the
// line is free. Nothing waiting runs, and nothing asked for afterwards.
void TestDriverSession::aCloseRequestLetsAWriteThatHasBegunEndAndShowIt() {
    DriverSession session;
    QWidget owner;
    Journal journal;
    Gate gate;
    std::atomic<bool> committed{false};
    std::atomic<bool> sawStop{true};
    session.run(&owner, LineJob{[&](LineAccess& line) {
                                    line.control().commit();
                                    committed = true;
                                    gate.wait();
                                    sawStop = line.stopRequested();
                                    line.post([&] { journal.add("write updated"); });
                                },
                                [&] { journal.add("write shown"); }});
    session.request(&owner, noted(journal, "waiting"));
    QVERIFY(QTest::qWaitFor([&] { return committed.load(); }, 5000));
    QCOMPARE(session.runningOwner(), &owner);
    QSignalSpy freed(&session, &DriverSession::lineFreed);
    QVERIFY(!session.requestClose(false));
    session.request(&owner, noted(journal, "after"));
    gate.open();
    QVERIFY(freed.wait(5000));
    QVERIFY(!sawStop.load());
    QCOMPARE(journal.entries, (std::vector<std::string>{"write updated", "write shown"}));
    QVERIFY(session.idle());
}

// Asked a second time, the program does not wait: the write ends after its current transaction,
// shows nothing, and the caller is not held until then.
void TestDriverSession::aForcedCloseRequestDoesNotWaitForAWriteThatHasBegun() {
    DriverSession session;
    QWidget owner;
    Gate gate;
    std::atomic<bool> committed{false};
    std::atomic<bool> sawEnd{false};
    bool shown = false;
    session.run(&owner, LineJob{[&](LineAccess& line) {
                                    line.control().commit();
                                    committed = true;
                                    gate.wait();
                                    sawEnd = line.control().shouldEnd();
                                },
                                [&] { shown = true; }});
    QVERIFY(QTest::qWaitFor([&] { return committed.load(); }, 5000));
    QVERIFY(!session.requestClose(false));
    QVERIFY(session.requestClose(true));  // returns while the job still waits at its gate
    QVERIFY(session.finishingWrite());
    gate.open();
    QVERIFY(waitForIdle(session));
    QVERIFY(sawEnd.load());
    QVERIFY(!shown);
}

// One SDO job at a time: the slot of the CANopen objects is taken from the first action of a
// tunnel window on and freed when the last one has been shown; a window that does not use the
// tunnel never takes it.
void TestDriverSession::theSdoSlotIsTakenWhileAnActionOfItsWindowsRunsOrWaits() {
    DriverSession session;
    QWidget page;
    QWidget editor;
    QWidget other;
    ui::CanopenObjects& objects = session.canopen();
    objects.addSdoWindow(&page);
    objects.addSdoWindow(&editor);
    QSignalSpy changes(&objects, &ui::CanopenObjects::sdoBusyChanged);
    Gate first;
    Gate second;
    session.run(&page, LineJob{[&](LineAccess&) { first.wait(); }, {}});
    session.run(&editor, LineJob{[&](LineAccess&) { second.wait(); }, {}});
    QVERIFY(objects.sdoBusy());
    first.open();
    QVERIFY(QTest::qWaitFor([&] { return !session.busy(&page); }, 5000));
    QVERIFY2(objects.sdoBusy(), "the editor's action still runs");
    second.open();
    QVERIFY(waitForIdle(session));
    QVERIFY(!objects.sdoBusy());
    QCOMPARE(changes.count(), 2);

    session.run(&other, LineJob{{}, {}});
    QVERIFY(!objects.sdoBusy());
    QVERIFY(waitForIdle(session));
    QCOMPARE(changes.count(), 2);
}

QOVA_UI_TEST_MAIN(TestDriverSession)
#include "test_driver_session.moc"
