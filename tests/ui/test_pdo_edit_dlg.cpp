// The PDO editor: what it shows from the list and from the driver, what a configuration writes
// and in which order, the checks before any traffic, what a failure leaves behind, rows opened
// while a job runs, and a strict CiA 301 device. (Closing the program mid-configuration:
// test_closing.)
#include "canopen_fixture.h"
#include "support/line_gate.h"
#include "support/file_answer.h"
#include "support/ui_test_main.h"
#include "ui/common/file_dialog.h"
#include "ui/main/config_transfer.h"
#include "ui/tools/config_dialogs.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidgetItem>

#include <memory>

using uitest::CanopenFixture;
using uitest::SdoRequest;

namespace {

const QString kConfigured = QStringLiteral("配置成功");

SdoRequest upload(std::uint16_t index, std::uint8_t subindex) { return {0x40, index, subindex, 0}; }
SdoRequest download(std::uint16_t index, std::uint8_t subindex, std::uint32_t value, std::uint8_t command) {
    return {command, index, subindex, value};
}

QString requestsText(const std::vector<SdoRequest>& requests) {
    QStringList texts;
    for (const SdoRequest& request : requests) texts << uitest::describe(request);
    return texts.join(QLatin1Char(' '));
}

}  // namespace

class PdoEditTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup();

    void opensADisabledTpdoAndKeepsItDisabled();
    void aReceivePdoShowsNoTimesAndKeepsTheDevicesOnes();
    void reloadReadsTheCommunicationPartFromTheDriver();
    void aConfigurationWritesInTheDevicesOrder();
    void anAbortedMappingEntryLeavesConfigureClosed();
    void updatesAfterAFailureWaitForItsBox();
    void outOfRangeIsRefusedBeforeTraffic_data();
    void outOfRangeIsRefusedBeforeTraffic();
    void aFailureMidwayShowsWhatTheDriverHolds();
    void aRowDoubleClickedDuringAConfigurationOpensAfterIt();
    void aRowDoubleClickedDuringALoadStopsIt();
    void aRowDoubleClickedBeforeAConfigurationWritesStopsIt();
    void aStrictDeviceRefusesAndTheRowShowsWhatItHolds();
    void aLoadedConfigurationLeavesNoOldValuesToShowOrSend();

private:
    // The window with its list loaded; messages and frames cleared.
    bool startLoaded(sim::SimOptions options = {});
    QString field(const char* name) { return m_canopen->pdoEdit(name)->text(); }
    QCheckBox* mappingBox(int entry);
    QLineEdit* mappingEdit(const char* kind, int entry);
    void configure();

    std::unique_ptr<CanopenFixture> m_canopen;
};

void PdoEditTest::cleanup() { m_canopen.reset(); }

bool PdoEditTest::startLoaded(sim::SimOptions options) {
    m_canopen = std::make_unique<CanopenFixture>(options);
    if (!m_canopen->start() || !m_canopen->loadList()) return false;
    m_canopen->clearMessages();
    m_canopen->sim().clearReceivedFrames();
    return true;
}

QCheckBox* PdoEditTest::mappingBox(int entry) {
    return m_canopen->pdoEditor().findChild<QCheckBox*>(QStringLiteral("mappingEnabled%1Check").arg(entry));
}

QLineEdit* PdoEditTest::mappingEdit(const char* kind, int entry) {
    return m_canopen->pdoEditor().findChild<QLineEdit*>(
        QStringLiteral("mapping%1%2Edit").arg(QLatin1String(kind)).arg(entry));
}

void PdoEditTest::configure() {
    m_canopen->pdoButton("configureButton")->click();
    QVERIFY(m_canopen->waitIdle());
}

