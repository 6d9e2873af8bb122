// The “访问对象字典” tool window against the simulated driver: the SDO frame each command sends
// and the tunnel registers it writes, the reading of each reply command, the conversions and
// normalisations of its fields, failures and the closed port, and hiding on close. The two reply
// commands the simulated driver never gives (a three-byte upload, a command without a reading)
// come from a scripted driver.
#include "platform/port_names.h"
#include "support/field_typing.h"
#include "support/main_window_fixture.h"
#include "support/pty_pair.h"
#include "support/scripted_peer.h"
#include "support/sdo_frames.h"
#include "support/ui_test_main.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>
#include <optional>

using uitest::Frame;
using uitest::MainWindowFixture;
using uitest::tunnelReadFrame;
using uitest::tunnelWriteFrame;

namespace {

enum class Field { Hex, Decimal };

// A driver that takes every tunnel request and reads back the given reply registers.
testsupport::Responder tunnelAnswering(const SdoBlock& reply) {
    // Each call of the returned responder answers one request from the window with the chunks it
    // returns; the lambda keeps its own copy of reply, so every later tunnel read gets the same
    // block.
    return [reply](const testsupport::Bytes& request) -> std::vector<testsupport::Chunk> {
        // A request shorter than eight bytes gets no chunks, so it goes unanswered.
        if (request.size() < 8) return {};
        // A request whose second byte is 0x10 is a register write; it gets a fixed CRC-completed
        // reply naming start 0x0200 and count 6, whatever it asked to write.
        if (request[1] == 0x10) return {{{}, testsupport::withCrc({request[0], 0x10, 0x02, 0x00, 0x00, 0x06})}};
        // Every other request is answered as a tunnel read that carries reply, with the request's
        // own first byte echoed at the front.
        return {{{}, uitest::tunnelReadAnswer(request[0], reply)}};
    };
}

}  // namespace

// Both metatypes are needed before QTest::addColumn can hold Field and uitest::Pass values in data
// rows.
Q_DECLARE_METATYPE(Field)
Q_DECLARE_METATYPE(uitest::Pass)

class ObjDictDlgTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startsEmptyWithUploadChosenAndLabelsAsBuddies();
    void commandChoiceEnablesTheDataFields();
    void operationShowsFramesAndReading_data();
    void operationShowsFramesAndReading();
    void downloadReachesTheObject();
    void abortIsAReadingNotAMessage();
    void uploadOfThreeBytesAndUnknownReplyCommand();
    void dataFieldsConvertWhenTheFocusLeaves_data();
    void dataFieldsConvertWhenTheFocusLeaves();
    void indexAndSubindexAreNormalised_data();
    void indexAndSubindexAreNormalised();
    void aFieldPassedThroughIsConvertedAgain_data();
    void aFieldPassedThroughIsConvertedAgain();
    void textTypedButNotLeftIsReadTheSame();
    void returnKeyFinishesTheEditOnly();
    void failedTransactionEmptiesTheDisplayAfterItsMessage_data();
    void failedTransactionEmptiesTheDisplayAfterItsMessage();
    void closedPortShowsItsMessage();
    void closingHidesAndKeepsContents();
    void tornDownWhileAFieldIsBeingEdited();

private:
    CObjDictDlg& window();
    // Looks the child up by object name on each call and returns null when no child has that name.
    QLineEdit* edit(const char* name) { return window().findChild<QLineEdit*>(QString::fromLatin1(name)); }
    QComboBox* commands() { return window().findChild<QComboBox*>(QStringLiteral("commandCombo")); }
    QPushButton* operateButton() { return window().findChild<QPushButton*>(QStringLiteral("operateButton")); }
    // Dereferences the lookup without a null check, so it needs the label named readingValue to
    // exist.
    QString reading() { return window().findChild<QLabel*>(QStringLiteral("readingValue"))->text(); }
    // Types text into the named field and then moves the focus to the operate button, so the
    // field's leave-focus conversion runs before the caller checks it.
    bool type(const char* field, const QString& text) { return uitest::typeAndLeave(edit(field), text, operateButton()); }
    // Chooses the command and fills the fields as a person does, then presses "操作".
    bool operate(int command, const QString& index, const QString& subindex, const QString& data = {});
    // Returns the sent frame, the reply frame and the reading in that order, so a test can compare
    // all three at once.
    QStringList displayed() { return {edit("sentEdit")->text(), edit("replyEdit")->text(), reading()}; }

    std::unique_ptr<MainWindowFixture> m_fixture;
};

