// Closing the program while SDO work runs: a PDO configuration that has begun to change the device
// runs to its end first, with a note saying so, unless the person asks a second time; reads end
// after their current transfer and do not hold the window. A gate on the line stops the worker at
// the point each test needs.
#include "canopen_fixture.h"
#include "support/line_gate.h"
#include "support/ui_test_main.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>

#include <functional>
#include <memory>

using uitest::CanopenFixture;
using uitest::LineGate;

namespace {

enum class Closing { ExitMenu, CloseBox, Escape };

void requestClose(CDemoDlg& dialog, Closing way) {
    switch (way) {
    case Closing::ExitMenu:
        dialog.findChild<QAction*>(QStringLiteral("exitAction"))->trigger();
        QCoreApplication::processEvents();  // the menu posts its close request
        break;
    case Closing::CloseBox: dialog.close(); break;
    case Closing::Escape: QTest::keyClick(&dialog, Qt::Key_Escape); break;
    }
}

const QString kConfigured = QStringLiteral("配置成功");

// A write sequence of one of the windows, held by a gate after its first write.
struct WriteSequence {
    std::function<void(CanopenFixture&)> start;  // prepares the window and presses its button
    uitest::RequestMatch firstWrite;
    QString note;
    QStringList messages;  // its outcome, shown before the window closes
    std::function<bool(CanopenFixture&)> written;  // the device holds what it wrote
};

bool isRegisterWrite(const std::vector<std::uint8_t>& request) { return request.size() > 1 && request[1] == 0x06; }

}  // namespace

Q_DECLARE_METATYPE(Closing)
Q_DECLARE_METATYPE(WriteSequence)

class ClosingTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void aConfigurationThatHasWrittenEndsBeforeTheWindow_data();
    void aConfigurationThatHasWrittenEndsBeforeTheWindow();
    void aSecondRequestClosesAtOnce_data();
    void aSecondRequestClosesAtOnce();
    void readsDoNotHoldTheWindow_data();
    void readsDoNotHoldTheWindow();
    void everyWriteThatHasBegunEndsBeforeTheWindow_data();
    void everyWriteThatHasBegunEndsBeforeTheWindow();

private:
    CDemoDlg& dialog() { return m_canopen->fixture().dialog(); }
    QDialog* finishingNote() { return dialog().findChild<QDialog*>(QStringLiteral("finishingNote")); }
    // RPDO1 opened from the loaded list, with mapping entry 1 ticked and a count of 1.
    bool openConfiguredRow();

    std::unique_ptr<CanopenFixture> m_canopen;
};

void ClosingTest::init() {
    m_canopen = std::make_unique<CanopenFixture>();
    QVERIFY(m_canopen->start());
    QVERIFY(m_canopen->loadList());
    m_canopen->clearMessages();
}

void ClosingTest::cleanup() { m_canopen.reset(); }

bool ClosingTest::openConfiguredRow() {
    if (!m_canopen->openPdo(0)) return false;
    m_canopen->pdoEditor().findChild<QCheckBox*>(QStringLiteral("mappingEnabled1Check"))->click();
    m_canopen->pdoEdit("mappingCountEdit")->setText(QStringLiteral("1"));
    m_canopen->sim().clearReceivedFrames();
    return true;
}

void ClosingTest::aConfigurationThatHasWrittenEndsBeforeTheWindow_data() {
    QTest::addColumn<Closing>("way");
    QTest::newRow("退出") << Closing::ExitMenu;
    QTest::newRow("close box") << Closing::CloseBox;
    QTest::newRow("Esc") << Closing::Escape;
}

