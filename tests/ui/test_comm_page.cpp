// The “通讯参数” page: its register blocks read and configured, the object list loaded by its
// job, rows kept by identity, and "存储". (Closing the program while a load runs: test_closing.)
#include "canopen_fixture.h"
#include "driver/register_map.h"
#include "support/label_buddies.h"
#include "support/ui_test_main.h"
#include "support/line_gate.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>

#include <memory>

using uitest::CanopenFixture;

namespace {

// Start of the ten-word block with the communication settings. Tests address word n as kBlockB +
// n. As readShowsBothBlocks checks: word 0 is the mode index, 1 the node id, 2 the CAN baud index,
// 3 the RS485 address, 4–5 the RS485 baud as a high-then-low pair, 6 the parity index, 7 the
// defaults flag, 8 autostart and 9 the heartbeat.
constexpr std::uint16_t kBlockB = 0x0120;
// Start of the two-word block: bit 0 of word 0 drives the configuration lock box, and word 1 holds
// the braking time in tenths, so 25 shows as "2.5".
constexpr std::uint16_t kBlockA = 0x008D;
// Text the page reports after a write that went through; tests compare the recorded message list
// against exactly this one entry.
const QString kSuccess = QStringLiteral("操作成功");

}  // namespace

// Qt Test class whose slots each run against a fresh CanopenFixture built in init, so register
// values, faults and delays armed by one test are gone before the next starts.
class CommPageTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startsEmptyWithTheTemplateLists();
    void everyLabelIsItsFieldsBuddy();
    void readShowsBothBlocks();
    void readOfAnUnlistedBaudSelectsTheFirstItem();
    void aFailedReadChangesNothing();
    void configureTakesTypedIdentifiersAndTimes_data();
    void configureTakesTypedIdentifiersAndTimes();
    void unchangedConfigureWritesBackWhatWasRead();
    void clearingTheDefaultsBoxWritesOne();
    void outOfRangeIsRefusedBeforeTraffic_data();
    void outOfRangeIsRefusedBeforeTraffic();

    void listHasSixCentredColumnsAndSelectsRows();
    void loadFillsEveryRowAndSaysSo();
    void aLoadStoppedAtARowKeepsRowsByIdentity();
    void withThePortClosedTheLoadLeavesEmptyRows();
    void aSyncObjectTheDriverLacksLeavesItsRowOpen_data();
    void aSyncObjectTheDriverLacksLeavesItsRowOpen();
    void updatesAfterAFailureWaitForItsBox();
    void whileLoadingTheButtonsAreHeldAndRowsDoNotOpen();
    void enterOnARowOpensItsEditor();
    void storeFollowsWhatWasConfigured();
    void aRefusedStoreKeepsTheConfigurationUnsaved();
    void theStatusPollStandsAsideWhileTheLoadHoldsTheLine();

private:
    // Presses the page's read button and requires that no message box was raised, since a failed
    // read shows up only as a recorded message.
    void readBlocks();
    // Owned here, created in init and destroyed in cleanup, so every slot sees a started fixture
    // and nothing outlives its test.
    std::unique_ptr<CanopenFixture> m_canopen;
};

void CommPageTest::init() {
    m_canopen = std::make_unique<CanopenFixture>();
    // If start fails the test stops here, before its body touches a page that may not exist.
    QVERIFY(m_canopen->start());
}

// Resetting destroys the whole fixture (window, session, simulator) after each test, so state
// cannot leak into the next slot.
void CommPageTest::cleanup() { m_canopen.reset(); }

void CommPageTest::readBlocks() {
    m_canopen->fixture().click("readCommButton");
    QVERIFY(m_canopen->messages().isEmpty());
}

// ---- The register blocks ----