// Each test gets a new main window and simulator, so no object value or fault carries over from
// one test to the next.
void ObjDictDlgTest::init() {
    m_fixture = std::make_unique<MainWindowFixture>();
    QVERIFY(m_fixture->simulatorRunning());
}

void ObjDictDlgTest::cleanup() { m_fixture.reset(); }

// The window as the person opens it: from the menu, centred over the main window.
CObjDictDlg& ObjDictDlgTest::window() {
    CDemoDlg& dialog = m_fixture->dialog();
    // The menu action is triggered only while the window is hidden, so a call made while it is
    // open reuses it as it is.
    if (!dialog.m_objDictDlg.isVisible()) {
        m_fixture->child<QAction>("objDictToolAction")->trigger();
        // Only warns, because the method must still return the reference; a window that never
        // appears then fails in the caller's own checks.
        if (!QTest::qWaitForWindowExposed(&dialog.m_objDictDlg)) qWarning("the object dictionary window is not shown");
    }
    return dialog.m_objDictDlg;
}

bool ObjDictDlgTest::operate(int command, const QString& index, const QString& subindex, const QString& data) {
    // The command is set before typing, because the data fields convert for the width of the
    // command chosen when they are left.
    commands()->setCurrentIndex(command);
    if (!type("indexEdit", index) || !type("subindexEdit", subindex)) return false;
    // An empty data argument leaves the data field untouched, so an upload keeps whatever text the
    // field already holds.
    if (!data.isEmpty() && !type("dataEdit", data)) return false;
    // The received frames are cleared just before the click, so framesReceived() afterwards holds
    // only this operation's frames.
    m_fixture->sim().clearReceivedFrames();
    operateButton()->click();
    // Waits for the transaction to finish so the displayed fields and the simulator's state are
    // final when the caller reads them.
    m_fixture->settle();
    return true;
}

void ObjDictDlgTest::startsEmptyWithUploadChosenAndLabelsAsBuddies() {
    CObjDictDlg& dlg = window();
    QCOMPARE(dlg.windowTitle(), QStringLiteral("访问对象字典"));
    QCOMPARE(dlg.findChild<QGroupBox*>()->title(), QStringLiteral("访问对象字典"));
    // Each label is paired with the widget it should focus, and captions holds the expected text
    // at the same position.
    const std::pair<const char*, const char*> buddies[] = {
        {"commandLabel", "commandCombo"}, {"indexLabel", "indexEdit"}, {"subindexLabel", "subindexEdit"},
        {"dataLabel", "dataEdit"},        {"decimalLabel", "decimalEdit"}, {"sentLabel", "sentEdit"},
        {"replyLabel", "replyEdit"},      {"readingLabel", "readingValue"},
    };
    const QStringList captions = {"命令:", "索引:0x", "子索引:", "数据:0x", "十进制:", "发送:", "应答:", "解析:"};
    for (std::size_t i = 0; i < std::size(buddies); ++i) {
        auto* label = dlg.findChild<QLabel*>(QString::fromLatin1(buddies[i].first));
        QVERIFY2(label != nullptr, buddies[i].first);
        QCOMPARE(label->text(), captions[static_cast<int>(i)]);
        QCOMPARE(label->buddy(), dlg.findChild<QWidget*>(QString::fromLatin1(buddies[i].second)));
    }
    QCOMPARE(operateButton()->text(), QStringLiteral("操作"));
    const QStringList items = {"0x40(读取)", "0x2F(写单字节)", "0x2B(写双字节)", "0x27(写三字节)", "0x23(写四字节)"};
    QCOMPARE(commands()->count(), items.size());
    for (int index = 0; index < items.size(); ++index) QCOMPARE(commands()->itemText(index), items[index]);
    // Index 0 is the upload, which takes no data, so the two data fields start disabled.
    QCOMPARE(commands()->currentIndex(), 0);
    for (const char* name : {"indexEdit", "subindexEdit", "dataEdit", "decimalEdit", "sentEdit", "replyEdit"})
        QCOMPARE(edit(name)->text(), QString());
    QCOMPARE(reading(), QString());
    QVERIFY(!edit("dataEdit")->isEnabled());
    QVERIFY(!edit("decimalEdit")->isEnabled());
    QVERIFY(edit("sentEdit")->isReadOnly());
    QVERIFY(edit("replyEdit")->isReadOnly());
    // Four hexadecimal digits hold a 16-bit index and eight hold 32 bits of data; eleven
    // characters fit the longest decimal, "-2147483648".
    QCOMPARE(edit("indexEdit")->maxLength(), 4);
    QCOMPARE(edit("dataEdit")->maxLength(), 8);
    QCOMPARE(edit("decimalEdit")->maxLength(), 11);
}