// Held after its first download, the configuration has begun to change RPDO1: the window stays
// open with the note until the configuration has written the mapping count, then closes.
void ClosingTest::aConfigurationThatHasWrittenEndsBeforeTheWindow() {
    QFETCH(Closing, way);
    QVERIFY(openConfiguredRow());
    LineGate gate(dialog(), uitest::isSdoDownload);
    m_canopen->pdoButton("configureButton")->click();
    QVERIFY(gate.waitHeld(uitest::kJobTimeoutMs));

    requestClose(dialog(), way);
    QVERIFY2(dialog().isVisible(), "the window waits for the configuration");
    QDialog* note = finishingNote();
    QVERIFY(note != nullptr);
    QVERIFY(note->isVisible());
    QCOMPARE(note->findChild<QLabel*>(QStringLiteral("finishingText"))->text(), QStringLiteral("正在完成PDO配置…"));

    gate.release();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog().isVisible(), uitest::kJobTimeoutMs);
    QVERIFY(!note->isVisible());
    QCOMPARE(m_canopen->messages(), QStringList{kConfigured});
    QCOMPARE(m_canopen->object(0x1600, 1), 0x60400010u);
    QCOMPARE(m_canopen->object(0x1600, 0), 1u);
}

void ClosingTest::aSecondRequestClosesAtOnce_data() {
    QTest::addColumn<bool>("onTheNote");
    QTest::newRow("the note's Esc") << true;
    QTest::newRow("the window closed again") << false;
}

// Asked twice, the program does not wait: the configuration ends after its current transfer and
// sends nothing more.
void ClosingTest::aSecondRequestClosesAtOnce() {
    QFETCH(bool, onTheNote);
    QVERIFY(openConfiguredRow());
    LineGate gate(dialog(), uitest::isSdoDownload);
    m_canopen->pdoButton("configureButton")->click();
    QVERIFY(gate.waitHeld(uitest::kJobTimeoutMs));
    requestClose(dialog(), Closing::ExitMenu);
    QDialog* note = finishingNote();
    QVERIFY(note != nullptr && note->isVisible());

    if (onTheNote)
        QTest::keyClick(note, Qt::Key_Escape);
    else
        requestClose(dialog(), Closing::CloseBox);
    QVERIFY(!dialog().isVisible());
    QVERIFY(!note->isVisible());
    const std::size_t sent = m_canopen->sdoRequests().size();
    gate.release();
    m_canopen->fixture().destroyDialog();
    QCOMPARE(m_canopen->sdoRequests().size(), sent);
    QVERIFY(m_canopen->messages().isEmpty());
}

void ClosingTest::readsDoNotHoldTheWindow_data() {
    QTest::addColumn<int>("work");
    QTest::newRow("list load") << 0;
    QTest::newRow("PDO load") << 1;
    QTest::newRow("configuration before its first download") << 2;
}

// A read, and a configuration that has not written yet, end after their current transfer: the
// window closes at once, without the note, and nothing is written afterwards.
void ClosingTest::readsDoNotHoldTheWindow() {
    QFETCH(int, work);
    if (work == 2) QVERIFY(openConfiguredRow());
    LineGate gate(dialog(), uitest::isSdoUpload);
    switch (work) {
    case 0: m_canopen->pageButton("loadListButton")->click(); break;
    case 1: m_canopen->doubleClickRow(4); break;
    default: m_canopen->pdoButton("configureButton")->click(); break;
    }
    QVERIFY(gate.waitHeld(uitest::kJobTimeoutMs));
    requestClose(dialog(), Closing::ExitMenu);
    QVERIFY(!dialog().isVisible());
    QVERIFY(finishingNote() == nullptr || !finishingNote()->isVisible());
    gate.release();
    m_canopen->fixture().destroyDialog();
    for (const uitest::SdoRequest& request : m_canopen->sdoRequests())
        QVERIFY2(request.command == 0x40, qPrintable(uitest::describe(request)));
    QVERIFY(m_canopen->messages().isEmpty());
}