void CommPageTest::startsEmptyWithTheTemplateLists() {
    CCommParamPage& page = m_canopen->page();
    // Expected item texts in order, including the trailing space in "9600 ", which
    // readOfAnUnlistedBaudSelectsTheFirstItem relies on when it compares the fallback text.
    const std::pair<const char*, QStringList> lists[] = {
        {"rs485BaudCombo", {"9600 ", "19200", "38400", "57600", "115200"}},
        {"parityCombo", {"无校验+2停止位", "奇校验+1停止位", "偶校验+1停止位", "无校验+1停止位"}},
        {"canBaudCombo", {"10kbps", "20kbps", "50kbps", "125kbps", "250kbps", "500kbps", "800kbps", "1Mbps"}},
        {"commModeCombo", {"485/CAN", "CANOpen", "485-MODBUS"}},
    };
    for (const auto& [name, items] : lists) {
        auto* combo = page.findChild<QComboBox*>(QString::fromLatin1(name));
        QStringList texts;
        for (int index = 0; index < combo->count(); ++index) texts << combo->itemText(index);
        QCOMPARE(texts, items);
        // Index -1 means no item is selected, so the page shows nothing until a read fills it.
        QCOMPARE(combo->currentIndex(), -1);
    }
    for (const char* name : {"slaveAddressEdit", "nodeIdEdit", "heartbeatEdit", "brakeTimeEdit"}) {
        QVERIFY(m_canopen->pageEdit(name)->text().isEmpty());
        // Each of the four edits is capped at four characters, enough for "0x0A" or "6553".
        QCOMPARE(m_canopen->pageEdit(name)->maxLength(), 4);
    }
    // Configure stays off until a read succeeds; readShowsBothBlocks sees it turn on, and
    // aFailedReadChangesNothing sees it stay off.
    QVERIFY(!m_canopen->pageButton("configureCommButton")->isEnabled());
    QVERIFY(!m_canopen->pageButton("storeButton")->isEnabled());
    QVERIFY(m_canopen->pageButton("loadListButton")->isEnabled());
    QCOMPARE(m_canopen->list()->topLevelItemCount(), 0);
    // The editors exist from the start but stay hidden until a loaded row is opened.
    QVERIFY(!m_canopen->pdoEditor().isVisible());
    QVERIFY(!m_canopen->syncEditor().isVisible());
    QCOMPARE(m_canopen->pdoEditor().windowTitle(), QStringLiteral("编辑PDO"));
    QCOMPARE(m_canopen->syncEditor().windowTitle(), QStringLiteral("编辑SYNC"));
}

void CommPageTest::everyLabelIsItsFieldsBuddy() {
    uitest::checkLabelBuddies(&m_canopen->page(), {{"rs485BaudLabel", "rs485BaudCombo"},
                                                   {"parityLabel", "parityCombo"},
                                                   {"slaveAddressLabel", "slaveAddressEdit"},
                                                   {"canBaudLabel", "canBaudCombo"},
                                                   {"commModeLabel", "commModeCombo"},
                                                   {"nodeIdLabel", "nodeIdEdit"},
                                                   {"heartbeatLabel", "heartbeatEdit"},
                                                   {"brakeTimeLabel", "brakeTimeEdit"}});
    // An empty result means no field on the page lacks a buddy, beyond the pairs checked above.
    QCOMPARE(uitest::unlabelledFields(&m_canopen->page()), QStringList{});
    uitest::checkLabelBuddies(&m_canopen->syncEditor(), {{"cobIdLabel", "cobIdEdit"},
                                                         {"cyclePeriodLabel", "cyclePeriodEdit"},
                                                         {"windowLengthLabel", "windowLengthEdit"}});
    QCOMPARE(uitest::unlabelledFields(&m_canopen->syncEditor()), QStringList{});
    CPdoEditDlg& pdo = m_canopen->pdoEditor();
    uitest::checkLabelBuddies(&pdo, {{"cobIdLabel", "cobIdEdit"},
                                     {"transmissionTypeLabel", "transmissionTypeEdit"},
                                     {"inhibitTimeLabel", "inhibitTimeEdit"},
                                     {"eventTimeLabel", "eventTimeEdit"},
                                     {"mappingCountLabel", "mappingCountEdit"}});
    // The column headings name entry 1; the other entries' fields carry their names themselves.
    for (const QString& name : uitest::unlabelledFields(&pdo)) {
        // Each unlabelled name must resolve to a line edit whose accessible name carries the
        // mapping-entry prefix, or the failure message names the field.
        auto* edit = pdo.findChild<QLineEdit*>(name);
        QVERIFY2(edit != nullptr && edit->accessibleName().startsWith(QStringLiteral("映射对象")), qPrintable(name));
    }
    // One full name pins the scheme: the subindex field of entry 3 reads "映射对象3子索引".
    QCOMPARE(pdo.findChild<QLineEdit*>("mappingSubindex3Edit")->accessibleName(), QStringLiteral("映射对象3子索引"));
}