// Switching back to the upload disables the data fields but leaves their texts; the upload then
// sends data 0.
void ObjDictDlgTest::commandChoiceEnablesTheDataFields() {
    QVERIFY(m_fixture->openPort());
    // Commands 1 to 4 are the downloads of one to four bytes, and each one enables both data
    // fields.
    for (int command = 1; command <= 4; ++command) {
        commands()->setCurrentIndex(command);
        QVERIFY(edit("dataEdit")->isEnabled());
        QVERIFY(edit("decimalEdit")->isEnabled());
    }
    // The loop leaves command 4 (four bytes) chosen, so 0x12345678 converts to 305419896.
    QVERIFY(type("dataEdit", "12345678"));
    QCOMPARE(edit("decimalEdit")->text(), QStringLiteral("305419896"));
    // Switching back to the upload keeps both texts, but the frame still carries data 0.
    QVERIFY(operate(0, "1018", "1"));
    QVERIFY(!edit("dataEdit")->isEnabled());
    QVERIFY(!edit("decimalEdit")->isEnabled());
    QCOMPARE(edit("dataEdit")->text(), QStringLiteral("12345678"));
    QCOMPARE(edit("decimalEdit")->text(), QStringLiteral("305419896"));
    QCOMPARE(edit("sentEdit")->text(), QStringLiteral("40 18 10 01 00 00 00 00"));
    // An operation is one tunnel write of the SDO request followed by one tunnel read of the
    // reply.
    QCOMPARE(m_fixture->framesReceived(), (std::vector<Frame>{tunnelWriteFrame(0x40, 0x1018, 1, 0), tunnelReadFrame()}));
}

void ObjDictDlgTest::operationShowsFramesAndReading_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("index");
    QTest::addColumn<QString>("subindex");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("reading");
    // An upload reply command gives the data width; the value appears in hexadecimal padded to
    // that width and in decimal, for example 0x3A5 as 0x000003A5(933).
    QTest::newRow("upload of four bytes (0x43)")
        << 0 << "1018" << "1" << "" << "40 18 10 01 00 00 00 00" << "43 18 10 01 A5 03 00 00"
        << "索引号:0x1018 子索引:1 \n上传四字节数据：0x000003A5(933)";
    // One byte 0xFF is read as a signed byte, so the decimal shows -1.
    QTest::newRow("upload of one byte (0x4F), 255 is -1")
        << 0 << "1400" << "2" << "" << "40 00 14 02 00 00 00 00" << "4F 00 14 02 FF 00 00 00"
        << "索引号:0x1400 子索引:2 \n上传单字节数据：0xFF(-1)";
    QTest::newRow("upload of two bytes (0x4B)")
        << 0 << "1800" << "5" << "" << "40 00 18 05 00 00 00 00" << "4B 00 18 05 64 00 00 00"
        << "索引号:0x1800 子索引:5 \n上传双字节数据：0x0064(100)";
    // The one-byte command still sends all four data bytes of the field, low byte first, so 0x1234
    // goes out as 34 12 00 00.
    QTest::newRow("download of one byte: all four data bytes sent")
        << 1 << "1400" << "2" << "1234" << "2F 00 14 02 34 12 00 00" << "60 00 14 02 00 00 00 00"
        << "索引:0x1400 子索引:2 写入成功";
    QTest::newRow("download of two bytes")
        << 2 << "1400" << "3" << "FFFF" << "2B 00 14 03 FF FF 00 00" << "60 00 14 03 00 00 00 00"
        << "索引:0x1400 子索引:3 写入成功";
    // 0x000186A0 goes out low byte first as A0 86 01 00.
    QTest::newRow("download of four bytes")
        << 4 << "1006" << "0" << "000186A0" << "23 06 10 00 A0 86 01 00" << "60 06 10 00 00 00 00 00"
        << "索引:0x1006 子索引:0 写入成功";
}

