// The CANopen windows and the tool windows never wait on the line: every kind of action of the
// communication page's list, the PDO and SYNC editors, the object dictionary window and the
// register window, started against a driver that stays silent (a pulled cable), returns at once;
// while its job waits for the answer the window's thread serves events, the window shows that it
// is busy, the buttons that use the line wait with it, and the failure is shown once the job has
// ended.
#include "canopen_fixture.h"
#include "support/ui_test_main.h"

#include <QAbstractButton>
#include <QAction>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

using uitest::CanopenFixture;

namespace {

// Short enough for the test, long enough that events are served many times during one wait.
constexpr unsigned kTestTimeoutMs = 300;

const QString kTimeout = QStringLiteral("通讯超时");

using Step = std::function<void(CanopenFixture&)>;
using Buttons = std::function<std::vector<QAbstractButton*>(CanopenFixture&)>;
using Owner = std::function<QWidget*(CanopenFixture&)>;

struct Action {
    Step prepare;   // with the driver still answering
    Step trigger;   // with the driver silent
    Owner owner;    // the window whose action it is
    Buttons lineButtons;  // disabled while it runs
    QStringList messages;  // shown once it has ended
};

Step nothing() {
    return [](CanopenFixture&) {};
}

// The page's "载入" and "存储" and both editors' buttons: one SDO job at a time.
std::vector<QAbstractButton*> sdoButtons(CanopenFixture& c) {
    return {c.pageButton("loadListButton"), c.pageButton("storeButton"), c.pdoButton("loadButton"),
            c.pdoButton("configureButton"), c.syncButton("readButton"), c.syncButton("configureButton")};
}

QAbstractButton* toolButton(QWidget& window, const char* name) {
    return window.findChild<QAbstractButton*>(QString::fromLatin1(name));
}

Step openTool(const char* action) {
    return [action](CanopenFixture& c) { c.fixture().child<QAction>(action)->trigger(); };
}

Step press(std::function<QAbstractButton*(CanopenFixture&)> button) {
    return [button](CanopenFixture& c) { button(c)->click(); };
}

Action listAction(Step prepare, Step trigger, QStringList messages) {
    return {std::move(prepare), std::move(trigger), [](CanopenFixture& c) { return &c.page(); }, sdoButtons,
            std::move(messages)};
}

Action pdoAction(Step trigger, QStringList messages) {
    return {[](CanopenFixture& c) { QVERIFY(c.openPdo(4)); }, std::move(trigger),
            [](CanopenFixture& c) { return &c.pdoEditor(); }, sdoButtons, std::move(messages)};
}

Action syncAction(Step trigger, QStringList messages) {
    return {[](CanopenFixture& c) { c.doubleClickRow(8); }, std::move(trigger),
            [](CanopenFixture& c) { return &c.syncEditor(); }, sdoButtons, std::move(messages)};
}

Action registerAction(const char* button) {
    return {openTool("registerToolAction"), press([button](CanopenFixture& c) {
                return toolButton(c.fixture().dialog().m_registerDlg, button);
            }),
            [](CanopenFixture& c) { return &c.fixture().dialog().m_registerDlg; },
            [](CanopenFixture& c) {
                CRegisterDlg& window = c.fixture().dialog().m_registerDlg;
                return std::vector<QAbstractButton*>{toolButton(window, "writeButton"), toolButton(window, "readButton")};
            },
            {kTimeout}};
}

}  // namespace

Q_DECLARE_METATYPE(Action)

class CanopenNeverWaitsTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void actionWaitsOnTheLineWhileTheWindowServesEvents_data();
    void actionWaitsOnTheLineWhileTheWindowServesEvents();

private:
    std::unique_ptr<CanopenFixture> m_canopen;
};

void CanopenNeverWaitsTest::init() {
    m_canopen = std::make_unique<CanopenFixture>();
    QVERIFY(m_canopen->start());
    QVERIFY(m_canopen->loadList());
    m_canopen->fixture().dialog().m_session.master().setTimeout(kTestTimeoutMs);
    m_canopen->clearMessages();
}