// TPDO2 (0xC0000281) is switched off: the editor shows bit 31, so an unchanged configuration
// writes it back with bit 30 and the PDO stays off.
void PdoEditTest::opensADisabledTpdoAndKeepsItDisabled() {
    QVERIFY(startLoaded());
    CPdoEditDlg& editor = m_canopen->pdoEditor();
    m_canopen->doubleClickRow(5);
    QVERIFY(editor.isVisible());
    QCOMPARE(editor.findChild<QGroupBox*>("pdoGroup")->title(), QStringLiteral("TPDO2参数设置"));
    QCOMPARE(m_canopen->pdoButton("loadButton")->text(), QStringLiteral("载入中…"));
    QVERIFY(!m_canopen->pdoButton("loadButton")->isEnabled());
    QVERIFY(!m_canopen->pdoButton("configureButton")->isEnabled());
    QCOMPARE(field("cobIdEdit"), QStringLiteral("0x80000280"));
    QCOMPARE(field("transmissionTypeEdit"), QStringLiteral("255"));
    QCOMPARE(field("inhibitTimeEdit"), QStringLiteral("0"));
    QVERIFY(m_canopen->pdoEdit("eventTimeEdit")->isEnabled());
    QCOMPARE(field("mappingCountEdit"), QStringLiteral("2"));
    const QRect page(m_canopen->page().mapToGlobal(QPoint(0, 0)), m_canopen->page().size());
    QVERIFY((editor.frameGeometry().center() - page.center()).manhattanLength() <= 2);

    QVERIFY(m_canopen->waitIdle());
    QCOMPARE(m_canopen->pdoButton("loadButton")->text(), QStringLiteral("重新载入"));
    QVERIFY(m_canopen->pdoButton("configureButton")->isEnabled());
    QCOMPARE(mappingEdit("Index", 1)->text(), QStringLiteral("0x6041"));
    QCOMPARE(mappingEdit("Subindex", 1)->text(), QStringLiteral("0"));
    QCOMPARE(mappingEdit("BitLength", 1)->text(), QStringLiteral("16"));
    QCOMPARE(mappingEdit("Index", 2)->text(), QStringLiteral("0x6078"));
    QCOMPARE(mappingEdit("Index", 8)->text(), QStringLiteral("0x0000"));
    QVERIFY2(!mappingBox(1)->isChecked(), "a load does not tick the boxes");
    QVERIFY(m_canopen->messages().isEmpty());

    mappingBox(1)->click();
    mappingBox(2)->click();
    configure();
    QCOMPARE(m_canopen->messages(), QStringList{kConfigured});
    QCOMPARE(m_canopen->object(0x1801, 1), 0xC0000280u);
    QCOMPARE(m_canopen->object(0x1A01, 1), 0x60410010u);
    QCOMPARE(m_canopen->object(0x1A01, 2), 0x60780010u);
    QCOMPARE(m_canopen->object(0x1A01, 0), 2u);
    QVERIFY(!editor.isVisible());
    QCOMPARE(m_canopen->rowText(5, 1), QStringLiteral("C0000280h"));
    QVERIFY(m_canopen->objects().unsaved());
    QVERIFY(m_canopen->pageButton("storeButton")->isEnabled());
}

void PdoEditTest::aReceivePdoShowsNoTimesAndKeepsTheDevicesOnes() {
    QVERIFY(startLoaded());
    QVERIFY(driver::sdoDownload(m_canopen->fixture().dialog().m_session.master(), 1, 0x1402, 5, 700, 2).ok());
    QVERIFY(m_canopen->openPdo(2));
    QCOMPARE(m_canopen->pdoEditor().findChild<QGroupBox*>("pdoGroup")->title(), QStringLiteral("RPDO3参数设置"));
    for (const char* name : {"inhibitTimeEdit", "eventTimeEdit"}) {
        QVERIFY(field(name).isEmpty());
        QVERIFY(!m_canopen->pdoEdit(name)->isEnabled());
    }
    m_canopen->sim().clearReceivedFrames();
    configure();
    QCOMPARE(m_canopen->messages(), QStringList{kConfigured});
    for (const SdoRequest& request : m_canopen->sdoRequests())
        QVERIFY2(!(request.index == 0x1402 && (request.subindex == 3 || request.subindex == 5)),
                 qPrintable(uitest::describe(request)));
    QCOMPARE(m_canopen->object(0x1402, 5), 700u);
    QCOMPARE(m_canopen->rowText(2, 4), QStringLiteral("0"));
}

void PdoEditTest::reloadReadsTheCommunicationPartFromTheDriver() {
    QVERIFY(startLoaded());
    QVERIFY(m_canopen->openPdo(4));
    QCOMPARE(field("cobIdEdit"), QStringLiteral("0x180"));
    m_canopen->pdoButton("loadButton")->click();
    QVERIFY(m_canopen->pdoEdit("cobIdEdit")->text().isEmpty());
    QVERIFY(m_canopen->waitIdle());
    QCOMPARE(field("cobIdEdit"), QStringLiteral("0x00000180"));
    QCOMPARE(field("eventTimeEdit"), QStringLiteral("100"));
    QCOMPARE(field("mappingCountEdit"), QStringLiteral("2"));
    QVERIFY(m_canopen->pdoButton("configureButton")->isEnabled());
    QCOMPARE(m_canopen->pdoEditor().m_reloadComm, 0);
    configure();
    QCOMPARE(m_canopen->object(0x1800, 1), 0x40000180u);  // the base identifier with bit 30
}