void ObjDictDlgTest::operationShowsFramesAndReading() {
    QFETCH(int, command);
    QFETCH(QString, index);
    QFETCH(QString, subindex);
    QFETCH(QString, data);
    QFETCH(QString, sent);
    QFETCH(QString, reply);
    QFETCH(QString, reading);
    QVERIFY(m_fixture->openPort());
    QVERIFY(operate(command, index, subindex, data));
    // A successful operation shows no message box.
    QCOMPARE(displayed(), (QStringList{sent, reply, reading}));
    QVERIFY(m_fixture->messages().texts().isEmpty());

    // The frame shown is the request the tunnel carried: command, index, subindex, data high half first.
    const QStringList bytes = sent.split(' ');
    // Parses one space-separated hexadecimal byte of the shown frame.
    auto byte = [&bytes](int n) { return static_cast<std::uint8_t>(bytes[n].toUInt(nullptr, 16)); };
    // Rebuilds the data from bytes 4 to 7, low byte first: "A0 86 01 00" gives 0x000186A0.
    const std::uint32_t value = std::uint32_t{byte(7)} << 24 | std::uint32_t{byte(6)} << 16 | byte(5) << 8 | byte(4);
    // The index is also low byte first: bytes 1 and 2 of "23 06 10 00 …" give 0x1006.
    const auto objectIndex = static_cast<std::uint16_t>(byte(2) << 8 | byte(1));
    QCOMPARE(m_fixture->framesReceived(),
             (std::vector<Frame>{tunnelWriteFrame(byte(0), objectIndex, byte(3), value), tunnelReadFrame()}));
}

// A download changes the object by the command's width only; uploading it again reads it back.
void ObjDictDlgTest::downloadReachesTheObject() {
    QVERIFY(m_fixture->openPort());
    // The two-byte command is chosen before typing so that -1 converts to FFFF rather than another
    // width.
    commands()->setCurrentIndex(2);
    QVERIFY(type("decimalEdit", "-1"));
    QCOMPARE(edit("dataEdit")->text(), QStringLiteral("FFFF"));
    QVERIFY(operate(2, "1400", "3"));
    QCOMPARE(edit("sentEdit")->text(), QStringLiteral("2B 00 14 03 FF FF 00 00"));
    // Only the two bytes of the command reach the object: it holds 0xFFFF, not 0xFFFFFFFF.
    QCOMPARE(m_fixture->sim().objectValue(0x1400, 3), std::optional<std::uint32_t>(0xFFFF));

    // Reading the object back gives a two-byte upload, which shows 0xFFFF as -1.
    QVERIFY(operate(0, "1400", "3"));
    QCOMPARE(reading(), QStringLiteral("索引号:0x1400 子索引:3 \n上传双字节数据：0xFFFF(-1)"));

    // One byte of the four the field holds: 0x1234 sets the transmission type to 0x34.
    QVERIFY(operate(1, "1400", "2", "1234"));
    // The decimal field shows 52 (0x34) because a one-byte command keeps only the low byte of
    // 0x1234.
    QCOMPARE(edit("decimalEdit")->text(), QStringLiteral("52"));
    QCOMPARE(m_fixture->sim().objectValue(0x1400, 2), std::optional<std::uint32_t>(0x34));
}