void CommPageTest::readShowsBothBlocks() {
    uitest::MainWindowFixture& f = m_canopen->fixture();
    // Mode 1 selects "CANOpen", node id 0x0A, CAN baud index 3 "125kbps", address 5, baud words
    // 0x0001 and 0xC200 forming 115200, parity index 2, word 7 = 5, autostart 1 and heartbeat
    // 1000.
    const std::uint16_t blockB[] = {1, 0x0A, 3, 5, 0x0001, 0xC200, 2, 5, 1, 1000};  // 115200 = 0x0001C200
    for (std::uint16_t word = 0; word < 10; ++word)
        f.setRegister(static_cast<std::uint16_t>(kBlockB + word), blockB[word]);
    // 0x0003 has bit 0 set, so the lock box is checked; word 1 = 25 tenths gives "2.5".
    f.setRegister(kBlockA, 0x0003);
    f.setRegister(kBlockA + 1, 25);
    readBlocks();
    CCommParamPage& page = m_canopen->page();
    QCOMPARE(page.findChild<QComboBox*>("commModeCombo")->currentText(), QStringLiteral("CANOpen"));
    // Identifiers are shown in hexadecimal with two digits: 0x0A and, for the address, 0x05.
    QCOMPARE(m_canopen->pageEdit("nodeIdEdit")->text(), QStringLiteral("0x0A"));
    QCOMPARE(page.findChild<QComboBox*>("canBaudCombo")->currentText(), QStringLiteral("125kbps"));
    QCOMPARE(m_canopen->pageEdit("slaveAddressEdit")->text(), QStringLiteral("0x05"));
    QCOMPARE(page.findChild<QComboBox*>("rs485BaudCombo")->currentText(), QStringLiteral("115200"));
    // Index 2 of the parity list is "偶校验+1停止位", taken straight from word 6 = 2.
    QCOMPARE(page.findChild<QComboBox*>("parityCombo")->currentIndex(), 2);
    QVERIFY2(!page.findChild<QCheckBox*>("defaultRs485Check")->isChecked(), "word 7 = 5: not the defaults");
    QVERIFY(page.findChild<QCheckBox*>("canopenAutostartCheck")->isChecked());
    QCOMPARE(m_canopen->pageEdit("heartbeatEdit")->text(), QStringLiteral("1000"));
    QVERIFY2(page.findChild<QCheckBox*>("configLockCheck")->isChecked(), "bit 0 of A word 0");
    QCOMPARE(m_canopen->pageEdit("brakeTimeEdit")->text(), QStringLiteral("2.5"));
    QVERIFY(m_canopen->pageButton("configureCommButton")->isEnabled());
}

void CommPageTest::readOfAnUnlistedBaudSelectsTheFirstItem() {
    // Writes 4800 across words 4 and 5. No item has that rate, so the combo falls back to index 0,
    // whose text keeps the template's trailing space.
    m_canopen->fixture().setRegisterPair(kBlockB + 4, 4800);
    readBlocks();
    QCOMPARE(m_canopen->page().findChild<QComboBox*>("rs485BaudCombo")->currentText(), QStringLiteral("9600 "));
}

void CommPageTest::aFailedReadChangesNothing() {
    // With the port closed, the read fails at once, and the message is the master's own text for
    // PortNotOpen.
    m_canopen->fixture().dialog().m_session.master().closePort();
    m_canopen->fixture().click("readCommButton");
    QCOMPARE(m_canopen->messages(), QStringList{QString::fromStdString(CModbusMaster::resultText(PortNotOpen))});
    QVERIFY(m_canopen->pageEdit("nodeIdEdit")->text().isEmpty());
    QCOMPARE(m_canopen->page().findChild<QComboBox*>("commModeCombo")->currentIndex(), -1);
    QVERIFY(!m_canopen->pageButton("configureCommButton")->isEnabled());

    // Block A refused after block B was read: still nothing shown.
    QVERIFY(m_canopen->fixture().openPort());
    // Cleared so that the size check below counts only the message from the second read.
    m_canopen->clearMessages();
    // The fault is armed on block A only, so block B is read first. The still-empty node id shows
    // that the page does not apply block B on its own when block A fails.
    m_canopen->sim().setRegisterFault(kBlockA, 2, 2);
    m_canopen->fixture().click("readCommButton");
    QCOMPARE(m_canopen->messages().size(), 1);
    QVERIFY(m_canopen->pageEdit("nodeIdEdit")->text().isEmpty());
}

void CommPageTest::configureTakesTypedIdentifiersAndTimes_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("nodeId");
    QTest::addColumn<QString>("brakeTime");
    QTest::addColumn<int>("addressWord");
    QTest::addColumn<int>("nodeIdWord");
    QTest::addColumn<int>("brakeWord");
    // Identifiers accept either "0x" or "0X", with hex digits in either case. Braking times are
    // multiplied by ten into one integer word: "2.55" gives 25, "0.1" gives 1 and "6553" gives
    // 65530.
    QTest::newRow("hexadecimal") << "0x0A"
                                 << "0x0a"
                                 << "2.55" << 10 << 10 << 25;
    QTest::newRow("upper-case X") << "0X0B"
                                  << "0X0A"
                                  << "0.1" << 11 << 10 << 1;
    QTest::newRow("decimal") << "10"
                             << "31"
                             << "6553" << 10 << 31 << 65530;
}

