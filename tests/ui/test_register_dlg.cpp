// The “读写寄存器” tool window against the simulated driver: what goes on the wire for each data
// type, what a read shows, the conversions between the hexadecimal and decimal fields, the
// address normalisation, failures and the closed port, and hiding on close.
#include "support/field_typing.h"
#include "support/main_window_fixture.h"
#include "support/ui_test_main.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

using uitest::Frame;
using uitest::MainWindowFixture;

// Tests the register read/write tool window through a fixture that owns the main window and a
// simulated driver, checking the frames the simulator receives, the fields' text, the recorded
// messages and the simulator's registers. Each test gets a fresh fixture in init and loses it in
// cleanup. window() opens the tool from its menu action whenever it is hidden, so every helper
// that looks up a field opens the window first. type() leaves a field by moving the focus to the
// write button, which runs the field's focus-out conversion, and press() clicks and then settles
// so that a transaction's outcome is shown before anything is checked. Frame, Field and
// uitest::Pass travel through QTest data columns, which is why they are declared as metatypes.
Q_DECLARE_METATYPE(Frame)

namespace {

// Registers the simulated driver lets a test write: the safety block.
constexpr std::uint16_t kFreeRegister = 0x0100;

// Which of the write row's two value fields a data row types into: the hexadecimal one or the
// decimal one.
enum class Field { Hex, Decimal };

}  // namespace

// Declared at global scope, after the anonymous namespace has closed, as Q_DECLARE_METATYPE
// requires; QTest columns of these types need it.
Q_DECLARE_METATYPE(Field)
Q_DECLARE_METATYPE(uitest::Pass)

class RegisterDlgTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startsEmptyWithLabelsAsBuddies();
    void writeSendsFunctionAndRegisterOrder_data();
    void writeSendsFunctionAndRegisterOrder();
    void readShowsEachType_data();
    void readShowsEachType();
    void fieldsConvertWhenTheFocusLeaves_data();
    void fieldsConvertWhenTheFocusLeaves();
    void typeChangeReencodesTheDecimal();
    void aFieldPassedThroughIsConvertedAgain_data();
    void aFieldPassedThroughIsConvertedAgain();
    void floatBitPatternRoundTripsThroughTheDriver();
    void addressesAreNormalised_data();
    void addressesAreNormalised();
    void textTypedButNotLeftIsReadTheSame();
    void returnKeyFinishesTheEditOnly();
    void failedTransactionShowsResultAndKeepsFields_data();
    void failedTransactionShowsResultAndKeepsFields();
    void closedPortChangesNothing();
    void aBusyButtonKeepsTheFocusInItsWindow();
    void closingHidesAndKeepsContents();
    void tornDownWhileAFieldIsBeingEdited();

private:
    CRegisterDlg& window();
    QLineEdit* edit(const char* name) { return window().findChild<QLineEdit*>(QString::fromLatin1(name)); }
    QComboBox* combo(const char* name) { return window().findChild<QComboBox*>(QString::fromLatin1(name)); }
    QPushButton* button(const char* name) { return window().findChild<QPushButton*>(QString::fromLatin1(name)); }
    // Returns whether the typing and the leaving both succeeded, so callers wrap it in QVERIFY;
    // leaving to the write button is what fires the field's conversion.
    bool type(const char* field, const QString& text) {
        return uitest::typeAndLeave(edit(field), text, button("writeButton"));
    }
    // The last frame the simulator received, CRC included, so expected bytes are compared through
    // uitest::withCrc.
    Frame lastFrame() { return m_fixture->lastFrameReceived(); }
    // Clicks the button and waits until its action has ended.
    void press(const char* name) {
        button(name)->click();
        m_fixture->settle();
    }

    // Recreated for each test, so no simulator registers, faults, frames or window contents carry
    // over from one test to the next.
    std::unique_ptr<MainWindowFixture> m_fixture;
};

void RegisterDlgTest::init() {
    m_fixture = std::make_unique<MainWindowFixture>();
    QVERIFY(m_fixture->simulatorRunning());
}