void ObjDictDlgTest::abortIsAReadingNotAMessage() {
    QVERIFY(m_fixture->openPort());
    QVERIFY(operate(0, "2000", "0"));
    // An abort reply has command 0x80 and its code in bytes 4 to 7, low byte first, so 0x06020000
    // shows as 00 00 02 06.
    QCOMPARE(displayed(), (QStringList{"40 00 20 00 00 00 00 00", "80 00 20 00 00 00 02 06",
                                       "索引号:0x2000 子索引:0 \n传送中断：对象字典中对象不存在 (0x06020000)"}));
    // A four-byte download to 0x1000:0 is refused with the read-only abort 0x06010002.
    QVERIFY(operate(4, "1000", "0", "1"));
    QCOMPARE(displayed(), (QStringList{"23 00 10 00 01 00 00 00", "80 00 10 00 02 00 01 06",
                                       "索引号:0x1000 子索引:0 \n传送中断：试图写只读对象 (0x06010002)"}));
    // A fault code the window has no text for appears in the reading as the bare code in
    // hexadecimal.
    m_fixture->sim().setObjectFault(0x1018, 2, 0x12345678);
    QVERIFY(operate(0, "1018", "2"));
    QCOMPARE(reading(), QStringLiteral("索引号:0x1018 子索引:2 \n传送中断：未定义终止码(0x12345678)"));
    // Aborts show up only in the reading and raise no message box.
    QVERIFY(m_fixture->messages().texts().isEmpty());
}

// A driver on COM2 that answers what the simulated one never does.
void ObjDictDlgTest::uploadOfThreeBytesAndUnknownReplyCommand() {
    // The scripted peer sits on the pty's master end, and mapPort makes port 2 open the slave end.
    testsupport::PtyPair line;
    testsupport::ScriptedPeer driver(line.masterFd());
    platform::mapPort(2, line.slavePath());
    // Combo index 1 selects the second port, which the mapping above now serves.
    m_fixture->child<QComboBox>("portCombo")->setCurrentIndex(1);
    QVERIFY(m_fixture->openPort());

    driver.setResponder(tunnelAnswering({0x47, 0x2000, 1, 0, 0xFFFFFFFF}));
    QVERIFY(operate(0, "2000", "1"));
    // The reply data is 0xFFFFFFFF, but a three-byte upload keeps three bytes and reads them
    // unsigned: 0xFFFFFF(16777215), not -1 as the data field would show.
    QCOMPARE(displayed(), (QStringList{"40 00 20 01 00 00 00 00", "47 00 20 01 FF FF FF FF",
                                       "索引号:0x2000 子索引:1 \n上传三字节数据：0xFFFFFF(16777215)"}));

    // A command without a reading: its frame is shown, the reading stays as it was.
    driver.setResponder(tunnelAnswering({0x41, 0x2000, 2, 0, 0x00000010}));
    QVERIFY(operate(0, "2000", "2"));
    // The reply frame is replaced while the reading keeps the text of the previous operation.
    QCOMPARE(displayed(), (QStringList{"40 00 20 02 00 00 00 00", "41 00 20 02 10 00 00 00",
                                       "索引号:0x2000 子索引:1 \n上传三字节数据：0xFFFFFF(16777215)"}));
    // The reading names the reply's own object, which need not be the one asked for.
    driver.setResponder(tunnelAnswering({0x4B, 0x2001, 0x0105, 0, 0x00008000}));
    QVERIFY(operate(0, "2000", "2"));
    QCOMPARE(displayed(), (QStringList{"40 00 20 02 00 00 00 00", "4B 01 20 05 00 80 00 00",
                                       "索引号:0x2001 子索引:261 \n上传双字节数据：0x8000(-32768)"}));
    QVERIFY(m_fixture->messages().texts().isEmpty());
    // Three operations, each a tunnel write and a tunnel read, make six requests.
    QCOMPARE(driver.requests().size(), std::size_t{6});
}