// The order a complete configuration of a PDO with five communication entries and mapping
// entries 1 and 2 takes on the wire; the PDO is not switched off before its mapping changes.
void PdoEditTest::aConfigurationWritesInTheDevicesOrder() {
    QVERIFY(startLoaded());
    QVERIFY(m_canopen->openPdo(0));
    m_canopen->pdoEdit("cobIdEdit")->setText(QStringLiteral("0x200"));
    m_canopen->pdoEdit("transmissionTypeEdit")->setText(QStringLiteral("1"));
    mappingBox(1)->click();
    mappingBox(2)->click();
    mappingEdit("Index", 2)->setText(QStringLiteral("6000"));
    mappingEdit("Subindex", 2)->setText(QStringLiteral("1"));
    mappingEdit("BitLength", 2)->setText(QStringLiteral("16"));
    m_canopen->sim().clearReceivedFrames();
    configure();
    const std::vector<SdoRequest> expected = {
        upload(0x1400, 0),
        download(0x1400, 1, 0x40000200, 0x23),
        download(0x1400, 2, 1, 0x2F),
        download(0x1600, 0, 0, 0x2F),
        download(0x1600, 1, 0x60400010, 0x23),
        download(0x1600, 2, 0x60000110, 0x23),
        download(0x1600, 0, 2, 0x2F),
    };
    QCOMPARE(requestsText(m_canopen->sdoRequests()), requestsText(expected));
    QCOMPARE(m_canopen->rowText(0, 2), QStringLiteral("1"));
}

void PdoEditTest::anAbortedMappingEntryLeavesConfigureClosed() {
    sim::SimOptions options;
    options.mappingEntries = 4;
    QVERIFY(startLoaded(options));
    QVERIFY(m_canopen->openPdo(4));
    QCOMPARE(m_canopen->messages(),
             QStringList{QStringLiteral("访问对象(索引号:0x1A00,子索引:5)传送终止：子索引不存在 (0x06090011)")});
    QVERIFY(!m_canopen->pdoButton("configureButton")->isEnabled());
    QVERIFY(m_canopen->pdoButton("loadButton")->isEnabled());
    QCOMPARE(m_canopen->pdoButton("loadButton")->text(), QStringLiteral("重新载入"));
}

// The end of the load ("重新载入") is posted after the abort: it must not happen behind the abort's
// message box, which runs an event loop of its own, but once the box is closed.
void PdoEditTest::updatesAfterAFailureWaitForItsBox() {
    sim::SimOptions options;
    options.mappingEntries = 4;
    QVERIFY(startLoaded(options));
    QStringList behind;
    const bool opened = m_canopen->lookBehindEachBox(
        [&] { return m_canopen->openPdo(4); },
        [&](const uitest::RecordedMessage&) { behind << m_canopen->pdoButton("loadButton")->text(); });
    QVERIFY(opened);
    QCOMPARE(behind, QStringList{QStringLiteral("载入中…")});
    QCOMPARE(m_canopen->pdoButton("loadButton")->text(), QStringLiteral("重新载入"));
    QVERIFY(m_canopen->pdoButton("loadButton")->isEnabled());
}

void PdoEditTest::outOfRangeIsRefusedBeforeTraffic_data() {
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("prompt");
    auto prompt = [](int min, int max) { return QStringLiteral("“请填入一个在%1和%2之间的整数。”").arg(min).arg(max); };
    QTest::newRow("transmission type 300") << "transmissionTypeEdit"
                                           << "300" << prompt(0, 255);
    QTest::newRow("negative transmission type") << "transmissionTypeEdit"
                                                << "-1" << prompt(0, 255);
    QTest::newRow("inhibit time 70000") << "inhibitTimeEdit"
                                        << "70000" << prompt(0, 65535);
    QTest::newRow("event time 65536") << "eventTimeEdit"
                                      << "65536" << prompt(0, 65535);
    QTest::newRow("mapping count 9") << "mappingCountEdit"
                                     << "9" << prompt(0, 8);
    QTest::newRow("mapping count 256") << "mappingCountEdit"
                                       << "256" << prompt(0, 8);
    QTest::newRow("index 0x10000") << "mappingIndex1Edit"
                                   << "10000" << prompt(0, 65535);
    QTest::newRow("subindex 256") << "mappingSubindex1Edit"
                                  << "256" << prompt(0, 255);
    QTest::newRow("bit length 65") << "mappingBitLength1Edit"
                                   << "65" << prompt(1, 64);
    QTest::newRow("bit length 0") << "mappingBitLength1Edit"
                                  << "0" << prompt(1, 64);
    QTest::newRow("COB-ID beyond 32 bits") << "cobIdEdit"
                                           << "1FFFFFFFFF" << QStringLiteral("“请填入一个在0和4294967295之间的整数。”");
}