void CommPageTest::configureTakesTypedIdentifiersAndTimes() {
    QFETCH(QString, address);
    QFETCH(QString, nodeId);
    QFETCH(QString, brakeTime);
    QFETCH(int, addressWord);
    QFETCH(int, nodeIdWord);
    QFETCH(int, brakeWord);
    // The read comes first so configure is enabled and the untouched fields hold valid values;
    // only three fields are then overwritten.
    readBlocks();
    m_canopen->pageEdit("slaveAddressEdit")->setText(address);
    m_canopen->pageEdit("nodeIdEdit")->setText(nodeId);
    m_canopen->pageEdit("brakeTimeEdit")->setText(brakeTime);
    m_canopen->fixture().click("configureCommButton");
    QCOMPARE(m_canopen->messages(), QStringList{kSuccess});
    sim::SimulatedDriver& sim = m_canopen->sim();
    // The address goes to word 3, the node id to word 1 and the braking time to word 1 of block A.
    QCOMPARE(int{sim.holdingRegister(kBlockB + 3)}, addressWord);
    QCOMPARE(int{sim.holdingRegister(kBlockB + 1)}, nodeIdWord);
    QCOMPARE(int{sim.holdingRegister(kBlockA + 1)}, brakeWord);
}

// Words a field cannot show (a mode beyond the list, a baud rate no item has, word 7 = 5, other
// bits beside bit 0) go back as they came.
void CommPageTest::unchangedConfigureWritesBackWhatWasRead() {
    uitest::MainWindowFixture& f = m_canopen->fixture();
    // Mode 7 lies past the three items, 4800 matches no baud item, parity 6 matches no item, and
    // word 7 = 5 is neither of the values the box writes. Each must survive a configure made
    // without any edit.
    const std::uint16_t blockB[] = {7, 0x0A, 9, 5, 0x0000, 4800, 6, 5, 3, 1000};
    for (std::uint16_t word = 0; word < 10; ++word)
        f.setRegister(static_cast<std::uint16_t>(kBlockB + word), blockB[word]);
    // 0x0006 has bit 0 clear and bits 1 and 2 set. The box shows only bit 0, so configure must
    // keep the other two bits.
    f.setRegister(kBlockA, 0x0006);
    f.setRegister(kBlockA + 1, 25);
    readBlocks();
    m_canopen->fixture().click("configureCommButton");
    QCOMPARE(m_canopen->messages(), QStringList{kSuccess});
    for (std::uint16_t word = 0; word < 10; ++word)
        QCOMPARE(m_canopen->sim().holdingRegister(static_cast<std::uint16_t>(kBlockB + word)), blockB[word]);
    QCOMPARE(int{m_canopen->sim().holdingRegister(kBlockA)}, 0x0006);
    QCOMPARE(int{m_canopen->sim().holdingRegister(kBlockA + 1)}, 25);
}

void CommPageTest::clearingTheDefaultsBoxWritesOne() {
    // Word 7 = 0 reads as a checked defaults box; clearing the box makes configure write 1 into
    // word 7.
    m_canopen->fixture().setRegister(kBlockB + 7, 0);
    readBlocks();
    auto* box = m_canopen->page().findChild<QCheckBox*>("defaultRs485Check");
    QVERIFY(box->isChecked());
    box->click();
    m_canopen->fixture().click("configureCommButton");
    QCOMPARE(int{m_canopen->sim().holdingRegister(kBlockB + 7)}, 1);
}

void CommPageTest::outOfRangeIsRefusedBeforeTraffic_data() {
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("prompt");
    // Both prompts quote the allowed range. 6553.5 is 65535 tenths, so "9999" exceeds it while
    // "6553" in the configure rows fits.
    const QString brake = QStringLiteral("“请填入一个在0和6553.5之间的数字。”");
    const QString word = QStringLiteral("“请填入一个在0和65535之间的整数。”");
    QTest::newRow("braking time too long") << "brakeTimeEdit"
                                           << "9999" << brake;
    QTest::newRow("negative braking time") << "brakeTimeEdit"
                                           << "-1" << brake;
    QTest::newRow("negative heartbeat") << "heartbeatEdit"
                                        << "-5" << word;
    QTest::newRow("negative node id") << "nodeIdEdit"
                                      << "-1" << word;
    // A minus sign is refused with a hex prefix too, under the same whole-word range.
    QTest::newRow("negative address") << "slaveAddressEdit"
                                      << "-0x1" << word;
}

void CommPageTest::outOfRangeIsRefusedBeforeTraffic() {
    QFETCH(QString, edit);
    QFETCH(QString, text);
    QFETCH(QString, prompt);
    readBlocks();
    // Frames from the preceding read are dropped, so any frame left afterwards could only come
    // from configure.
    m_canopen->sim().clearReceivedFrames();
    QLineEdit* field = m_canopen->pageEdit(qPrintable(edit));
    field->setText(text);
    m_canopen->fixture().click("configureCommButton");
    QCOMPARE(m_canopen->messages(), QStringList{prompt});
    QVERIFY2(m_canopen->fixture().framesReceived().empty(), "nothing was written");
    // After refusing, the page moves focus to the offending field.
    QVERIFY(field->hasFocus());
}

// ---- The list ----