void ObjDictDlgTest::dataFieldsConvertWhenTheFocusLeaves_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<Field>("typed");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("hex");
    QTest::addColumn<QString>("decimal");
    QTest::newRow("2 bytes: -1") << 2 << Field::Decimal << "-1" << "FFFF" << "-1";
    // A decimal entry keeps its text while the hexadecimal field shows the command's width: 300
    // keeps its low byte, 0x2C.
    QTest::newRow("1 byte: 300 keeps its low byte") << 1 << Field::Decimal << "300" << "2C" << "300";
    QTest::newRow("3 bytes: -1") << 3 << Field::Decimal << "-1" << "FFFFFF" << "-1";
    QTest::newRow("4 bytes: 2^32 - 1") << 4 << Field::Decimal << "4294967295" << "FFFFFFFF" << "4294967295";
    // 99999999999 wraps modulo 2^32 to 1215752191, which is 0x4876E7FF.
    QTest::newRow("4 bytes: overlong") << 4 << Field::Decimal << "99999999999" << "4876E7FF" << "99999999999";
    // Decimal text that is not a number converts to 0, padded to eight hexadecimal digits for four
    // bytes.
    QTest::newRow("4 bytes: no number") << 4 << Field::Decimal << "abc" << "00000000" << "abc";
    // A hexadecimal entry keeps its text, and its decimal is taken from the command's width only:
    // one byte of 0x1234 is 0x34, or 52.
    QTest::newRow("1 byte: 1234 reads 52, text kept") << 1 << Field::Hex << "1234" << "1234" << "52";
    QTest::newRow("1 byte: FF is -1") << 1 << Field::Hex << "FF" << "FF" << "-1";
    QTest::newRow("2 bytes: 8000") << 2 << Field::Hex << "8000" << "8000" << "-32768";
    QTest::newRow("3 bytes: FFFFFF is -1") << 3 << Field::Hex << "FFFFFF" << "FFFFFF" << "-1";
    // Three bytes are read signed: 0x800000 gives -8388608 and 0x7FFFFF gives 8388607.
    QTest::newRow("3 bytes: 800000") << 3 << Field::Hex << "800000" << "800000" << "-8388608";
    QTest::newRow("3 bytes: 7FFFFF") << 3 << Field::Hex << "7FFFFF" << "7FFFFF" << "8388607";
    QTest::newRow("4 bytes: FFFFFFFF is -1") << 4 << Field::Hex << "FFFFFFFF" << "FFFFFFFF" << "-1";
    // Hexadecimal text that is not a number reads as 0 and is left as typed.
    QTest::newRow("4 bytes: no number") << 4 << Field::Hex << "zz" << "zz" << "0";
}

void ObjDictDlgTest::dataFieldsConvertWhenTheFocusLeaves() {
    QFETCH(int, command);
    QFETCH(Field, typed);
    QFETCH(QString, text);
    QFETCH(QString, hex);
    QFETCH(QString, decimal);
    commands()->setCurrentIndex(command);
    QVERIFY(type(typed == Field::Hex ? "dataEdit" : "decimalEdit", text));
    QCOMPARE(edit("dataEdit")->text(), hex);
    QCOMPARE(edit("decimalEdit")->text(), decimal);
    QVERIFY(m_fixture->framesReceived().empty());
}

void ObjDictDlgTest::indexAndSubindexAreNormalised_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    // The index is hexadecimal, shown upper case and padded to four digits; -1 becomes FFFF.
    QTest::newRow("index 1a") << "indexEdit" << "1a" << "001A";
    QTest::newRow("index no number") << "indexEdit" << "zz" << "0000";
    QTest::newRow("index -1") << "indexEdit" << "-1" << "FFFF";
    // The subindex is decimal unless it starts with 0x or 0X; it shows as a decimal byte.
    QTest::newRow("subindex 0x10") << "subindexEdit" << "0x10" << "16";
    QTest::newRow("subindex 0X10") << "subindexEdit" << "0X10" << "16";
    // 300 keeps its low byte, 44, while an overlong number shows 255 and bare hex digits such as
    // "ff" read as 0.
    QTest::newRow("subindex 300") << "subindexEdit" << "300" << "44";
    QTest::newRow("subindex -1") << "subindexEdit" << "-1" << "255";
    QTest::newRow("subindex hex digits without x") << "subindexEdit" << "ff" << "0";
    QTest::newRow("subindex overlong") << "subindexEdit" << "99999999999" << "255";
    QTest::newRow("subindex blank") << "subindexEdit" << " " << "0";
}

void ObjDictDlgTest::indexAndSubindexAreNormalised() {
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    // qPrintable's pointer lasts only for the full expression, so each use calls it again.
    QVERIFY(type(qPrintable(field), text));
    QCOMPARE(edit(qPrintable(field))->text(), shown);
}

void ObjDictDlgTest::aFieldPassedThroughIsConvertedAgain_data() {
    QTest::addColumn<uitest::Pass>("way");
    QTest::newRow("keyboard") << uitest::Pass::Keyboard;
    QTest::newRow("mouse") << uitest::Pass::Mouse;
}