void CanopenNeverWaitsTest::cleanup() { m_canopen.reset(); }

void CanopenNeverWaitsTest::actionWaitsOnTheLineWhileTheWindowServesEvents_data() {
    QTest::addColumn<Action>("action");
    // The load's PDO part stops at its first transfer and says so; the SYNC row's own failure is
    // the same line's and is not said twice.
    QTest::newRow("载入") << listAction(nothing(), press([](CanopenFixture& c) { return c.pageButton("loadListButton"); }),
                                       {kTimeout});
    QTest::newRow("存储") << listAction([](CanopenFixture& c) { c.objects().markUnsaved(); },
                                       press([](CanopenFixture& c) { return c.pageButton("storeButton"); }), {kTimeout});
    QTest::newRow("PDO opened from the list")
        << Action{nothing(), [](CanopenFixture& c) { c.doubleClickRow(5); },
                  [](CanopenFixture& c) { return &c.pdoEditor(); }, sdoButtons, {kTimeout}};
    // The communication part and the mapping each stop at their first transfer.
    QTest::newRow("PDO 重新载入") << pdoAction(press([](CanopenFixture& c) { return c.pdoButton("loadButton"); }),
                                             {kTimeout, kTimeout});
    QTest::newRow("PDO 配置") << pdoAction(press([](CanopenFixture& c) { return c.pdoButton("configureButton"); }),
                                         {kTimeout});
    QTest::newRow("SYNC 读取") << syncAction(press([](CanopenFixture& c) { return c.syncButton("readButton"); }),
                                           {kTimeout});
    QTest::newRow("SYNC 配置") << syncAction(press([](CanopenFixture& c) { return c.syncButton("configureButton"); }),
                                           {kTimeout});
    QTest::newRow("访问对象字典 操作")
        << Action{openTool("objDictToolAction"), press([](CanopenFixture& c) {
                      return toolButton(c.fixture().dialog().m_objDictDlg, "operateButton");
                  }),
                  [](CanopenFixture& c) { return &c.fixture().dialog().m_objDictDlg; },
                  [](CanopenFixture& c) {
                      return std::vector<QAbstractButton*>{toolButton(c.fixture().dialog().m_objDictDlg, "operateButton")};
                  },
                  {kTimeout}};
    QTest::newRow("读写寄存器 写入") << registerAction("writeButton");
    QTest::newRow("读写寄存器 读取") << registerAction("readButton");
}

void CanopenNeverWaitsTest::actionWaitsOnTheLineWhileTheWindowServesEvents() {
    QFETCH(Action, action);
    CDemoDlg& dialog = m_canopen->fixture().dialog();
    action.prepare(*m_canopen);
    QVERIFY(m_canopen->waitIdle());
    m_canopen->clearMessages();
    m_canopen->sim().setSilent(true);

    int served = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, [&] { ++served; });
    ticker.start(5);

    action.trigger(*m_canopen);
    QWidget* owner = action.owner(*m_canopen);
    QVERIFY(dialog.m_session.busy(owner));
    QCOMPARE(owner->cursor().shape(), Qt::BusyCursor);
    for (QAbstractButton* button : action.lineButtons(*m_canopen))
        QVERIFY2(!button->isEnabled(), qPrintable(button->objectName()));
    QVERIFY(m_canopen->messages().isEmpty());
    // Events are served while the job still waits for its answer.
    QVERIFY(QTest::qWaitFor([&] { return served >= 5; }, 5000));
    QVERIFY(dialog.m_session.busy(owner));
    QVERIFY(m_canopen->messages().isEmpty());

    QVERIFY(m_canopen->waitIdle());
    QCOMPARE(m_canopen->messages(), action.messages);
    QVERIFY(!dialog.m_session.busy(owner));
    QCOMPARE(owner->cursor().shape(), Qt::ArrowCursor);
}

QOVA_UI_TEST_MAIN(CanopenNeverWaitsTest)
#include "test_canopen_never_waits.moc"