void RegisterDlgTest::cleanup() { m_fixture.reset(); }

// The window as the person opens it: from the menu, centred over the main window, active.
CRegisterDlg& RegisterDlgTest::window() {
    CDemoDlg& dialog = m_fixture->dialog();
    // Triggering only when hidden means repeated calls inside one test neither reopen nor move the
    // window; closingHidesAndKeepsContents relies on a second call showing the very same object
    // again.
    if (!dialog.m_registerDlg.isVisible()) {
        m_fixture->child<QAction>("registerToolAction")->trigger();
        // A failed activation only warns; checks that depend on the focus fail later on their own.
        if (!uitest::activate(&dialog.m_registerDlg)) qWarning("the register window is not active");
    }
    return dialog.m_registerDlg;
}

void RegisterDlgTest::startsEmptyWithLabelsAsBuddies() {
    CRegisterDlg& dlg = window();
    QCOMPARE(dlg.windowTitle(), QStringLiteral("读写寄存器"));
    QCOMPARE(dlg.findChild<QGroupBox*>()->title(), QStringLiteral("单/双个寄存器操作"));
    // Each label must be its field's buddy, so the label's mnemonic moves the focus into that
    // field.
    const std::pair<const char*, const char*> buddies[] = {
        {"writeAddressLabel", "writeAddressEdit"}, {"writeValueLabel", "writeValueEdit"},
        {"writeDecimalLabel", "writeDecimalEdit"}, {"writeTypeLabel", "writeTypeCombo"},
        {"readAddressLabel", "readAddressEdit"},   {"readValueLabel", "readValueEdit"},
        {"readDecimalLabel", "readDecimalEdit"},   {"readTypeLabel", "readTypeCombo"},
    };
    for (const auto& [labelName, fieldName] : buddies) {
        auto* label = dlg.findChild<QLabel*>(QString::fromLatin1(labelName));
        QVERIFY2(label != nullptr, labelName);
        QCOMPARE(label->buddy(), dlg.findChild<QWidget*>(QString::fromLatin1(fieldName)));
    }
    QCOMPARE(dlg.findChild<QLabel*>("writeAddressLabel")->text(), QStringLiteral("起始地址:0x"));
    QCOMPARE(dlg.findChild<QLabel*>("readValueLabel")->text(), QStringLiteral("寄存器值:0x"));
    QCOMPARE(dlg.findChild<QLabel*>("writeDecimalLabel")->text(), QStringLiteral("十进制:"));
    QCOMPARE(dlg.findChild<QLabel*>("readTypeLabel")->text(), QStringLiteral("数据类型:"));
    QCOMPARE(button("writeButton")->text(), QStringLiteral("写入"));
    QCOMPARE(button("readButton")->text(), QStringLiteral("读取"));

    // Index order matters: dataType 0, 1 and 2 in the data rows below select these three entries
    // in this order.
    const QStringList types = {"短整型（单寄存器）", "长整型（双寄存器）", "浮点型（双寄存器）"};
    for (const char* name : {"writeTypeCombo", "readTypeCombo"}) {
        QCOMPARE(combo(name)->count(), types.size());
        for (int index = 0; index < types.size(); ++index) QCOMPARE(combo(name)->itemText(index), types[index]);
        QCOMPARE(combo(name)->currentIndex(), 0);
    }
    for (const char* name :
         {"writeAddressEdit", "writeValueEdit", "writeDecimalEdit", "readAddressEdit", "readValueEdit", "readDecimalEdit"})
        QCOMPARE(edit(name)->text(), QString());
    QVERIFY(edit("readValueEdit")->isReadOnly());
    QVERIFY(edit("readDecimalEdit")->isReadOnly());
    // Four hexadecimal digits cover a 16-bit address; eight cover the 32-bit value of a register
    // pair.
    QCOMPARE(edit("writeAddressEdit")->maxLength(), 4);
    QCOMPARE(edit("writeValueEdit")->maxLength(), 8);
}

