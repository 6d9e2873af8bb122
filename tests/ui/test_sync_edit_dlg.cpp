// The SYNC editor: it opens with the values held, reads and writes the three SYNC objects, takes
// milliseconds exactly, refuses what the objects cannot hold, and keeps only what the device
// accepted.
#include "canopen_fixture.h"
#include "support/file_answer.h"
#include "support/ui_test_main.h"
#include "ui/common/file_dialog.h"
#include "ui/main/config_transfer.h"
#include "ui/tools/config_dialogs.h"

#include <QAbstractButton>
#include <QAction>
#include <QPushButton>
#include <QTemporaryDir>
#include <QLineEdit>

#include <memory>

using uitest::CanopenFixture;

namespace {

// The only message a successful configure shows.
const QString kSuccess = QStringLiteral("操作成功");

}  // namespace

// Each test gets its own CANopen fixture, which must start before any test runs.
class SyncEditTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void opensWithTheHeldValuesWithoutTraffic();
    void readShowsTheDevicesValuesInMilliseconds();
    void configureTakesMillisecondsExactly_data();
    void configureTakesMillisecondsExactly();
    void aFailureKeepsOnlyWhatTheDeviceAccepted();
    void withThePortClosedNothingChanges();
    void outOfRangeIsRefusedBeforeTraffic_data();
    void outOfRangeIsRefusedBeforeTraffic();
    void aLoadedConfigurationLeavesNoOldValuesToSend();

private:
    bool openSync();
    std::unique_ptr<CanopenFixture> m_canopen;
};

void SyncEditTest::init() {
    m_canopen = std::make_unique<CanopenFixture>();
    QVERIFY(m_canopen->start());
}

void SyncEditTest::cleanup() { m_canopen.reset(); }

// Loads the list, opens the SYNC row; messages and frames cleared.
bool SyncEditTest::openSync() {
    // A failed list load makes openSync return false, so the caller's QVERIFY stops the test
    // before the editor is used.
    if (!m_canopen->loadList()) return false;
    m_canopen->clearMessages();
    // Cleared after loading, so a test's message and frame checks see only what the editor does.
    m_canopen->sim().clearReceivedFrames();
    m_canopen->doubleClickRow(8);
    // False when double-clicking row 8 did not open the editor.
    return m_canopen->syncEditor().isVisible();
}

void SyncEditTest::opensWithTheHeldValuesWithoutTraffic() {
    // The window length is written to node 1 before the list is loaded, so the editor shows the
    // 250 µs the list read as "0.250", milliseconds with three decimals.
    QVERIFY(driver::sdoDownload(m_canopen->fixture().dialog().m_session.master(), 1, 0x1007, 0, 250, 4).ok());
    QVERIFY(openSync());
    QCOMPARE(m_canopen->syncEdit("cobIdEdit")->text(), QStringLiteral("0x80"));
    QCOMPARE(m_canopen->syncEdit("cyclePeriodEdit")->text(), QStringLiteral("0.000"));
    QCOMPARE(m_canopen->syncEdit("windowLengthEdit")->text(), QStringLiteral("0.250"));
    // Opening shows the held values and sends nothing.
    QVERIFY(m_canopen->fixture().framesReceived().empty());
    QVERIFY(!m_canopen->pdoEditor().isVisible());
    const QRect page(m_canopen->page().mapToGlobal(QPoint(0, 0)), m_canopen->page().size());
    // The editor must open centred on the page, within two pixels of Manhattan distance.
    QVERIFY((m_canopen->syncEditor().frameGeometry().center() - page.center()).manhattanLength() <= 2);
}

void SyncEditTest::readShowsTheDevicesValuesInMilliseconds() {
    // Row column 4 shows the cycle period in microseconds, the editor in milliseconds: 1000000 →
    // "1000.000".
    QVERIFY(driver::sdoDownload(m_canopen->fixture().dialog().m_session.master(), 1, 0x1006, 0, 1000000, 4).ok());
    QVERIFY(openSync());
    QCOMPARE(m_canopen->rowText(8, 4), QStringLiteral("1000000"));
    QCOMPARE(m_canopen->syncEdit("cyclePeriodEdit")->text(), QStringLiteral("1000.000"));
    // Changed after the editor opened, so only the read button can bring it in, and the read must
    // also update the held object.
    QVERIFY(driver::sdoDownload(m_canopen->fixture().dialog().m_session.master(), 1, 0x1005, 0, 0x40000080, 4).ok());
    QVERIFY(m_canopen->press(m_canopen->syncButton("readButton")));
    QVERIFY(m_canopen->messages().isEmpty());
    QCOMPARE(m_canopen->syncEdit("cobIdEdit")->text(), QStringLiteral("0x40000080"));
    QCOMPARE(m_canopen->objects().syncCobId(), 0x40000080u);
}