void CommPageTest::listHasSixCentredColumnsAndSelectsRows() {
    QTreeWidget* list = m_canopen->list();
    const QStringList headers = {"通讯对象", "COB-ID", "传输类型", "禁止时间", "事件时间", "映射数"};
    // Expected pixel widths of the six columns, in header order.
    const int widths[] = {72, 85, 72, 72, 72, 65};
    QCOMPARE(list->columnCount(), headers.size());
    for (int column = 0; column < list->columnCount(); ++column) {
        QCOMPARE(list->headerItem()->text(column), headers[column]);
        QCOMPARE(list->headerItem()->textAlignment(column), int{Qt::AlignCenter});
        QCOMPARE(list->columnWidth(column), widths[column]);
    }
    QCOMPARE(list->selectionBehavior(), QAbstractItemView::SelectRows);
    // Rows are flat, so no root decoration is drawn.
    QVERIFY(!list->rootIsDecorated());
}

void CommPageTest::loadFillsEveryRowAndSaysSo() {
    QAbstractButton* load = m_canopen->pageButton("loadListButton");
    load->click();
    // Right after the click the load is still running as a job: m_loading is 1, and the button is
    // disabled with the ellipsis text.
    QCOMPARE(m_canopen->page().m_loading, 1);
    QCOMPARE(load->text(), QStringLiteral("载入…"));
    QVERIFY(!load->isEnabled());
    QVERIFY(m_canopen->waitIdle());
    QCOMPARE(load->text(), QStringLiteral("载入"));
    QVERIFY(load->isEnabled());
    QCOMPARE(m_canopen->messages(), QStringList{QStringLiteral("读取完毕")});
    // Once the load ends, the session reports idle, so other users of the line may proceed.
    QVERIFY(m_canopen->fixture().dialog().m_session.idle());

    QTreeWidget* list = m_canopen->list();
    const QStringList names = {"RPDO1", "RPDO2", "RPDO3", "RPDO4", "TPDO1", "TPDO2", "TPDO3", "TPDO4", "SYNC"};
    QCOMPARE(list->topLevelItemCount(), names.size());
    for (int position = 0; position < list->topLevelItemCount(); ++position) {
        QTreeWidgetItem* item = list->topLevelItem(position);
        QCOMPARE(item->text(0), names[position]);
        // kRowRole holds the row's fixed identity (0–8 in the order of names above) and
        // kLoadedRole is 1 once every value of the row was read. Here identity and position
        // coincide because the load completed.
        QCOMPARE(item->data(0, CCommParamPage::kRowRole).toInt(), position);
        QCOMPARE(item->data(0, CCommParamPage::kLoadedRole).toInt(), 1);
        QCOMPARE(item->textAlignment(1), int{Qt::AlignCenter});
    }
    // Identity 4 is TPDO1: COB-ID shown as eight hex digits with an "h" suffix, then transmission
    // type, inhibit time, event time and mapping count.
    const QStringList tpdo1 = {"TPDO1", "40000181h", "255", "0", "100", "2"};
    for (int column = 0; column < tpdo1.size(); ++column) QCOMPARE(m_canopen->rowText(4, column), tpdo1[column]);
    QCOMPARE(m_canopen->rowText(1, 1), QStringLiteral("80000301h"));
    QCOMPARE(m_canopen->rowText(8, 1), QStringLiteral("00000080h"));
    QCOMPARE(m_canopen->rowText(8, 4), QStringLiteral("0"));
    // The SYNC row has no transmission type; its event-time column carries the cycle period
    // instead.
    QVERIFY(m_canopen->rowText(8, 2).isEmpty());
    // Identity 5 is TPDO2; the object model keeps its COB-ID with the high flag bits as read, and
    // its mapping count.
    const driver::PdoRecord& record = m_canopen->objects().pdoRecord(5);
    QCOMPARE(record.cobId.value(), 0xC0000281u);
    QCOMPARE(int{record.mappingCount}, 2);
}