void RegisterDlgTest::writeSendsFunctionAndRegisterOrder_data() {
    QTest::addColumn<int>("dataType");
    QTest::addColumn<QString>("value");
    QTest::addColumn<Frame>("request");
    QTest::addColumn<std::int32_t>("stored");
    // Frames are given without their CRC. "FFFF" as a short goes out with function 06 to address
    // 0x0100 (typed "100"), and as signed 16 bits it is stored as -1.
    QTest::newRow("16-bit: function 06") << 0 << "FFFF" << Frame{0x01, 0x06, 0x01, 0x00, 0xFF, 0xFF} << -1;
    // A short takes only the low half of the text: 12348001 sends 80 01, which read as signed 16
    // bits is -32767.
    QTest::newRow("16-bit: the low half of a long text")
        << 0 << "12348001" << Frame{0x01, 0x06, 0x01, 0x00, 0x80, 0x01} << -32767;
    // Function 0x10 at 0x0100 with a count of 2 and 4 data bytes, the word 0x1234 before 0x5678.
    QTest::newRow("32-bit: function 16, high half first")
        << 1 << "12345678" << Frame{0x01, 0x10, 0x01, 0x00, 0x00, 0x02, 0x04, 0x12, 0x34, 0x56, 0x78} << 0x12345678;
    // The hex text is taken as the float's raw bits unchanged (0x3FC00000 is 1.5), laid out as the
    // 32-bit case is.
    QTest::newRow("float: its raw bits, high half first")
        << 2 << "3FC00000" << Frame{0x01, 0x10, 0x01, 0x00, 0x00, 0x02, 0x04, 0x3F, 0xC0, 0x00, 0x00} << 0x3FC00000;
}

void RegisterDlgTest::writeSendsFunctionAndRegisterOrder() {
    QFETCH(int, dataType);
    QFETCH(QString, value);
    QFETCH(Frame, request);
    QFETCH(std::int32_t, stored);
    QVERIFY(m_fixture->openPort());
    combo("writeTypeCombo")->setCurrentIndex(dataType);
    QVERIFY(type("writeAddressEdit", "100"));
    QVERIFY(type("writeValueEdit", value));
    // Captured before the write so the test can prove a successful write leaves this field
    // untouched.
    const QString decimalShown = edit("writeDecimalEdit")->text();
    m_fixture->sim().clearReceivedFrames();

    press("writeButton");
    QCOMPARE(m_fixture->framesReceived().size(), std::size_t{1});
    QCOMPARE(lastFrame(), uitest::withCrc(request));
    // A success is silent and redraws nothing.
    QVERIFY(m_fixture->messages().texts().isEmpty());
    QCOMPARE(edit("writeValueEdit")->text(), value);
    QCOMPARE(edit("writeDecimalEdit")->text(), decimalShown);
    // 0x0100 in every row, because each row types "100".
    QCOMPARE(window().lastWriteAddress(), kFreeRegister);
    QCOMPARE(window().lastWriteValue(), stored);
    const auto bits = static_cast<std::uint32_t>(stored);
    // A short stores one register; both pair types put the high half at the address and the low
    // half at the next one.
    if (dataType == 0) {
        QCOMPARE(m_fixture->sim().holdingRegister(kFreeRegister), static_cast<std::uint16_t>(bits));
    } else {
        QCOMPARE(m_fixture->sim().holdingRegister(kFreeRegister), static_cast<std::uint16_t>(bits >> 16));
        QCOMPARE(m_fixture->sim().holdingRegister(kFreeRegister + 1), static_cast<std::uint16_t>(bits));
    }
}