void SyncEditTest::configureTakesMillisecondsExactly_data() {
    QTest::addColumn<QString>("cobId");
    QTest::addColumn<QString>("cyclePeriod");
    QTest::addColumn<QString>("windowLength");
    QTest::addColumn<uint>("cobIdValue");
    QTest::addColumn<uint>("cycleValue");
    QTest::addColumn<uint>("windowValue");
    // "80" without prefix is taken as hex 0x80; "1.5" ms becomes 1500 µs.
    QTest::newRow("1.5 ms") << "80"
                            << "1.5"
                            << "0.25" << 0x80u << 1500u << 250u;
    // 0.0005 ms is half a microsecond and is stored as 0.
    QTest::newRow("below a microsecond") << "0x80"
                                         << "0.0005"
                                         << "0" << 0x80u << 0u << 0u;
    // The uppercase "0X" prefix is accepted; "1.001" must give exactly 1001 µs, and "4294967.295"
    // gives the 32-bit maximum 4294967295.
    QTest::newRow("1.001 is not 1000") << "0X40000080"
                                       << "1.001"
                                       << "4294967.295" << 0x40000080u << 1001u << 4294967295u;
}

void SyncEditTest::configureTakesMillisecondsExactly() {
    QFETCH(QString, cobId);
    QFETCH(QString, cyclePeriod);
    QFETCH(QString, windowLength);
    QFETCH(uint, cobIdValue);
    QFETCH(uint, cycleValue);
    QFETCH(uint, windowValue);
    QVERIFY(openSync());
    m_canopen->syncEdit("cobIdEdit")->setText(cobId);
    m_canopen->syncEdit("cyclePeriodEdit")->setText(cyclePeriod);
    m_canopen->syncEdit("windowLengthEdit")->setText(windowLength);
    QVERIFY(m_canopen->press(m_canopen->syncButton("configureButton")));
    QCOMPARE(m_canopen->messages(), QStringList{kSuccess});
    QCOMPARE(m_canopen->object(0x1005, 0), cobIdValue);
    QCOMPARE(m_canopen->object(0x1006, 0), cycleValue);
    QCOMPARE(m_canopen->object(0x1007, 0), windowValue);
    // A fully successful configure closes the editor.
    QVERIFY(!m_canopen->syncEditor().isVisible());
    // Column 1 shows the COB-ID as eight uppercase hex digits with an "h" suffix.
    QCOMPARE(m_canopen->rowText(8, 1), QString::asprintf("%08Xh", cobIdValue));
    QCOMPARE(m_canopen->rowText(8, 4), QString::number(cycleValue));
    // Written values are unsaved until stored, so the store button becomes enabled.
    QVERIFY(m_canopen->objects().unsaved());
    QVERIFY(m_canopen->pageButton("storeButton")->isEnabled());

    // Opened again, it shows what it wrote.
    m_canopen->doubleClickRow(8);
    // Reopened, the editor shows the held microseconds as milliseconds with three decimals.
    QCOMPARE(m_canopen->syncEdit("cyclePeriodEdit")->text(), QString::asprintf("%.3f", cycleValue * 0.001));
}

// 0x1007 refuses: the COB-ID and the cycle period were written and are held; the window length
// keeps the device's value, and the page is not marked.
void SyncEditTest::aFailureKeepsOnlyWhatTheDeviceAccepted() {
    QVERIFY(openSync());
    // Only the window length object refuses the write, with this abort code.
    m_canopen->sim().setObjectFault(0x1007, 0, 0x06090030);
    m_canopen->syncEdit("cobIdEdit")->setText(QStringLiteral("0x81"));
    m_canopen->syncEdit("cyclePeriodEdit")->setText(QStringLiteral("2"));
    m_canopen->syncEdit("windowLengthEdit")->setText(QStringLiteral("1"));
    QVERIFY(m_canopen->press(m_canopen->syncButton("configureButton")));
    QCOMPARE(m_canopen->messages(),
             QStringList{
                 QStringLiteral("访问对象(索引号:0x1007,子索引:0)传送终止：超出参数的值范围(写访问时) (0x06090030)")});
    CSyncEditDlg& editor = m_canopen->syncEditor();
    QCOMPARE(m_canopen->objects().syncCobId(), 0x81u);
    QCOMPARE(m_canopen->objects().cyclePeriod(), 2000u);
    // The window length keeps 0, the value held before, since the device refused the new one.
    QCOMPARE(m_canopen->objects().windowLength(), 0u);
    QCOMPARE(m_canopen->rowText(8, 4), QStringLiteral("2000"));
    QVERIFY(editor.isVisible());
    // With one write refused, the editor stays open and the objects are not marked unsaved.
    QVERIFY(!m_canopen->objects().unsaved());
}