// After a load stopped at TPDO3 the SYNC row stands at its position: double-click and refreshList
// still reach the SYNC row through its identity, and the half-loaded row stays as it was.
void CommPageTest::aLoadStoppedAtARowKeepsRowsByIdentity() {
    // The fault on subindex 2 of 0x1802 stops the load inside TPDO3 (identity 6) after its COB-ID
    // cell was filled.
    m_canopen->sim().setObjectFault(0x1802, 2, 0x06090011);
    QVERIFY(m_canopen->loadList());
    QCOMPARE(m_canopen->messages(),
             QStringList{QStringLiteral("访问对象(索引号:0x1802,子索引:2)传送终止：子索引不存在 (0x06090011)")});
    QTreeWidget* list = m_canopen->list();
    // Eight rows: six full PDO rows, then SYNC at position 6 and the half-loaded TPDO3 at position
    // 7. Positions and identities now differ, and rowText and rowLoaded go by identity.
    QCOMPARE(list->topLevelItemCount(), 8);
    QCOMPARE(list->topLevelItem(6)->text(0), QStringLiteral("SYNC"));
    QCOMPARE(list->topLevelItem(7)->text(0), QStringLiteral("TPDO3"));
    QVERIFY(m_canopen->rowLoaded(8));
    QVERIFY(!m_canopen->rowLoaded(6));
    QCOMPARE(m_canopen->rowText(6, 1), QStringLiteral("C0000381h"));
    QVERIFY(m_canopen->rowText(6, 2).isEmpty());

    // Identity 6 is the half-loaded TPDO3 and opens nothing; identity 8 is SYNC and opens the SYNC
    // editor although it sits at position 6.
    m_canopen->doubleClickRow(6);
    QVERIFY2(!m_canopen->pdoEditor().isVisible() && !m_canopen->syncEditor().isVisible(), "half-loaded");
    m_canopen->doubleClickRow(8);
    QVERIFY(m_canopen->syncEditor().isVisible());
    QVERIFY(!m_canopen->pdoEditor().isVisible());

    m_canopen->clearMessages();
    // A cycle period typed as 2 shows as 2000 in the event-time cell, a factor of 1000 between the
    // editor and the list.
    m_canopen->syncEdit("cyclePeriodEdit")->setText(QStringLiteral("2"));
    QVERIFY(m_canopen->press(m_canopen->syncButton("configureButton")));
    QCOMPARE(m_canopen->messages(), QStringList{kSuccess});
    QCOMPARE(m_canopen->rowText(8, 4), QStringLiteral("2000"));
    QCOMPARE(m_canopen->rowText(8, 1), QStringLiteral("00000080h"));
    QCOMPARE(m_canopen->rowText(6, 1), QStringLiteral("C0000381h"));
    QVERIFY2(m_canopen->rowText(6, 4).isEmpty(), "no PDO value written into the half-loaded row");
    QVERIFY(m_canopen->rowText(6, 5).isEmpty());
}

void CommPageTest::withThePortClosedTheLoadLeavesEmptyRows() {
    // With the port closed, the load fails on its first object, RPDO1.
    m_canopen->fixture().dialog().m_session.master().closePort();
    QVERIFY(m_canopen->loadList());
    QCOMPARE(m_canopen->messages(), QStringList{QString::fromStdString(CModbusMaster::resultText(PortNotOpen))});
    QTreeWidget* list = m_canopen->list();
    // Only two rows: SYNC placed just before the row where the load stopped, as in the TPDO3 case,
    // with RPDO1 after it.
    QCOMPARE(list->topLevelItemCount(), 2);
    QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("SYNC"));
    QCOMPARE(list->topLevelItem(1)->text(0), QStringLiteral("RPDO1"));
    // Identity 0 (RPDO1) and identity 8 (SYNC) are both unloaded and have every cell past the name
    // empty.
    for (int row : {0, 8}) {
        QVERIFY(!m_canopen->rowLoaded(row));
        for (int column = 1; column < CCommParamPage::ColumnCount; ++column)
            QVERIFY(m_canopen->rowText(row, column).isEmpty());
    }
    m_canopen->doubleClickRow(8);
    QVERIFY2(!m_canopen->syncEditor().isVisible(), "a SYNC row that was not read does not open");
}

void CommPageTest::aSyncObjectTheDriverLacksLeavesItsRowOpen_data() {
    QTest::addColumn<int>("object");
    QTest::addColumn<QString>("cobIdCell");
    QTest::addColumn<QString>("cycleCell");
    QTest::addColumn<QStringList>("editorTexts");  // COB-ID, cycle period, window length
    // A missing 0x1007 leaves the cycle cell "0" (editor "0.000") and an empty window length; a
    // missing 0x1006 leaves the cycle period empty in both places. The COB-ID is shown in both
    // cases.
    QTest::newRow("no window length (0x1007)") << 0x1007 << "00000080h"
                                               << "0" << QStringList{"0x80", "0.000", ""};
    QTest::newRow("no cycle period (0x1006)") << 0x1006 << "00000080h"
                                              << "" << QStringList{"0x80", "", ""};
}