void RegisterDlgTest::readShowsEachType_data() {
    QTest::addColumn<int>("dataType");
    QTest::addColumn<quint32>("held");  // the value in the registers, high half at the start address
    QTest::addColumn<QString>("hex");
    QTest::addColumn<QString>("decimal");
    QTest::newRow("16-bit 0x8000 is negative") << 0 << quint32{0x8000} << "8000" << "-32768";
    QTest::newRow("16-bit 0x7FFF") << 0 << quint32{0x7FFF} << "7FFF" << "32767";
    QTest::newRow("32-bit -1500") << 1 << quint32{0xFFFFFA24} << "FFFFFA24" << "-1500";
    QTest::newRow("32-bit 0x80000000") << 1 << quint32{0x80000000} << "80000000" << "-2147483648";
    QTest::newRow("float 1.0") << 2 << quint32{0x3F800000} << "3F800000" << "1.000000";
    QTest::newRow("float -2.5") << 2 << quint32{0xC0200000} << "C0200000" << "-2.500000";
}

void RegisterDlgTest::readShowsEachType() {
    QFETCH(int, dataType);
    QFETCH(quint32, held);
    QFETCH(QString, hex);
    QFETCH(QString, decimal);
    QVERIFY(m_fixture->openPort());
    // setRegisterPair puts the high half at 0x0104, matching the layout the column describes.
    if (dataType == 0)
        m_fixture->setRegister(0x0104, static_cast<std::uint16_t>(held));
    else
        m_fixture->setRegisterPair(0x0104, held);
    combo("readTypeCombo")->setCurrentIndex(dataType);
    QVERIFY(type("readAddressEdit", "104"));
    m_fixture->sim().clearReceivedFrames();

    press("readButton");
    // Function 03 at 0x0104, reading one register for a short and two for a long or a float.
    const std::uint8_t count = dataType == 0 ? 1 : 2;
    QCOMPARE(lastFrame(), uitest::withCrc({0x01, 0x03, 0x01, 0x04, 0x00, count}));
    QVERIFY(m_fixture->messages().texts().isEmpty());
    QCOMPARE(edit("readValueEdit")->text(), hex);
    QCOMPARE(edit("readDecimalEdit")->text(), decimal);
    QCOMPARE(window().lastReadAddress(), 0x0104);
    // Cast so that negative values compare bit for bit with the held pattern.
    QCOMPARE(static_cast<quint32>(window().lastReadValue()), held);
}

void RegisterDlgTest::fieldsConvertWhenTheFocusLeaves_data() {
    QTest::addColumn<int>("dataType");
    QTest::addColumn<Field>("typed");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("hex");
    QTest::addColumn<QString>("decimal");
    QTest::newRow("16-bit FFFF is -1") << 0 << Field::Hex << "FFFF" << "FFFF" << "-1";
    QTest::newRow("16-bit 8000") << 0 << Field::Hex << "8000" << "8000" << "-32768";
    // Only the low half counts: 0x5678 is 22136, while the hex text keeps all eight digits as
    // typed.
    QTest::newRow("16-bit counts the low half only") << 0 << Field::Hex << "12345678" << "12345678" << "22136";
    QTest::newRow("16-bit -2") << 0 << Field::Decimal << "-2" << "FFFE" << "-2";
    // 70000 is 0x11170, so the hex field shows its low 16 bits, 1170, and the decimal text stays
    // as typed.
    QTest::newRow("16-bit 70000 keeps its low bits") << 0 << Field::Decimal << "70000" << "1170" << "70000";
    QTest::newRow("16-bit text without number") << 0 << Field::Decimal << "abc" << "0000" << "abc";
    QTest::newRow("32-bit FFFFFFFF is -1") << 1 << Field::Hex << "FFFFFFFF" << "FFFFFFFF" << "-1";
    QTest::newRow("32-bit -1") << 1 << Field::Decimal << "-1" << "FFFFFFFF" << "-1";
    QTest::newRow("32-bit 2^31") << 1 << Field::Decimal << "2147483648" << "80000000" << "2147483648";
    // 99999999999 is 0x174876E7FF; its low 32 bits are 4876E7FF.
    QTest::newRow("32-bit overlong decimal") << 1 << Field::Decimal << "99999999999" << "4876E7FF" << "99999999999";
    QTest::newRow("float 1.5") << 2 << Field::Decimal << "1.5" << "3FC00000" << "1.5";
    QTest::newRow("float -2") << 2 << Field::Decimal << "-2" << "C0000000" << "-2";
    // Beyond the float range the value becomes infinity, whose IEEE bit pattern is 7F800000.
    QTest::newRow("float beyond its range") << 2 << Field::Decimal << "1e39" << "7F800000" << "1e39";
    QTest::newRow("float pi from its bits") << 2 << Field::Hex << "C0490FDB" << "C0490FDB" << "-3.141593";
    // Hex text with no number leaves that text in place and shows a zero float.
    QTest::newRow("float from no number") << 2 << Field::Hex << "xyz" << "xyz" << "0.000000";
}