void PdoEditTest::outOfRangeIsRefusedBeforeTraffic() {
    QFETCH(QString, edit);
    QFETCH(QString, text);
    QFETCH(QString, prompt);
    QVERIFY(startLoaded());
    QVERIFY(m_canopen->openPdo(4));
    mappingBox(1)->click();
    m_canopen->expectRefusedBeforeTraffic(m_canopen->pdoEditor().findChild<QLineEdit*>(edit), text,
                                          m_canopen->pdoButton("configureButton"), prompt);
    QVERIFY(m_canopen->pdoButton("configureButton")->isEnabled());
}

// The mapping was cleared before entry 1 was refused: the record and the list show count 0, as
// the driver holds it, beside the failure; nothing is marked for storing.
void PdoEditTest::aFailureMidwayShowsWhatTheDriverHolds() {
    QVERIFY(startLoaded());
    QVERIFY(m_canopen->openPdo(5));
    m_canopen->sim().setObjectFault(0x1A01, 1, 0x06040041);
    m_canopen->pdoEdit("transmissionTypeEdit")->setText(QStringLiteral("254"));
    mappingBox(1)->click();
    configure();
    QCOMPARE(m_canopen->messages(),
             QStringList{QStringLiteral("访问对象(索引号:0x1A01,子索引:1)传送终止：对象不能够映射到PDO (0x06040041)")});
    QVERIFY(m_canopen->pdoEditor().isVisible());
    const driver::PdoRecord& record = m_canopen->objects().pdoRecord(5);
    QCOMPARE(int{record.mappingCount}, 0);
    QCOMPARE(int{record.transmissionType.value()}, 254);
    QCOMPARE(m_canopen->object(0x1A01, 0), 0u);
    QCOMPARE(m_canopen->rowText(5, 5), QStringLiteral("0"));
    QCOMPARE(m_canopen->rowText(5, 2), QStringLiteral("254"));
    QVERIFY(!m_canopen->objects().unsaved());
    QVERIFY(!m_canopen->pageButton("storeButton")->isEnabled());
    QCOMPARE(m_canopen->pdoButton("configureButton")->text(), QStringLiteral("配置"));
    QVERIFY(m_canopen->pdoButton("configureButton")->isEnabled());
}

// Once it has written, a configuration runs to its end; the row double-clicked meanwhile opens
// after it.
void PdoEditTest::aRowDoubleClickedDuringAConfigurationOpensAfterIt() {
    QVERIFY(startLoaded());
    QVERIFY(m_canopen->openPdo(4));
    m_canopen->pdoEdit("transmissionTypeEdit")->setText(QStringLiteral("254"));
    m_canopen->pdoEdit("mappingCountEdit")->setText(QStringLiteral("1"));
    mappingBox(1)->click();
    m_canopen->sim().setDelayMs(15);
    m_canopen->sim().clearReceivedFrames();
    m_canopen->pdoButton("configureButton")->click();
    QCOMPARE(m_canopen->pdoButton("configureButton")->text(), QStringLiteral("配置中…"));
    QTRY_VERIFY_WITH_TIMEOUT(m_canopen->sdoRequests().size() >= 2, uitest::kJobTimeoutMs);  // written
    m_canopen->doubleClickRow(0);
    auto* title = m_canopen->pdoEditor().findChild<QGroupBox*>("pdoGroup");
    QCOMPARE(title->title(), QStringLiteral("TPDO1参数设置"));
    QTRY_COMPARE_WITH_TIMEOUT(title->title(), QStringLiteral("RPDO1参数设置"), uitest::kJobTimeoutMs);
    QVERIFY(m_canopen->pdoEditor().isVisible());
    QCOMPARE(m_canopen->messages(), QStringList{kConfigured});
    QCOMPARE(m_canopen->object(0x1A00, 0), 1u);  // the configuration ran to its end
    QCOMPARE(m_canopen->object(0x1800, 2), 254u);
    QCOMPARE(m_canopen->rowText(4, 5), QStringLiteral("1"));
    QVERIFY(m_canopen->objects().unsaved());
    QVERIFY(m_canopen->waitIdle());
    QCOMPARE(mappingEdit("Index", 2)->text(), QStringLiteral("0x60FF"));
}