namespace {

template <typename T>
T* child(QWidget& window, const char* name) {
    return window.findChild<T*>(QString::fromLatin1(name));
}

void startSyncConfiguration(CanopenFixture& c) {
    c.doubleClickRow(8);
    c.syncEdit("windowLengthEdit")->setText(QStringLiteral("2"));
    c.syncButton("configureButton")->click();
}

void startStore(CanopenFixture& c) {
    c.page().markUnsaved();
    c.pageButton("storeButton")->click();
}

void startRegisterWrite(CanopenFixture& c) {
    CDemoDlg& dialog = c.fixture().dialog();
    child<QAction>(dialog, "registerToolAction")->trigger();
    child<QLineEdit>(dialog.m_registerDlg, "writeAddressEdit")->setText(QStringLiteral("0100"));
    child<QLineEdit>(dialog.m_registerDlg, "writeValueEdit")->setText(QStringLiteral("1234"));
    child<QAbstractButton>(dialog.m_registerDlg, "writeButton")->click();
}

void startObjectDownload(CanopenFixture& c) {
    CDemoDlg& dialog = c.fixture().dialog();
    child<QAction>(dialog, "objDictToolAction")->trigger();
    child<QComboBox>(dialog.m_objDictDlg, "commandCombo")->setCurrentIndex(2);
    child<QLineEdit>(dialog.m_objDictDlg, "indexEdit")->setText(QStringLiteral("1400"));
    child<QLineEdit>(dialog.m_objDictDlg, "subindexEdit")->setText(QStringLiteral("3"));
    child<QLineEdit>(dialog.m_objDictDlg, "dataEdit")->setText(QStringLiteral("0102"));
    child<QAbstractButton>(dialog.m_objDictDlg, "operateButton")->click();
}

}  // namespace

void ClosingTest::everyWriteThatHasBegunEndsBeforeTheWindow_data() {
    QTest::addColumn<WriteSequence>("write");
    QTest::newRow("SYNC 配置") << WriteSequence{
        startSyncConfiguration, uitest::isSdoDownload, QStringLiteral("正在完成SYNC配置…"),
        QStringList{QStringLiteral("操作成功")}, [](CanopenFixture& c) { return c.object(0x1007, 0) == 2000u; }};
    QTest::newRow("存储") << WriteSequence{startStore, uitest::isSdoDownload, QStringLiteral("正在完成参数写入…"),
                                          QStringList{QStringLiteral("保存成功")},
                                          [](CanopenFixture& c) { return c.sim().storeCount() == 1u; }};
    QTest::newRow("读写寄存器 写入") << WriteSequence{
        startRegisterWrite, isRegisterWrite, QStringLiteral("正在完成寄存器写入…"), QStringList{},
        [](CanopenFixture& c) { return c.sim().holdingRegister(0x0100) == 0x1234; }};
    QTest::newRow("访问对象字典 写入") << WriteSequence{
        startObjectDownload, uitest::isSdoDownload, QStringLiteral("正在完成对象字典写入…"), QStringList{},
        [](CanopenFixture& c) { return c.object(0x1400, 3) == 0x0102u; }};
}

// The rule of the PDO configuration holds for every write sequence: held after its first write, it
// runs to its end, its outcome shown, while the note says what is finishing; then the window
// closes.
void ClosingTest::everyWriteThatHasBegunEndsBeforeTheWindow() {
    QFETCH(WriteSequence, write);
    LineGate gate(dialog(), write.firstWrite);
    write.start(*m_canopen);
    QVERIFY(gate.waitHeld(uitest::kJobTimeoutMs));

    requestClose(dialog(), Closing::CloseBox);
    QVERIFY2(dialog().isVisible(), "the window waits for the write");
    QDialog* note = finishingNote();
    QVERIFY(note != nullptr && note->isVisible());
    QCOMPARE(note->findChild<QLabel*>(QStringLiteral("finishingText"))->text(), write.note);

    gate.release();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog().isVisible(), uitest::kJobTimeoutMs);
    QVERIFY(!note->isVisible());
    QCOMPARE(m_canopen->messages(), write.messages);
    QVERIFY(write.written(*m_canopen));
}

QOVA_UI_TEST_MAIN(ClosingTest)
#include "test_closing.moc"