void RegisterDlgTest::fieldsConvertWhenTheFocusLeaves() {
    QFETCH(int, dataType);
    QFETCH(Field, typed);
    QFETCH(QString, text);
    QFETCH(QString, hex);
    QFETCH(QString, decimal);
    combo("writeTypeCombo")->setCurrentIndex(dataType);
    QVERIFY(type(typed == Field::Hex ? "writeValueEdit" : "writeDecimalEdit", text));
    QCOMPARE(edit("writeValueEdit")->text(), hex);
    QCOMPARE(edit("writeDecimalEdit")->text(), decimal);
    // Converting between the fields never sends a frame, and the port is not open in this test
    // anyway.
    QVERIFY(m_fixture->framesReceived().empty());
}

void RegisterDlgTest::typeChangeReencodesTheDecimal() {
    QComboBox* types = combo("writeTypeCombo");
    types->setCurrentIndex(2);
    QVERIFY(type("writeDecimalEdit", "1.5"));
    QCOMPARE(edit("writeValueEdit")->text(), QStringLiteral("3FC00000"));
    // Each type change re-encodes from the decimal text: "1.5" is 1 as a short (0001) and as a
    // long (00000001), and 3FC00000 as a float; the decimal text itself never changes.
    const std::pair<int, const char*> steps[] = {{0, "0001"}, {1, "00000001"}, {2, "3FC00000"}};
    for (const auto& [dataType, hex] : steps) {
        types->setCurrentIndex(dataType);
        QCOMPARE(edit("writeValueEdit")->text(), QString::fromLatin1(hex));
        QCOMPARE(edit("writeDecimalEdit")->text(), QStringLiteral("1.5"));
    }
    // -1 re-encodes as FFFF for a short and as FFFFFFFF for a long.
    QVERIFY(type("writeDecimalEdit", "-1"));
    types->setCurrentIndex(0);
    QCOMPARE(edit("writeValueEdit")->text(), QStringLiteral("FFFF"));
    types->setCurrentIndex(1);
    QCOMPARE(edit("writeValueEdit")->text(), QStringLiteral("FFFFFFFF"));
    // The read row's type has no handler: changing it converts nothing.
    combo("readTypeCombo")->setCurrentIndex(2);
    QCOMPARE(edit("writeValueEdit")->text(), QStringLiteral("FFFFFFFF"));
    QCOMPARE(edit("readValueEdit")->text(), QString());
}

void RegisterDlgTest::aFieldPassedThroughIsConvertedAgain_data() {
    QTest::addColumn<uitest::Pass>("way");
    QTest::newRow("keyboard") << uitest::Pass::Keyboard;
    QTest::newRow("mouse") << uitest::Pass::Mouse;
}

// Leaving the hexadecimal field converts it whether or not it was typed in since: 70000 typed in
// decimal keeps its low 16 bits in hexadecimal, the text that field already held, and passing
// through that field reads them back.
void RegisterDlgTest::aFieldPassedThroughIsConvertedAgain() {
    QFETCH(uitest::Pass, way);
    combo("writeTypeCombo")->setCurrentIndex(0);
    // Hex 1170 is 4464 in decimal.
    QVERIFY(type("writeValueEdit", "1170"));
    QCOMPARE(edit("writeDecimalEdit")->text(), QStringLiteral("4464"));
    QVERIFY(type("writeDecimalEdit", "70000"));
    QCOMPARE(edit("writeValueEdit")->text(), QStringLiteral("1170"));
    QCOMPARE(edit("writeDecimalEdit")->text(), QStringLiteral("70000"));
    // Enters the hex field and leaves for the read address without typing; leaving converts 1170
    // again, so the decimal field turns from 70000 back to 4464.
    QVERIFY(uitest::passThrough(edit("writeValueEdit"), way, edit("readAddressEdit")));
    QCOMPARE(edit("writeDecimalEdit")->text(), QStringLiteral("4464"));
    QCOMPARE(edit("writeValueEdit")->text(), QStringLiteral("1170"));
    QVERIFY(m_fixture->framesReceived().empty());
}