// Leaving a field converts it whether or not it was typed in since: after the command changed
// width, passing through the hexadecimal field reads it for the new width.
void ObjDictDlgTest::aFieldPassedThroughIsConvertedAgain() {
    QFETCH(uitest::Pass, way);
    // One byte is chosen first, so 0x1234 shows the decimal 52.
    commands()->setCurrentIndex(1);
    QVERIFY(type("dataEdit", "1234"));
    QCOMPARE(edit("decimalEdit")->text(), QStringLiteral("52"));
    commands()->setCurrentIndex(2);
    // Changing the command does not convert the fields again by itself.
    QCOMPARE(edit("decimalEdit")->text(), QStringLiteral("52"));
    QVERIFY(uitest::passThrough(edit("dataEdit"), way, edit("subindexEdit")));
    // Passing through the data field converts it again for two bytes: 0x1234 is 4660.
    QCOMPARE(edit("decimalEdit")->text(), QStringLiteral("4660"));
    QCOMPARE(edit("dataEdit")->text(), QStringLiteral("1234"));
    QVERIFY(m_fixture->framesReceived().empty());
}

// Sent before the focus left the fields (no focus change at all): the window reads them as if it
// had, so the frame carries what the fields show afterwards.
void ObjDictDlgTest::textTypedButNotLeftIsReadTheSame() {
    QVERIFY(m_fixture->openPort());
    commands()->setCurrentIndex(2);
    // typeInto leaves the focus in each field, so no leave-focus conversion runs before the click.
    QVERIFY(uitest::typeInto(edit("indexEdit"), "1400"));
    QVERIFY(uitest::typeInto(edit("subindexEdit"), "0x3"));
    QVERIFY(uitest::typeInto(edit("decimalEdit"), "-2"));
    m_fixture->sim().clearReceivedFrames();
    operateButton()->click();
    // Checked before settle(): the click itself normalises the fields, so 0x3 becomes 3 and -2
    // becomes FFFE for two bytes.
    QCOMPARE(edit("subindexEdit")->text(), QStringLiteral("3"));
    QCOMPARE(edit("dataEdit")->text(), QStringLiteral("FFFE"));
    m_fixture->settle();
    QCOMPARE(displayed(), (QStringList{"2B 00 14 03 FE FF 00 00", "60 00 14 03 00 00 00 00", "索引:0x1400 子索引:3 写入成功"}));
    // The frame carries the normalised values, so the object ends up holding 0xFFFE.
    QCOMPARE(m_fixture->sim().objectValue(0x1400, 3), std::optional<std::uint32_t>(0xFFFE));
}

// Enter ends the edit as leaving the field does, and sends nothing.
void ObjDictDlgTest::returnKeyFinishesTheEditOnly() {
    QVERIFY(m_fixture->openPort());
    QVERIFY(uitest::typeInto(edit("subindexEdit"), "0x10"));
    // Return normalises the subindex as leaving the field does: 0x10 shows as 16.
    QTest::keyClick(edit("subindexEdit"), Qt::Key_Return);
    QCOMPARE(edit("subindexEdit")->text(), QStringLiteral("16"));
    commands()->setCurrentIndex(2);
    QVERIFY(uitest::typeInto(edit("decimalEdit"), "-1"));
    QTest::keyClick(edit("decimalEdit"), Qt::Key_Enter);
    QCOMPARE(edit("dataEdit")->text(), QStringLiteral("FFFF"));
    // Neither Return nor Enter closes the window or presses "操作", so the sent field stays empty
    // and nothing goes on the wire.
    QVERIFY(window().isVisible());
    QCOMPARE(edit("sentEdit")->text(), QString());
    QVERIFY(m_fixture->framesReceived().empty());
}

void ObjDictDlgTest::failedTransactionEmptiesTheDisplayAfterItsMessage_data() {
    QTest::addColumn<bool>("silentObject");
    QTest::addColumn<int>("exception");
    QTest::addColumn<QString>("message");
    // Each row gives either a register exception code for the tunnel registers or an object that
    // never answers, along with the message box text that goes with it.
    QTest::newRow("exception on the tunnel") << false << 4 << "操作失败";
    QTest::newRow("tunnel not there") << false << 2 << "非法寄存器地址";
    QTest::newRow("no answer") << true << 0 << "通讯超时";
}

