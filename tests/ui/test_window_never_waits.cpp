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
// The window whose action it is.
using Owner = std::function<QObject*(CDemoDlg&)>;

// The name is converted to Latin-1 once and captured, and each call clicks that main-window
// button.
Trigger press(const QString& name) {
    return [name = name.toLatin1()](MainWindowFixture& fixture) { fixture.button(name.constData())->click(); };
}

// A "配置" is usable once a read has succeeded: the reads run while the driver still answers.
Trigger pressAfterReads(const QString& name, const QStringList& reads) {
    // The reads run while the driver still answers, so the configure button becomes usable. The
    // driver is then silenced, and messages are cleared so only the configure's outcome is
    // checked.
    return [pressName = press(name), reads](MainWindowFixture& fixture) {
        fixture.sim().setSilent(false);
        for (const QString& read : reads) fixture.click(read.toLatin1().constData());
        fixture.sim().setSilent(true);
        fixture.messages().clear();
        pressName(fixture);
    };
}

Owner mainWindow() {
    // Actions of the main window's own buttons are tracked as busy against the dialog itself.
    return [](CDemoDlg& dialog) -> QObject* { return &dialog; };
}

template <typename Page>
Owner page(Page CDemoDlg::*member) {
    // The pointer to member selects the page object inside the dialog; the session's busy state is
    // then checked against that page.
    return [member](CDemoDlg& dialog) -> QObject* { return &(dialog.*member); };
}

}  // namespace

// Registering these types lets std::function values be passed as QTest data columns.
Q_DECLARE_METATYPE(Trigger)
Q_DECLARE_METATYPE(Owner)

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
    // The port is opened while the driver still answers; only then is the driver silenced.
    QVERIFY(m_fixture->openPort());
    // Every job now fails after 300 ms instead of the usual timeout.
    m_fixture->dialog().m_session.master().setTimeout(kTestTimeoutMs);
    m_fixture->sim().setSilent(true);
    // Clears what opening the port reported, so the only message left is the action's own.
    m_fixture->messages().clear();
}

void WindowNeverWaitsTest::cleanup() { m_fixture.reset(); }

void WindowNeverWaitsTest::actionWaitsOnTheLineWhileTheWindowServesEvents_data() {
    QTest::addColumn<Trigger>("trigger");
    QTest::addColumn<Owner>("owner");
    QTest::addColumn<QStringList>("lineButtons");  // disabled while the action runs, enabled after it
    // Any main-window action disables all of these buttons together, including the port button.
    const QStringList mainButtons{"runButton", "stopButton", "lockButton", "releaseButton", "readInfoButton",
                                  "oemInfoButton", "openPortButton"};
    QTest::newRow("操作") << press("runButton") << mainWindow() << mainButtons;
    QTest::newRow("停止") << press("stopButton") << mainWindow() << mainButtons;
    QTest::newRow("自锁") << press("lockButton") << mainWindow() << mainButtons;
    QTest::newRow("释放") << press("releaseButton") << mainWindow() << mainButtons;
    QTest::newRow("读取信息") << press("readInfoButton") << mainWindow() << mainButtons;
    QTest::newRow("OEM信息") << press("oemInfoButton") << mainWindow() << mainButtons;

    const Owner system = page(&CDemoDlg::m_sysParamPage);
    QTest::newRow("系统参数 读取") << press("sysReadButton") << system << QStringList{"sysReadButton"};
    QTest::newRow("系统参数 配置") << pressAfterReads("sysConfigureButton", {"sysReadButton"}) << system
                               << QStringList{"sysReadButton", "sysConfigureButton"};
    const Owner signal = page(&CDemoDlg::m_signalPage);
    QTest::newRow("信号参数 读取") << press("signalReadButton") << signal << QStringList{"signalReadButton"};
    QTest::newRow("信号参数 配置") << pressAfterReads("signalConfigureButton", {"signalReadButton"}) << signal
                               << QStringList{"signalReadButton", "signalConfigureButton"};
    const Owner motion = page(&CDemoDlg::m_motionPage);
    const QStringList motionReads{"readPidButton", "readPresetButton", "readMotionButton"};
    const QStringList motionButtons = motionReads + QStringList{"configurePidButton", "configurePresetButton",
                                                                "configureMotionButton"};
    // A motion read disables only the three read buttons. A motion configure, started after all
    // three reads, disables all six buttons.
    for (const QString& read : motionReads)
        QTest::newRow(qPrintable("运动参数 " + read)) << press(read) << motion << motionReads;
    for (const char* configure : {"configurePidButton", "configurePresetButton", "configureMotionButton"})
        QTest::newRow(qPrintable(QStringLiteral("运动参数 ") + configure))
            << pressAfterReads(configure, motionReads) << motion << motionButtons;
    const Owner safety = page(&CDemoDlg::m_safetyPage);
    QTest::newRow("安全保护 读取") << press("safetyReadButton") << safety << QStringList{"safetyReadButton"};
    QTest::newRow("安全保护 配置") << pressAfterReads("safetyConfigureButton", {"safetyReadButton"}) << safety
                               << QStringList{"safetyReadButton", "safetyConfigureButton"};
    const Owner gpio = page(&CDemoDlg::m_gpioPage);
    const QStringList gpioButtons{"gpioReadButton", "gpioWriteButton"};
    QTest::newRow("GPIO调试 读取") << press("gpioReadButton") << gpio << gpioButtons;
    QTest::newRow("GPIO调试 写入") << press("gpioWriteButton") << gpio << gpioButtons;
    const Owner comm = page(&CDemoDlg::m_commPage);
    QTest::newRow("通讯参数 读取") << press("readCommButton") << comm << QStringList{"readCommButton"};
    QTest::newRow("通讯参数 配置") << pressAfterReads("configureCommButton", {"readCommButton"}) << comm
                               << QStringList{"readCommButton", "configureCommButton"};
}