// A float typed in decimal reaches the driver as its bits and comes back as the same float.
void RegisterDlgTest::floatBitPatternRoundTripsThroughTheDriver() {
    QVERIFY(m_fixture->openPort());
    combo("writeTypeCombo")->setCurrentIndex(2);
    QVERIFY(type("writeAddressEdit", "106"));
    QVERIFY(type("writeDecimalEdit", "-123.25"));
    // -123.25 as an IEEE single is C2F68000; its high word goes to 0x0106 and its low word to
    // 0x0107.
    QCOMPARE(edit("writeValueEdit")->text(), QStringLiteral("C2F68000"));
    press("writeButton");
    QCOMPARE(m_fixture->sim().holdingRegister(0x0106), 0xC2F6);
    QCOMPARE(m_fixture->sim().holdingRegister(0x0107), 0x8000);

    combo("readTypeCombo")->setCurrentIndex(2);
    QVERIFY(type("readAddressEdit", "106"));
    press("readButton");
    QCOMPARE(edit("readValueEdit")->text(), QStringLiteral("C2F68000"));
    // The read row shows a float with six decimals.
    QCOMPARE(edit("readDecimalEdit")->text(), QStringLiteral("-123.250000"));
    QVERIFY(m_fixture->messages().texts().isEmpty());
}

void RegisterDlgTest::addressesAreNormalised_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("write 1a") << "writeAddressEdit" << "1a" << "001A";
    QTest::newRow("write 0x1F") << "writeAddressEdit" << "0x1F" << "001F";
    // Text with no number normalises to 0000, and -1 wraps to FFFF within 16 bits.
    QTest::newRow("write no number") << "writeAddressEdit" << "zz" << "0000";
    QTest::newRow("write -1") << "writeAddressEdit" << "-1" << "FFFF";
    // Typed text is read as hex: 0x12345 keeps its low 16 bits, 2345. Even twenty digits, past 64
    // bits, still end as FFFF.
    QTest::newRow("read 12345: the low 16 bits") << "readAddressEdit" << "12345" << "2345";
    QTest::newRow("read nine digits") << "readAddressEdit" << "123456789" << "6789";
    QTest::newRow("read 20 digits") << "readAddressEdit" << "FFFFFFFFFFFFFFFFFFFF" << "FFFF";
    QTest::newRow("read blank") << "readAddressEdit" << " " << "0000";
}

void RegisterDlgTest::addressesAreNormalised() {
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    // qPrintable's buffer lasts only to the end of the full expression, so each call converts the
    // field name anew.
    QVERIFY(type(qPrintable(field), text));
    QCOMPARE(edit(qPrintable(field))->text(), shown);
}