void SyncEditTest::withThePortClosedNothingChanges() {
    QVERIFY(openSync());
    m_canopen->fixture().dialog().m_session.master().closePort();
    // Both the read and the configure must show the master's text for a closed port.
    const QString portClosed = QString::fromStdString(CModbusMaster::resultText(PortNotOpen));
    m_canopen->syncEdit("cyclePeriodEdit")->setText(QStringLiteral("3"));
    QVERIFY(m_canopen->press(m_canopen->syncButton("readButton")));
    QCOMPARE(m_canopen->messages(), QStringList{portClosed});
    // A failed read leaves the typed text in place.
    QCOMPARE(m_canopen->syncEdit("cyclePeriodEdit")->text(), QStringLiteral("3"));

    m_canopen->clearMessages();
    m_canopen->syncEdit("cobIdEdit")->setText(QStringLiteral("0x99"));
    QVERIFY(m_canopen->press(m_canopen->syncButton("configureButton")));
    QCOMPARE(m_canopen->messages(), QStringList{portClosed});
    // A failed configure keeps the editor open so the typed values are not lost.
    QVERIFY(m_canopen->syncEditor().isVisible());
    QCOMPARE(m_canopen->objects().syncCobId(), 0x80u);  // nothing typed is held before the device took it
    QCOMPARE(m_canopen->objects().cyclePeriod(), 0u);
    QCOMPARE(m_canopen->rowText(8, 1), QStringLiteral("00000080h"));
}

void SyncEditTest::outOfRangeIsRefusedBeforeTraffic_data() {
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("prompt");
    // Both time fields share one prompt whose upper bound is the 32-bit microsecond maximum in
    // milliseconds; 5000000 ms is above it and -1 is below zero.
    const QString time = QStringLiteral("“请填入一个在0和4294967.295之间的数字。”");
    QTest::newRow("cycle beyond 32 bits of microseconds") << "cyclePeriodEdit"
                                                          << "5000000" << time;
    QTest::newRow("negative window") << "windowLengthEdit"
                                     << "-1" << time;
    // 0x100000000 is one above the 32-bit maximum, so the COB-ID gets the integer prompt.
    QTest::newRow("COB-ID beyond 32 bits")
        << "cobIdEdit"
        << "0x100000000" << QStringLiteral("“请填入一个在0和4294967295之间的整数。”");
}

void SyncEditTest::outOfRangeIsRefusedBeforeTraffic() {
    QFETCH(QString, edit);
    QFETCH(QString, text);
    QFETCH(QString, prompt);
    QVERIFY(openSync());
    // The person works in the editor: it is the active window.
    QTest::qWait(50);
    m_canopen->syncEditor().activateWindow();
    // Polls until the editor really is the active window before the refusal is checked.
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(&m_canopen->syncEditor()));
    m_canopen->expectRefusedBeforeTraffic(m_canopen->syncEditor().findChild<QLineEdit*>(edit), text,
                                          m_canopen->syncButton("configureButton"), prompt);
}

// 载入配置 writes the file's cycle period while the editor shows the one the driver had before: the
// editor shows no old value afterwards, and a "配置" clicked while the load runs sends nothing.
void SyncEditTest::aLoadedConfigurationLeavesNoOldValuesToSend() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const uitest::FileAnswer answer(folder.filePath(QStringLiteral("sync.json")));
    // A period neither old nor zero: the editor's emptied fields would send zeros.
    const std::uint32_t filePeriod = 20000;
    // The exported file records this period, since the device holds it at export time.
    QVERIFY(driver::sdoDownload(m_canopen->fixture().dialog().m_session.master(), 1, 0x1006, 0, filePeriod, 4).ok());
    m_canopen->fixture().child<QAction>("exportConfigAction")->trigger();
    QVERIFY(m_canopen->waitIdle());
    const std::uint32_t oldPeriod = filePeriod + 1000;
    // The device then moves to 21000, so the editor opens showing a period that differs from the
    // file's.
    QVERIFY(driver::sdoDownload(m_canopen->fixture().dialog().m_session.master(), 1, 0x1006, 0, oldPeriod, 4).ok());
    QVERIFY(openSync());
    QVERIFY(!m_canopen->syncEdit("cyclePeriodEdit")->text().isEmpty());

    m_canopen->fixture().child<QAction>("loadConfigAction")->trigger();
    auto* transfer = m_canopen->fixture().dialog().findChild<ui::ConfigTransfer*>();
    QVERIFY(QTest::qWaitFor([transfer] { return transfer->differencesDialog() != nullptr; }, uitest::kJobTimeoutMs));
    // Accepting the differences starts the load, and configure is clicked while it runs.
    transfer->differencesDialog()->acceptButton()->click();
    m_canopen->syncButton("configureButton")->click();
    QVERIFY(m_canopen->waitIdle());
    // After the load the differences dialog remains, its accept button now offering "存储".
    QVERIFY(transfer->differencesDialog() != nullptr);
    QCOMPARE(transfer->differencesDialog()->acceptButton()->text(), QStringLiteral("存储"));
    // The device holds the file's period, neither the editor's old 21000 nor a zero from its
    // emptied fields.
    QCOMPARE(m_canopen->object(0x1006, 0), filePeriod);
    // Every field is empty, so the editor holds no value from before the load.
    for (const char* name : {"cobIdEdit", "cyclePeriodEdit", "windowLengthEdit"})
        QVERIFY2(m_canopen->syncEdit(name)->text().isEmpty(), name);
}

QOVA_UI_TEST_MAIN(SyncEditTest)
#include "test_sync_edit_dlg.moc"