void WindowNeverWaitsTest::actionWaitsOnTheLineWhileTheWindowServesEvents() {
    QFETCH(Trigger, trigger);
    QFETCH(Owner, owner);
    QFETCH(QStringList, lineButtons);
    CDemoDlg& dialog = m_fixture->dialog();
    // This is the object the session marks as busy for this row's action.
    QObject* window = owner(dialog);

    int served = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, [&] { ++served; });
    // A 5 ms timer counts how many times the event loop runs while the job waits.
    ticker.start(5);

    trigger(*m_fixture);
    // Resets the count, so ticks served during the trigger, such as the reads in pressAfterReads,
    // are not counted.
    served = 0;
    // trigger has returned, yet the job is still waiting on the line.
    QVERIFY(dialog.m_session.busy(window));
    for (const QString& name : lineButtons)
        QVERIFY2(!m_fixture->button(name.toLatin1().constData())->isEnabled(), qPrintable(name));
    QVERIFY(m_fixture->messages().texts().isEmpty());
    // Events are served while the job still waits for its answer.
    QVERIFY(QTest::qWaitFor([&] { return served >= 5; }, 5000));
    QVERIFY(dialog.m_session.busy(window));

    // Waits for the job to time out, then checks that exactly one timeout message was shown.
    m_fixture->settle();
    QCOMPARE(m_fixture->messages().texts(), QStringList{QStringLiteral("通讯超时")});
    // readInfoButton is checked for every row, including rows whose action belongs to a page.
    QVERIFY(m_fixture->button("readInfoButton")->isEnabled());
    for (const QString& name : lineButtons)
        QVERIFY2(m_fixture->button(name.toLatin1().constData())->isEnabled(), qPrintable(name));
}

void WindowNeverWaitsTest::statusPollWaitsOnTheLineWhileTheWindowServesEvents() {
    CDemoDlg& dialog = m_fixture->dialog();
    int served = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, [&] { ++served; });
    ticker.start(5);
    // The ticker is started before polling, so ticks served during the first poll are counted.
    m_fixture->startPolling();
    // The first poll is under way: the line is taken, but no window is busy.
    QVERIFY(QTest::qWaitFor([&] { return !dialog.m_session.idle(); }, 5000));
    // Polling takes the line but marks no window busy, so the main window's buttons stay usable.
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