// A load ends after its current transfer without a message, and nothing it read for the old row
// reaches the new one.
void PdoEditTest::aRowDoubleClickedDuringALoadStopsIt() {
    QVERIFY(startLoaded());
    m_canopen->sim().setDelayMs(15);
    m_canopen->doubleClickRow(4);
    QTRY_VERIFY_WITH_TIMEOUT(!mappingEdit("Index", 1)->text().isEmpty(), uitest::kJobTimeoutMs);
    m_canopen->doubleClickRow(5);
    QCOMPARE(m_canopen->pdoEditor().findChild<QGroupBox*>("pdoGroup")->title(), QStringLiteral("TPDO2参数设置"));
    QVERIFY(mappingEdit("Index", 1)->text().isEmpty());
    QVERIFY(m_canopen->waitIdle());
    QVERIFY(m_canopen->messages().isEmpty());
    QCOMPARE(field("cobIdEdit"), QStringLiteral("0x80000280"));
    QCOMPARE(mappingEdit("Index", 1)->text(), QStringLiteral("0x6041"));
    QCOMPARE(mappingEdit("Index", 2)->text(), QStringLiteral("0x6078"));
    QVERIFY(m_canopen->pdoButton("configureButton")->isEnabled());
    QVERIFY(m_canopen->fixture().dialog().m_session.idle());
}

// A configuration that has not written yet ends after its current transfer, silently; the new
// row opens at once with its buttons as a load leaves them, and nothing is written.
void PdoEditTest::aRowDoubleClickedBeforeAConfigurationWritesStopsIt() {
    QVERIFY(startLoaded());
    QVERIFY(m_canopen->openPdo(4));
    {
        uitest::LineGate gate(m_canopen->fixture().dialog(), uitest::isSdoUpload);
        m_canopen->pdoButton("configureButton")->click();
        QVERIFY(gate.waitHeld(uitest::kJobTimeoutMs));
        m_canopen->doubleClickRow(5);
        QCOMPARE(m_canopen->pdoEditor().findChild<QGroupBox*>("pdoGroup")->title(), QStringLiteral("TPDO2参数设置"));
        QCOMPARE(m_canopen->pdoButton("configureButton")->text(), QStringLiteral("配置"));
    }
    QVERIFY(m_canopen->waitIdle());
    QVERIFY(m_canopen->messages().isEmpty());
    for (const SdoRequest& request : m_canopen->sdoRequests())
        QVERIFY2(request.command == 0x40, qPrintable(uitest::describe(request)));
    QCOMPARE(m_canopen->pdoButton("configureButton")->text(), QStringLiteral("配置"));
    QVERIFY(m_canopen->pdoButton("configureButton")->isEnabled());
    QCOMPARE(m_canopen->pdoButton("loadButton")->text(), QStringLiteral("重新载入"));
    QCOMPARE(field("cobIdEdit"), QStringLiteral("0x80000280"));
}

// A device that keeps to CiA 301 refuses a new identifier for a valid PDO, and an entry that maps
// no object; the editor reports it and the list shows what the device holds.
void PdoEditTest::aStrictDeviceRefusesAndTheRowShowsWhatItHolds() {
    sim::SimOptions options;
    options.strictCanopen = true;
    QVERIFY(startLoaded(options));
    QVERIFY(m_canopen->openPdo(4));
    configure();
    QCOMPARE(m_canopen->messages(),
             QStringList{
                 QStringLiteral("访问对象(索引号:0x1800,子索引:1)传送终止：超出参数的值范围(写访问时) (0x06090030)")});
    QCOMPARE(m_canopen->object(0x1800, 1), 0x40000181u);
    QCOMPARE(m_canopen->rowText(4, 1), QStringLiteral("40000181h"));
    QCOMPARE(m_canopen->rowText(4, 5), QStringLiteral("2"));
    QVERIFY(m_canopen->pdoEditor().isVisible());

    m_canopen->clearMessages();
    QVERIFY(m_canopen->openPdo(5));
    mappingBox(1)->click();
    mappingEdit("Index", 1)->setText(QStringLiteral("0x2000"));
    configure();
    QCOMPARE(m_canopen->messages(),
             QStringList{QStringLiteral("访问对象(索引号:0x1A01,子索引:1)传送终止：对象不能够映射到PDO (0x06040041)")});
    QCOMPARE(m_canopen->object(0x1A01, 0), 0u);
    QCOMPARE(m_canopen->rowText(5, 5), QStringLiteral("0"));
    QCOMPARE(m_canopen->rowText(5, 1), QStringLiteral("C0000280h"));
}