// 0x1006 and 0x1007 are optional objects: a driver without one says so once, and the SYNC row
// shows what was read, leaves only the cell of what is missing empty, and still opens.
void CommPageTest::aSyncObjectTheDriverLacksLeavesItsRowOpen() {
    QFETCH(int, object);
    QFETCH(QString, cobIdCell);
    QFETCH(QString, cycleCell);
    QFETCH(QStringList, editorTexts);
    // Subindex 0 with this code marks the whole object as absent, which the load reports and then
    // goes past.
    m_canopen->sim().setObjectFault(static_cast<std::uint16_t>(object), 0, 0x06020000);
    QVERIFY(m_canopen->loadList());
    // The object is formatted as four hex digits. Unlike a stopped load, the message is followed
    // by "读取完毕", because the load went on to the end.
    QCOMPARE(m_canopen->messages(),
             (QStringList{QStringLiteral("访问对象(索引号:0x%1,子索引:0)传送终止：对象字典中对象不存在 (0x06020000)")
                              .arg(object, 4, 16, QLatin1Char('0')),
                          QStringLiteral("读取完毕")}));
    QCOMPARE(m_canopen->rowText(8, CCommParamPage::CobIdColumn), cobIdCell);
    QCOMPARE(m_canopen->rowText(8, CCommParamPage::EventTimeColumn), cycleCell);
    // The row counts as loaded despite the gap, which is why it opens below.
    QVERIFY(m_canopen->rowLoaded(8));
    m_canopen->doubleClickRow(8);
    QVERIFY(m_canopen->syncEditor().isVisible());
    const QStringList shown = {m_canopen->syncEdit("cobIdEdit")->text(), m_canopen->syncEdit("cyclePeriodEdit")->text(),
                               m_canopen->syncEdit("windowLengthEdit")->text()};
    QCOMPARE(shown, editorTexts);
}

// A failure's message box runs an event loop of its own. What the load posted after the failure
// (the SYNC row, "载入" back) must not appear behind the box, but once it is closed.
void CommPageTest::updatesAfterAFailureWaitForItsBox() {
    m_canopen->sim().setObjectFault(0x1802, 2, 0x06090011);
    QAbstractButton* load = m_canopen->pageButton("loadListButton");
    // Snapshot of what the user could see behind a box: its text, whether the SYNC row exists yet,
    // and whether "载入" is enabled.
    struct Behind {
        QString message;
        bool syncRow;
        bool loadEnabled;
    };
    std::vector<Behind> behind;
    // Runs the load and calls the second lambda from inside each message box's own event loop,
    // while the box is still up.
    const bool loaded = m_canopen->lookBehindEachBox(
        [&] { return m_canopen->loadList(); },
        [&](const uitest::RecordedMessage& message) {
            behind.push_back({message.text, m_canopen->page().listItem(8) != nullptr, load->isEnabled()});
        });
    QVERIFY(loaded);
    // Exactly one box, for the 0x1802 failure; the load stops there.
    QCOMPARE(behind.size(), std::size_t{1});
    QCOMPARE(behind[0].message,
             QStringLiteral("访问对象(索引号:0x1802,子索引:2)传送终止：子索引不存在 (0x06090011)"));
    QVERIFY2(!behind[0].syncRow, "the SYNC row waits for the box");
    QVERIFY2(!behind[0].loadEnabled, "\"载入\" waits for the box");
    // After the box closed, the deferred updates landed: the SYNC row exists and the button is
    // enabled again.
    QVERIFY(m_canopen->page().listItem(8) != nullptr);
    QVERIFY(load->isEnabled());
}

void CommPageTest::whileLoadingTheButtonsAreHeldAndRowsDoNotOpen() {
    QVERIFY(m_canopen->loadList());
    m_canopen->doubleClickRow(8);
    QVERIFY(m_canopen->syncEditor().isVisible());
    m_canopen->clearMessages();
    // Each simulated reply is delayed by 15 ms, so the load is still running when the checks below
    // inspect it.
    m_canopen->sim().setDelayMs(15);
    m_canopen->pageButton("loadListButton")->click();
    // The first row appearing shows the load has started but, given the delay, not yet finished.
    QTRY_VERIFY(m_canopen->list()->topLevelItemCount() >= 1);
    // The session reports the line as busy on behalf of the page.
    QVERIFY(m_canopen->fixture().dialog().m_session.busy(&m_canopen->page()));
    // The SYNC editor left open from the first load keeps its window, but its read and configure
    // buttons are held while the load runs.
    QVERIFY(!m_canopen->syncButton("readButton")->isEnabled());
    QVERIFY(!m_canopen->syncButton("configureButton")->isEnabled());
    QVERIFY(!m_canopen->pageButton("storeButton")->isEnabled());
    // Position 0 is RPDO1 here, which would open the PDO editor if rows opened during a load.
    m_canopen->doubleClickRow(0);
    QVERIFY2(!m_canopen->pdoEditor().isVisible(), "rows do not open while loading");
    QVERIFY(m_canopen->waitIdle());
    QVERIFY(m_canopen->fixture().dialog().m_session.idle());
    // Once the load has ended, the SYNC editor's buttons are released again.
    QVERIFY(m_canopen->syncButton("readButton")->isEnabled());
    QVERIFY(m_canopen->syncButton("configureButton")->isEnabled());
}

void CommPageTest::enterOnARowOpensItsEditor() {
    QVERIFY(m_canopen->loadList());
    QTreeWidget* list = m_canopen->list();
    // Focus and current item are set first so the Return key reaches the SYNC row, found through
    // its identity by listItem(8).
    list->setFocus();
    list->setCurrentItem(m_canopen->page().listItem(8));
    QTest::keyClick(list, Qt::Key_Return);
    QVERIFY(m_canopen->syncEditor().isVisible());
}

