// The window never waits on the line: every kind of action, started against a driver that stays
// silent (a pulled cable), returns at once; while its job waits for the answer the window's thread
// serves events, the buttons that use the line wait with it, and the failure is shown once the
// job has ended.
#include "support/main_window_fixture.h"
#include "support/ui_test_main.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>

#include <functional>
#include <memory>

using uitest::MainWindowFixture;

namespace {

// Short enough for the test, long enough that events are served many times during one wait.
constexpr unsigned kTestTimeoutMs = 300;

using Trigger = std::function<void(MainWindowFixture&)>;

Trigger press(const char* name) {
    return [name](MainWindowFixture& fixture) { fixture.button(name)->click(); };
}

}  // namespace

Q_DECLARE_METATYPE(Trigger)

class WindowNeverWaitsTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void actionWaitsOnTheLineWhileTheWindowServesEvents_data();
    void actionWaitsOnTheLineWhileTheWindowServesEvents();
    void statusPollWaitsOnTheLineWhileTheWindowServesEvents();

private:
    std::unique_ptr<MainWindowFixture> m_fixture;
};

void WindowNeverWaitsTest::init() {
    m_fixture = std::make_unique<MainWindowFixture>();
    QVERIFY(m_fixture->simulatorRunning());
    QVERIFY(m_fixture->openPort());
    m_fixture->dialog().m_session.master().setTimeout(kTestTimeoutMs);
    m_fixture->sim().setSilent(true);
    m_fixture->messages().clear();
}

void WindowNeverWaitsTest::cleanup() { m_fixture.reset(); }

void WindowNeverWaitsTest::actionWaitsOnTheLineWhileTheWindowServesEvents_data() {
    QTest::addColumn<Trigger>("trigger");
    QTest::addColumn<QStringList>("lineButtons");  // disabled while the action runs
    const QStringList mainButtons{"runButton", "stopButton", "lockButton", "releaseButton", "readInfoButton",
                                  "oemInfoButton", "openPortButton"};
    QTest::newRow("操作") << press("runButton") << mainButtons;
    QTest::newRow("停止") << press("stopButton") << mainButtons;
    QTest::newRow("自锁") << press("lockButton") << mainButtons;
    QTest::newRow("释放") << press("releaseButton") << mainButtons;
    QTest::newRow("读取信息") << press("readInfoButton") << mainButtons;
    QTest::newRow("OEM信息") << press("oemInfoButton") << mainButtons;
}

void WindowNeverWaitsTest::actionWaitsOnTheLineWhileTheWindowServesEvents() {
    QFETCH(Trigger, trigger);
    QFETCH(QStringList, lineButtons);
    CDemoDlg& dialog = m_fixture->dialog();

    int served = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, [&] { ++served; });
    ticker.start(5);

    trigger(*m_fixture);
    QVERIFY(dialog.m_session.busy(&dialog));
    for (const QString& name : lineButtons)
        QVERIFY2(!m_fixture->button(name.toLatin1().constData())->isEnabled(), qPrintable(name));
    QVERIFY(m_fixture->messages().texts().isEmpty());
    // Events are served while the job still waits for its answer.
    QVERIFY(QTest::qWaitFor([&] { return served >= 5; }, 5000));
    QVERIFY(dialog.m_session.busy(&dialog));

    m_fixture->settle();
    QCOMPARE(m_fixture->messages().texts(), QStringList{QStringLiteral("通讯超时")});
    QVERIFY(m_fixture->button("readInfoButton")->isEnabled());
}

void WindowNeverWaitsTest::statusPollWaitsOnTheLineWhileTheWindowServesEvents() {
    CDemoDlg& dialog = m_fixture->dialog();
    int served = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, [&] { ++served; });
    ticker.start(5);
    m_fixture->startPolling();
    // The first poll is under way: the line is taken, but no window is busy.
    QVERIFY(QTest::qWaitFor([&] { return !dialog.m_session.idle(); }, 5000));
    QVERIFY(!dialog.m_session.busy(&dialog));
    QVERIFY(m_fixture->button("readInfoButton")->isEnabled());
    QVERIFY(QTest::qWaitFor([&] { return served >= 5; }, 5000));
    QVERIFY(!dialog.m_session.idle());
    // Its failure reaches the status fields, never a message box.
    QVERIFY(QTest::qWaitFor([&] { return m_fixture->label("outputPwmValue")->text() == QStringLiteral("通讯超时"); },
                            5000));
    QVERIFY(m_fixture->messages().texts().isEmpty());
}

QOVA_UI_TEST_MAIN(WindowNeverWaitsTest)
#include "test_window_never_waits.moc"