// 载入配置 writes a file into the driver while the list and the editor show what the driver held
// before: the list no longer shows TPDO1's old transmission type, and neither a "配置" clicked while
// the load runs nor one clicked after it sends the old words back.
void PdoEditTest::aLoadedConfigurationLeavesNoOldValuesToShowOrSend() {
    QVERIFY(startLoaded());
    constexpr int kTpdo1 = 4;
    const std::uint32_t fileType = m_canopen->object(0x1800, 2);
    const std::uint32_t oldType = fileType == 1 ? 2 : 1;
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const uitest::FileAnswer answer(folder.filePath(QStringLiteral("pdo.json")));
    m_canopen->fixture().child<QAction>("exportConfigAction")->trigger();
    QVERIFY(m_canopen->waitIdle());
    m_canopen->clearMessages();

    // The driver changes after the export; the list and the editor show the change.
    QVERIFY(driver::sdoDownload(m_canopen->fixture().dialog().m_session.master(), 1, 0x1800, 2, oldType, 1).ok());
    QVERIFY(m_canopen->loadList());
    m_canopen->clearMessages();
    QCOMPARE(m_canopen->rowText(kTpdo1, CCommParamPage::TransmissionTypeColumn), QString::number(oldType));
    QVERIFY(m_canopen->openPdo(kTpdo1));
    QCOMPARE(field("transmissionTypeEdit"), QString::number(oldType));
    QVERIFY(m_canopen->pdoButton("configureButton")->isEnabled());

    m_canopen->fixture().child<QAction>("loadConfigAction")->trigger();
    auto* transfer = m_canopen->fixture().dialog().findChild<ui::ConfigTransfer*>();
    QVERIFY(QTest::qWaitFor([transfer] { return transfer->differencesDialog() != nullptr; }, uitest::kJobTimeoutMs));
    ui::ConfigDifferencesDlg* differences = transfer->differencesDialog();
    m_canopen->sim().clearReceivedFrames();
    differences->acceptButton()->click();
    // 配置 of the editor while the load waits for the line or runs.
    m_canopen->pdoButton("configureButton")->click();
    QVERIFY(m_canopen->waitIdle());
    // The load's result (its 存储 dialog) was shown.
    QVERIFY(transfer->differencesDialog() != nullptr);
    QCOMPARE(transfer->differencesDialog()->acceptButton()->text(), QStringLiteral("存储"));
    QCOMPARE(m_canopen->object(0x1800, 2), fileType);

    // The list shows nothing of the old values, and no row opens before it was loaded again.
    const QTreeWidgetItem* row = m_canopen->page().listItem(kTpdo1);
    QVERIFY2(row == nullptr || row->text(CCommParamPage::TransmissionTypeColumn).isEmpty(),
             qPrintable(row ? row->text(CCommParamPage::TransmissionTypeColumn) : QString()));
    QVERIFY(row == nullptr || row->text(CCommParamPage::CobIdColumn).isEmpty());
    // The editor shows no old value, and its 配置 waits for a load.
    QVERIFY(field("transmissionTypeEdit").isEmpty());
    QVERIFY(!m_canopen->pdoButton("configureButton")->isEnabled());
    m_canopen->pdoEditor().OnConfigure();
    QVERIFY(m_canopen->waitIdle());
    QCOMPARE(m_canopen->object(0x1800, 2), fileType);
    for (const SdoRequest& request : m_canopen->sdoRequests())
        QVERIFY2(request.index != 0x1800 || request.subindex != 2 || request.data != oldType,
                 qPrintable(uitest::describe(request)));

    // A load of the list shows the driver's values again, and the editor may send them.
    QVERIFY(m_canopen->loadList());
    QCOMPARE(m_canopen->rowText(kTpdo1, CCommParamPage::TransmissionTypeColumn), QString::number(fileType));
    QVERIFY(m_canopen->openPdo(kTpdo1));
    QCOMPARE(field("transmissionTypeEdit"), QString::number(fileType));
    QVERIFY(m_canopen->pdoButton("configureButton")->isEnabled());
}

QOVA_UI_TEST_MAIN(PdoEditTest)
#include "test_pdo_edit_dlg.moc"