// Sent before the focus left the fields (no focus change at all): the window reads them as if it
// had, so the frame carries what the fields show afterwards.
void RegisterDlgTest::textTypedButNotLeftIsReadTheSame() {
    QVERIFY(m_fixture->openPort());
    // typeInto keeps the focus in the field, so no focus-out conversion runs before the button is
    // clicked.
    QVERIFY(uitest::typeInto(edit("writeAddressEdit"), "100"));
    QVERIFY(uitest::typeInto(edit("writeDecimalEdit"), "-2"));
    m_fixture->sim().clearReceivedFrames();
    press("writeButton");
    // Decimal -2 as a short is FFFE, sent with function 06 to 0x0100.
    QCOMPARE(lastFrame(), uitest::withCrc({0x01, 0x06, 0x01, 0x00, 0xFF, 0xFE}));
    QCOMPARE(edit("writeAddressEdit")->text(), QStringLiteral("0100"));
    QCOMPARE(edit("writeValueEdit")->text(), QStringLiteral("FFFE"));

    m_fixture->setRegister(0x0104, 0x1234);
    // Only the low 16 bits of 0x10104 count, so the read goes to 0x0104.
    QVERIFY(uitest::typeInto(edit("readAddressEdit"), "10104"));
    press("readButton");
    QCOMPARE(lastFrame(), uitest::withCrc({0x01, 0x03, 0x01, 0x04, 0x00, 0x01}));
    QCOMPARE(edit("readAddressEdit")->text(), QStringLiteral("0104"));
    QCOMPARE(edit("readValueEdit")->text(), QStringLiteral("1234"));
    QVERIFY(m_fixture->messages().texts().isEmpty());
}

// Enter ends the edit as leaving the field does, and sends nothing.
void RegisterDlgTest::returnKeyFinishesTheEditOnly() {
    QVERIFY(m_fixture->openPort());
    QVERIFY(uitest::typeInto(edit("writeAddressEdit"), "1a"));
    // Return normalises "1a" to 001A as leaving the field would; the next step uses the keypad's
    // Enter key.
    QTest::keyClick(edit("writeAddressEdit"), Qt::Key_Return);
    QCOMPARE(edit("writeAddressEdit")->text(), QStringLiteral("001A"));
    QVERIFY(uitest::typeInto(edit("writeValueEdit"), "FFFF"));
    QTest::keyClick(edit("writeValueEdit"), Qt::Key_Enter);
    QCOMPARE(edit("writeDecimalEdit")->text(), QStringLiteral("-1"));
    QVERIFY(window().isVisible());
    QVERIFY(m_fixture->framesReceived().empty());
}

void RegisterDlgTest::failedTransactionShowsResultAndKeepsFields_data() {
    // Modbus exception codes the simulator answers with; -1 makes it send no answer at all.
    QTest::addColumn<int>("exception");  // -1: the driver stays silent
    QTest::addColumn<QString>("message");
    QTest::newRow("illegal address") << 2 << "非法寄存器地址";
    QTest::newRow("device failure") << 4 << "操作失败";
    QTest::newRow("driver's own refusal") << 0x40 << "不允许操作";
    QTest::newRow("time-out") << -1 << "通讯超时";
}

void RegisterDlgTest::failedTransactionShowsResultAndKeepsFields() {
    QFETCH(int, exception);
    QFETCH(QString, message);
    QVERIFY(m_fixture->openPort());
    m_fixture->setRegister(0x0104, 0x0042);
    QVERIFY(type("readAddressEdit", "104"));
    press("readButton");
    QCOMPARE(edit("readValueEdit")->text(), QStringLiteral("0042"));

    // No answer byte means silence, which the window reports as a time-out.
    const std::optional<std::uint8_t> answer =
        exception < 0 ? std::nullopt : std::optional<std::uint8_t>(static_cast<std::uint8_t>(exception));
    // The fault covers eight registers from 0x0100, so both the read of the pair at 0x0104 and the
    // write to 0x0104 fail.
    m_fixture->sim().setRegisterFault(0x0100, 8, answer);
    // Switched to a long so the failing read asks for two registers while the fields still hold
    // the first read's result.
    combo("readTypeCombo")->setCurrentIndex(1);
    press("readButton");
    QVERIFY(type("writeAddressEdit", "104"));
    QVERIFY(type("writeValueEdit", "7777"));
    press("writeButton");

    // One message per failed transaction, read then write, both with the same text.
    QCOMPARE(m_fixture->messages().texts(), (QStringList{message, message}));
    QCOMPARE(m_fixture->messages().messages()[0].caption, QStringLiteral("QovaDrive"));
    QCOMPARE(edit("readValueEdit")->text(), QStringLiteral("0042"));
    // 0x0042 is 66, left over from the first read that succeeded.
    QCOMPARE(edit("readDecimalEdit")->text(), QStringLiteral("66"));
    QCOMPARE(edit("writeValueEdit")->text(), QStringLiteral("7777"));
    // The failed write changed nothing in the simulator.
    QCOMPARE(m_fixture->sim().holdingRegister(0x0104), 0x0042);
}