void ObjDictDlgTest::failedTransactionEmptiesTheDisplayAfterItsMessage() {
    QFETCH(bool, silentObject);
    QFETCH(int, exception);
    QFETCH(QString, message);
    QVERIFY(m_fixture->openPort());
    // The first upload succeeds so there is a reply on display that the failed one has to clear.
    QVERIFY(operate(0, "1018", "1"));
    QCOMPARE(edit("replyEdit")->text(), QStringLiteral("43 18 10 01 A5 03 00 00"));

    if (silentObject)
        m_fixture->sim().setObjectFault(0x1018, 2, std::nullopt);
    else
        m_fixture->sim().setRegisterFault(0x0200, 6, static_cast<std::uint8_t>(exception));
    // What the window shows while its message is up: the request just sent, the last reply.
    QStringList shownBehindMessage;
    // setMessageBoxFunction returns the function it replaces; the wrapper takes a snapshot of the
    // display and then calls that function, so the fixture still records the message.
    const ui::MessageBoxFunction recorder = ui::setMessageBoxFunction(
        [&](QWidget* parent, const QString& caption, const QString& text, ui::MessageIcon icon) {
            shownBehindMessage = displayed();
            recorder(parent, caption, text, icon);
        });
    const bool operated = operate(0, "1018", "2");
    // The previous function is put back at once, before any check can end the test early.
    ui::setMessageBoxFunction(recorder);
    QVERIFY(operated);

    QCOMPARE(m_fixture->messages().texts(), QStringList{message});
    // While the message is up, the sent field already holds the new request.
    QCOMPARE(shownBehindMessage.value(0), QStringLiteral("40 18 10 02 00 00 00 00"));
    // Once the message box is gone, all three display fields are empty.
    QCOMPARE(displayed(), (QStringList{"", "", ""}));
}

void ObjDictDlgTest::closedPortShowsItsMessage() {
    // The port is never opened, so the operation stops at the "串口未打开" message, which has the
    // caption QovaDrive.
    QVERIFY(operate(0, "1018", "1"));
    QCOMPARE(m_fixture->messages().texts(), QStringList{"串口未打开"});
    QCOMPARE(m_fixture->messages().messages()[0].caption, QStringLiteral("QovaDrive"));
    QCOMPARE(displayed(), (QStringList{"", "", ""}));
    // The input fields keep their texts, and nothing is sent.
    QCOMPARE(edit("indexEdit")->text(), QStringLiteral("1018"));
    QVERIFY(m_fixture->framesReceived().empty());
}

void ObjDictDlgTest::closingHidesAndKeepsContents() {
    QVERIFY(m_fixture->openPort());
    CObjDictDlg* dlg = &window();
    QVERIFY(operate(0, "1018", "1"));
    const QStringList shown = displayed();
    // close() succeeds but only hides the window; the same object is shown again by window().
    QVERIFY(dlg->close());
    QVERIFY(!dlg->isVisible());
    QCOMPARE(&window(), dlg);
    QVERIFY(dlg->isVisible());
    // The reopened window shows the same frames, reading and inputs as before it was closed.
    QCOMPARE(displayed(), shown);
    QCOMPARE(edit("indexEdit")->text(), QStringLiteral("1018"));
    QCOMPARE(edit("subindexEdit")->text(), QStringLiteral("1"));
}

// The dialog hides itself as it is destroyed, which ends the edit of the focused field: no handler
// may run on the half-destroyed window (AddressSanitizer sees it if one does).
void ObjDictDlgTest::tornDownWhileAFieldIsBeingEdited() {
    // typeInto leaves the focus in the subindex field with its text still unconverted.
    QVERIFY(uitest::typeInto(edit("subindexEdit"), "0x10"));
    QVERIFY(edit("subindexEdit")->hasFocus());
    // The test passes if destroying the dialog runs no handler on the window being destroyed.
    m_fixture->destroyDialog();
}

QOVA_UI_TEST_MAIN(ObjDictDlgTest)
#include "test_obj_dict_dlg.moc"