void CommPageTest::storeFollowsWhatWasConfigured() {
    // With nothing configured yet, the model has nothing unsaved.
    QVERIFY(!m_canopen->objects().unsaved());
    QAbstractButton* store = m_canopen->pageButton("storeButton");
    // Never enabled here; the handler still refuses without traffic.
    m_canopen->page().OnStore();
    QCOMPARE(m_canopen->messages(), QStringList{QStringLiteral("没有要保存的参数")});
    QVERIFY(m_canopen->fixture().framesReceived().empty());

    QVERIFY(m_canopen->loadList());
    m_canopen->doubleClickRow(8);
    // Pressing configure in the SYNC editor, even without edits, marks the objects unsaved and
    // enables the store button.
    QVERIFY(m_canopen->press(m_canopen->syncButton("configureButton")));
    QVERIFY(m_canopen->objects().unsaved());
    QVERIFY(store->isEnabled());
    // A second load must not clear the unsaved flag or disable store.
    QVERIFY(m_canopen->loadList());
    QVERIFY2(store->isEnabled(), "a load keeps what was configured storable");

    m_canopen->clearMessages();
    QVERIFY(m_canopen->press(store));
    QCOMPARE(m_canopen->messages(), QStringList{QStringLiteral("保存成功")});
    // storeCount counts stores that reached the simulator: one here.
    QCOMPARE(m_canopen->sim().storeCount(), 1u);
    QVERIFY(!m_canopen->objects().unsaved());
    QVERIFY(!store->isEnabled());
}

void CommPageTest::aRefusedStoreKeepsTheConfigurationUnsaved() {
    QVERIFY(m_canopen->loadList());
    m_canopen->doubleClickRow(8);
    QVERIFY(m_canopen->press(m_canopen->syncButton("configureButton")));
    // The fault is armed after configure, so only the store's write to 0x1010 subindex 1 is
    // refused.
    m_canopen->sim().setObjectFault(0x1010, 1, 0x08000020);
    m_canopen->clearMessages();
    QVERIFY(m_canopen->press(m_canopen->pageButton("storeButton")));
    QCOMPARE(
        m_canopen->messages(),
        QStringList{QStringLiteral("访问对象(索引号:0x1010,子索引:1)传送终止：数据不能传送或保存到应用 (0x08000020)")});
    // After the refusal the configuration stays unsaved, store stays enabled and the simulator
    // counted no store.
    QVERIFY(m_canopen->objects().unsaved());
    QVERIFY(m_canopen->pageButton("storeButton")->isEnabled());
    QCOMPARE(m_canopen->sim().storeCount(), 0u);
}

// The status poll stands aside while the load holds the line, and resumes once it has ended.
void CommPageTest::theStatusPollStandsAsideWhileTheLoadHoldsTheLine() {
    uitest::MainWindowFixture& f = m_canopen->fixture();
    // The gate holds the first SDO upload frame on the dialog's line, pausing the load
    // mid-transfer while it owns the line.
    uitest::LineGate gate(f.dialog(), uitest::isSdoUpload);
    m_canopen->pageButton("loadListButton")->click();
    QVERIFY(gate.waitHeld(uitest::kJobTimeoutMs));
    // Polling starts only after the gate holds, so any frame seen below would be the poll cutting
    // in.
    f.startPolling();
    m_canopen->sim().clearReceivedFrames();
    // Three timer periods give the poll several chances to send if it did not stand aside.
    QTest::qWait(3 * CDemoDlg::kTimerPeriodMs);
    // The result is captured and the gate released before verifying, because a failing QVERIFY
    // returns at once and would leave the load held.
    const bool pollStoodAside = f.framesReceived().empty();
    gate.release();
    QVERIFY(pollStoodAside);
    QVERIFY(m_canopen->waitIdle());
    // Frames from the load are dropped so the wait below sees only the poll's resumed traffic.
    m_canopen->sim().clearReceivedFrames();
    QTRY_VERIFY_WITH_TIMEOUT(!f.framesReceived().empty(), uitest::kJobTimeoutMs);
    const std::uint16_t status = driver::kRealtimeStatus.start;
    // Expected Modbus read-holding-registers request: slave 1, function 0x03, start address high
    // and low byte, count as two bytes, with withCrc appending the checksum.
    QCOMPARE(f.lastFrameReceived(),
             uitest::withCrc({0x01, 0x03, static_cast<std::uint8_t>(status >> 8), static_cast<std::uint8_t>(status),
                              0x00, static_cast<std::uint8_t>(driver::kRealtimeStatus.count)}));
}

QOVA_UI_TEST_MAIN(CommPageTest)
#include "test_comm_page.moc"