void RegisterDlgTest::closedPortChangesNothing() {
    QVERIFY(type("writeAddressEdit", "100"));
    QVERIFY(type("writeValueEdit", "1234"));
    QVERIFY(type("readAddressEdit", "100"));
    press("writeButton");
    press("readButton");
    // Each button reports the closed port once. The 4660 below is 0x1234, converted when the value
    // field was left, not by the write.
    QCOMPARE(m_fixture->messages().texts(), (QStringList{"串口未打开", "串口未打开"}));
    QCOMPARE(edit("readValueEdit")->text(), QString());
    QCOMPARE(edit("readDecimalEdit")->text(), QString());
    QCOMPARE(edit("writeDecimalEdit")->text(), QStringLiteral("4660"));
    QVERIFY(m_fixture->framesReceived().empty());
}

// The button pressed keeps the focus in its window while its action runs: the focus does not pass
// on to the read address field, whose handler would rewrite that field once the person moves on.
void RegisterDlgTest::aBusyButtonKeepsTheFocusInItsWindow() {
    QVERIFY(m_fixture->openPort());
    QVERIFY(type("writeAddressEdit", "100"));
    QVERIFY(type("writeValueEdit", "1234"));
    QVERIFY(button("writeButton")->hasFocus());
    button("writeButton")->click();
    // The button is disabled while the transaction runs, yet the focus does not move on to the
    // read address field.
    QVERIFY(!button("writeButton")->isEnabled());
    QVERIFY(!edit("readAddressEdit")->hasFocus());
    m_fixture->settle();
    QVERIFY(button("writeButton")->isEnabled());
    // The focus is back on the button once the action has ended.
    QVERIFY(button("writeButton")->hasFocus());
    QVERIFY(uitest::typeInto(edit("writeDecimalEdit"), "5"));
    // No handler of the read address field ran, so it is still empty.
    QCOMPARE(edit("readAddressEdit")->text(), QString());
    QVERIFY(m_fixture->messages().texts().isEmpty());
    QCOMPARE(m_fixture->sim().holdingRegister(kFreeRegister), 0x1234);
}

void RegisterDlgTest::closingHidesAndKeepsContents() {
    CRegisterDlg* dlg = &window();
    combo("writeTypeCombo")->setCurrentIndex(1);
    QVERIFY(type("writeDecimalEdit", "-1"));
    QVERIFY(type("readAddressEdit", "12345"));
    // Closing only hides the window; window() then shows the same object again, contents intact.
    QVERIFY(dlg->close());
    QVERIFY(!dlg->isVisible());
    QCOMPARE(&window(), dlg);
    QVERIFY(dlg->isVisible());
    QCOMPARE(combo("writeTypeCombo")->currentIndex(), 1);
    QCOMPARE(edit("writeValueEdit")->text(), QStringLiteral("FFFFFFFF"));
    QCOMPARE(edit("writeDecimalEdit")->text(), QStringLiteral("-1"));
    // The "12345" typed earlier was normalised to 2345 on leaving, and that text is what is kept.
    QCOMPARE(edit("readAddressEdit")->text(), QStringLiteral("2345"));
}

// The dialog hides itself as it is destroyed, which ends the edit of the focused field: no handler
// may run on the half-destroyed window (AddressSanitizer sees it if one does).
void RegisterDlgTest::tornDownWhileAFieldIsBeingEdited() {
    QVERIFY(uitest::typeInto(edit("writeDecimalEdit"), "12"));
    QVERIFY(edit("writeDecimalEdit")->hasFocus());
    // Destroyed while the decimal field still holds the focus and an unfinished edit.
    m_fixture->destroyDialog();
}

QOVA_UI_TEST_MAIN(RegisterDlgTest)
#include "test_register_dlg.moc"
