// The "系统参数" page against the simulated driver: its form, the texts a read shows, the words a
// configure puts on the wire and in which order, block B missing or failing, and what the page
// hands to the main window and the signal page. The range refusals and the write-back of what
// was read are tested for every page in test_page_forms.cpp.
#include "driver/register_fields.h"
#include "driver/register_map.h"
#include "support/main_window_fixture.h"
#include "support/page_test_support.h"
#include "support/ui_test_main.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <memory>

using uitest::MainWindowFixture;
using uitest::Request;
using uitest::Words;
namespace system_a = driver::system_a;
namespace system_b = driver::system_b;

namespace {

// Block A and block B are the two register groups the page reads and writes; each gives a start
// register and a word count, and every expected request below is built from them.
const driver::RegisterGroup& groupA() { return driver::kSystemParamsA; }
const driver::RegisterGroup& groupB() { return driver::kSystemParamsB; }

// Registers 0x0080..0x0089 and 0x008F, the words block A transfers, in image order.
constexpr std::uint16_t kBlockAFirstWords = 10;
// This register is not next to registers 0x0080..0x0089, so it is sent as a one-word request of
// its own.
constexpr std::uint16_t kDecelerationRegister = 0x008F;
// The exception a driver answers for registers it does not have ("非法寄存器地址").
constexpr std::uint8_t kNoSuchRegister = 2;

// These are the three reads in the order the page sends them: all of block B, then A's first ten
// words, then 0x008F. readWithoutMessage compares the described lists, so a page that read A
// before B would fail the test.
std::vector<Request> readRequests() {
    return {uitest::readRequest(groupB().start, groupB().count), uitest::readRequest(groupA().start, kBlockAFirstWords),
            uitest::readRequest(kDecelerationRegister, 1)};
}

// The write of both blocks: B, then A's ten words, then 0x008F.
std::vector<Request> configureRequests(const Words& blockB, const Words& blockA) {
    // blockA is the 16-word image. Only its first ten words and the word at
    // kDecelerationBuffer.word go on the wire, so words 10..14 are never sent. The image must hold
    // at least kDecelerationBuffer.word + 1 words.
    return {uitest::writeRequest(groupB().start, blockB),
            uitest::writeRequest(groupA().start, Words(blockA.begin(), blockA.begin() + kBlockAFirstWords)),
            uitest::writeRequest(kDecelerationRegister, {blockA[system_a::kDecelerationBuffer.word]})};
}

}  // namespace

// Each slot gets a new fixture from init(). The helpers find the page's widgets by object name, so
// they depend on the names the page's form sets.
class SysParamPageTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before every slot and leaves the serial port closed; each test opens it itself, and
    // configureStaysDisabledUntilAReadSucceeds depends on that.
    void init();
    // Destroys the fixture so no simulator fault, register value or message carries over into the
    // next slot.
    void cleanup();

    void formCarriesItsTextsBuddiesAndLists();
    void startsWithInitialValuesAndConfigureDisabled();
    void readShowsFieldText_data();
    void readShowsFieldText();
    void readShowsSelectionsAndChecks_data();
    void readShowsSelectionsAndChecks();
    void readFeedsMainWindowAndSignalImage();
    void configureSendsTypedValuesBlockBFirst();
    void textBeyondTypingLimitIsRefused();
    void missingBlockBReadsAsZerosAndKeepsSignalImage();
    void missingBlockBStillConfiguresBlockA();
    void timeoutOnBlockBStopsBeforeBlockA();
    void rejectedDecelerationRegisterFailsBothButtons();
    void configureStaysDisabledUntilAReadSucceeds();

private:
    // The page is a member of the dialog, so it lives exactly as long as the fixture's dialog.
    CSysParamPage& page() { return m_fixture->dialog().m_sysParamPage; }
    QLineEdit* edit(const char* name) { return page().findChild<QLineEdit*>(QString::fromLatin1(name)); }
    QComboBox* combo(const char* name) { return page().findChild<QComboBox*>(QString::fromLatin1(name)); }
    QCheckBox* check(const char* name) { return page().findChild<QCheckBox*>(QString::fromLatin1(name)); }
    QPushButton* readButton() { return page().findChild<QPushButton*>(QStringLiteral("sysReadButton")); }
    QPushButton* configureButton() { return page().findChild<QPushButton*>(QStringLiteral("sysConfigureButton")); }
    sim::SimulatedDriver& sim() { return m_fixture->sim(); }
    // These are the message texts the fixture has collected since it was last cleared.
    QStringList messages() const { return m_fixture->messages().texts(); }
    // Presses the button with the message list and the frames cleared before.
    void press(QPushButton* button);
    // Needs an open port and no fault on the read registers; otherwise the message or request
    // check fails.
    void readWithoutMessage();
    Words blockA() const;
    // This is block B as the simulator holds it now, read through the group's start and count.
    Words blockB() const { return uitest::groupRegisters(m_fixture->sim(), groupB()); }
    // Block A as the session keeps it for the main window (the set-point's mode and limit).
    Words sharedBlockA() {
        const ui::SystemBlockA& block = m_fixture->dialog().m_session.shared().systemA;
        return Words(block.begin(), block.end());
    }

    // Created anew in init() and released in cleanup(), so each slot sees a fresh window and
    // simulator.
    std::unique_ptr<MainWindowFixture> m_fixture;
};

void SysParamPageTest::init() {
    m_fixture = std::make_unique<MainWindowFixture>();
    QVERIFY(m_fixture->simulatorRunning());
    // Called before page() is used so the window is in place; its result is not needed here.
    m_fixture->dialog();
    // Every later lookup searches this page, so the test stops here if the page is not shown.
    QVERIFY(page().isVisible());
}

void SysParamPageTest::cleanup() { m_fixture.reset(); }

void SysParamPageTest::press(QPushButton* button) {
    // Both lists are cleared first, so afterwards they hold only what this press caused.
    m_fixture->messages().clear();
    sim().clearReceivedFrames();
    button->click();
    // Lets the page's work on the line end before the caller looks at messages, frames or fields.
    m_fixture->settle();
}

void SysParamPageTest::readWithoutMessage() {
    press(readButton());
    QCOMPARE(messages(), QStringList{});
    // This checks the exact requests and their order, not just their count.
    QCOMPARE(uitest::describe(uitest::requestsReceived(*m_fixture)), uitest::describe(readRequests()));
}

// The 16-word image: registers 0x0080..0x0089, words 10..14 zero, 0x008F.
Words SysParamPageTest::blockA() const {
    // Reads registers 0x0080..0x0089, which are ten words.
    Words words = uitest::registers(m_fixture->sim(), groupA().start, kBlockAFirstWords);
    // Pads with zeros up to the deceleration word's index. Since the image is 16 words, that index
    // is 15, so this adds five zeros after the ten words read.
    words.resize(system_a::kDecelerationBuffer.word, 0);
    // Appends 0x008F as the last word, giving the 16 words the session keeps and compares against.
    words.push_back(m_fixture->sim().holdingRegister(kDecelerationRegister));
    return words;
}

void SysParamPageTest::formCarriesItsTextsBuddiesAndLists() {
    // Maps each buddy's object name to all label texts that point at it. A field with both a
    // caption and a unit label, such as ratedCurrentEdit, has two entries.
    const std::map<QString, QStringList> buddies = {
        {"speedModeCombo", {"调速方式:"}},
        {"ratedCurrentEdit", {"额定电流:", "A"}},
        {"workCurrentEdit", {"工作电流:", "A"}},
        {"brakeCurrentEdit", {"制动电流:", "A"}},
        {"stallSecondsEdit", {"电机堵转", "秒后关断输出 (0禁用)"}},
        {"sq1PolarityCombo", {"SQ1极性:"}},
        {"sq2PolarityCombo", {"SQ2极性:"}},
        {"accelBufferEdit", {"加速缓冲:", "秒"}},
        {"decelBufferEdit", {"减速缓冲:", "秒"}},
        {"analogMinEdit", {"模拟量范围:", "V"}},
        {"analogMaxEdit", {"-", "V"}},
        {"selfSpeedThresholdEdit", {"自测速阈值:"}},
    };
    std::map<QString, QStringList> found;
    for (QLabel* label : page().findChildren<QLabel*>()) {
        // Every label on the page must have a buddy; the label's text names the one that fails.
        QVERIFY2(label->buddy() != nullptr, qPrintable(label->text()));
        found[label->buddy()->objectName()] << label->text();
    }
    // Both sides are sorted, so the order in which findChildren returns labels does not matter.
    for (auto& [name, texts] : found) texts.sort();
    for (auto [name, texts] : buddies) {
        texts.sort();
        // A buddy missing from the form fails here. A label buddied to a field not in the table is
        // caught by the size check below.
        QCOMPARE(found[name], texts);
    }
    QCOMPARE(found.size(), buddies.size());

    QCOMPARE(edit("stallSecondsEdit")->maxLength(), 5);
    QCOMPARE(edit("analogMinEdit")->maxLength(), 5);
    QCOMPARE(edit("analogMaxEdit")->maxLength(), 5);
    // The threshold takes at most two characters, and the stall time and analog limits take five
    // each.
    QCOMPARE(edit("selfSpeedThresholdEdit")->maxLength(), 2);
    QCOMPARE(check("limitEnableCheck")->text(), QStringLiteral("启用限位"));
    QCOMPARE(check("fourQuadrantCheck")->text(), QStringLiteral("四象限运行控制"));
    QCOMPARE(readButton()->text(), QStringLiteral("读取"));
    QCOMPARE(configureButton()->text(), QStringLiteral("配置"));

    // Collects a combo's item texts in index order, so the list order itself is checked.
    auto items = [](QComboBox* box) {
        QStringList texts;
        for (int i = 0; i < box->count(); ++i) texts << box->itemText(i);
        return texts;
    };
    QCOMPARE(items(combo("speedModeCombo")),
             (QStringList{"占空比调速", "限力矩/张力控制", "自测速闭环调速", "外接测速闭环调速"}));
    // Both polarity combos must carry the same four items in the same order.
    const QStringList polarities = {"低", "高", "下降沿", "上升沿"};
    QCOMPARE(items(combo("sq1PolarityCombo")), polarities);
    QCOMPARE(items(combo("sq2PolarityCombo")), polarities);
}

void SysParamPageTest::startsWithInitialValuesAndConfigureDisabled() {
    // The speed mode starts on its first item, while both polarity combos start with no selection
    // (-1).
    QCOMPARE(combo("speedModeCombo")->currentIndex(), 0);
    QCOMPARE(combo("sq1PolarityCombo")->currentIndex(), -1);
    QCOMPARE(combo("sq2PolarityCombo")->currentIndex(), -1);
    for (QLineEdit* field : page().findChildren<QLineEdit*>()) QCOMPARE(field->text(), QString());
    // Pins the page to exactly nine line edits, so the empty-text loop above covers all of them.
    QCOMPARE(page().findChildren<QLineEdit*>().size(), 9);
    QVERIFY(!check("limitEnableCheck")->isChecked());
    QVERIFY(!check("fourQuadrantCheck")->isChecked());
    QVERIFY(readButton()->isEnabled());
    // Configure stays off until a read succeeds, because there is nothing yet to write back.
    QVERIFY(!configureButton()->isEnabled());
}

void SysParamPageTest::readShowsFieldText_data() {
    QTest::addColumn<bool>("inBlockB");
    QTest::addColumn<int>("word");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    // The a and b lambdas differ only in the inBlockB flag. The word column is the field's offset
    // inside its own group.
    auto a = [](const char* name, const driver::FieldSpec& field, int value, const char* edit, const char* text) {
        QTest::newRow(name) << false << int{field.word} << value << edit << text;
    };
    auto b = [](const char* name, const driver::FieldSpec& field, int value, const char* edit, const char* text) {
        QTest::newRow(name) << true << int{field.word} << value << edit << text;
    };
    // Currents are in hundredths of an ampere, so 1234 shows as "12.34" and 65535 as "655.35".
    a("rated current", system_a::kRatedCurrent, 1234, "ratedCurrentEdit", "12.34");
    a("working current", system_a::kWorkingCurrent, 65535, "workCurrentEdit", "655.35");
    a("brake current", system_a::kBrakeCurrent, 250, "brakeCurrentEdit", "2.50");
    // 0x8000 in the brake current shows as "-1" rather than as a current.
    a("brake current off", system_a::kBrakeCurrent, 0x8000, "brakeCurrentEdit", "-1");
    // The stall time is in tenths of a second: 25 shows "2.5", while 100 shows "10" and 0 shows
    // "0", with no trailing ".0".
    a("stall 2.5 s", system_a::kStallDelay, 25, "stallSecondsEdit", "2.5");
    a("stall off", system_a::kStallDelay, 0, "stallSecondsEdit", "0");
    a("stall 10 s", system_a::kStallDelay, 100, "stallSecondsEdit", "10");
    // Both buffers are also in tenths of a second, so 15 shows "1.5" and 7 shows "0.7".
    a("acceleration buffer", system_a::kAccelerationBuffer, 15, "accelBufferEdit", "1.5");
    a("deceleration buffer", system_a::kDecelerationBuffer, 7, "decelBufferEdit", "0.7");
    // Analog limits are in hundredths of a volt and always show two decimals, so 500 shows "5.00".
    b("analog min", system_b::kAnalogMin, 123, "analogMinEdit", "1.23");
    b("analog max", system_b::kAnalogMax, 500, "analogMaxEdit", "5.00");
    // The threshold shows as a plain integer.
    b("self-speed threshold", system_b::kSelfSpeedThreshold, 12, "selfSpeedThresholdEdit", "12");
}

void SysParamPageTest::readShowsFieldText() {
    QFETCH(bool, inBlockB);
    QFETCH(int, word);
    QFETCH(int, value);
    QFETCH(QString, field);
    QFETCH(QString, text);
    QVERIFY(m_fixture->openPort());
    // The register is the group's start plus the field's word. For example, a block A field at
    // word 7 becomes 0x0080 + 7 = 0x0087.
    const std::uint16_t reg = static_cast<std::uint16_t>((inBlockB ? groupB() : groupA()).start + word);
    // Only this one register is set; every other register keeps whatever the simulator holds.
    sim().setHoldingRegister(reg, static_cast<std::uint16_t>(value));
    readWithoutMessage();
    QCOMPARE(page().findChild<QLineEdit*>(field)->text(), text);
}

// A word beyond a list shows no selection; a check box is checked by 1 only.
void SysParamPageTest::readShowsSelectionsAndChecks_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("sq1");
    QTest::addColumn<int>("sq2");
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("fourQuadrant");
    QTest::addColumn<int>("modeIndex");
    QTest::addColumn<int>("sq1Index");
    QTest::addColumn<int>("sq2Index");
    QTest::addColumn<bool>("limitChecked");
    QTest::addColumn<bool>("fourQuadrantChecked");
    // Mode 1 selects item 1 and SQ1 value 3 selects item 3. Flags of 1 check both boxes.
    QTest::newRow("within the lists") << 1 << 3 << 1 << 1 << 1 << 1 << 3 << 1 << true << true;
    // Each list has four items (indices 0..3), so 4 and 0xFFFF select nothing (-1). Limit 2 and
    // four-quadrant 3 are not 1, so both boxes stay unchecked.
    QTest::newRow("beyond the lists") << 4 << 4 << 0xFFFF << 2 << 3 << -1 << -1 << -1 << false << false;
    // Zero selects each combo's first item, so "no selection" is kept for out-of-range values
    // only.
    QTest::newRow("zeros") << 0 << 0 << 0 << 0 << 0 << 0 << 0 << 0 << false << false;
}

void SysParamPageTest::readShowsSelectionsAndChecks() {
    QFETCH(int, mode);
    QFETCH(int, sq1);
    QFETCH(int, sq2);
    QFETCH(int, limit);
    QFETCH(int, fourQuadrant);
    QVERIFY(m_fixture->openPort());
    uitest::setField(sim(), groupA(), system_a::kSpeedControlMode, static_cast<std::uint32_t>(mode));
    uitest::setField(sim(), groupA(), system_a::kSq1Polarity, static_cast<std::uint32_t>(sq1));
    uitest::setField(sim(), groupA(), system_a::kSq2Polarity, static_cast<std::uint32_t>(sq2));
    uitest::setField(sim(), groupA(), system_a::kLimitSwitches, static_cast<std::uint32_t>(limit));
    uitest::setField(sim(), groupB(), system_b::kFourQuadrant, static_cast<std::uint32_t>(fourQuadrant));
    readWithoutMessage();
    // QTEST compares against the row's column of the same name.
    QTEST(combo("speedModeCombo")->currentIndex(), "modeIndex");
    QTEST(combo("sq1PolarityCombo")->currentIndex(), "sq1Index");
    QTEST(combo("sq2PolarityCombo")->currentIndex(), "sq2Index");
    QTEST(check("limitEnableCheck")->isChecked(), "limitChecked");
    QTEST(check("fourQuadrantCheck")->isChecked(), "fourQuadrantChecked");
}

// The cache takes block A as read, the signal page's image block B; the slider follows the mode
// and the motor buttons are enabled.
void SysParamPageTest::readFeedsMainWindowAndSignalImage() {
    CDemoDlg& dialog = m_fixture->dialog();
    QVERIFY(m_fixture->openPort());
    // The motor buttons are disabled first, so the check on runButton shows that the read enabled
    // them.
    dialog.enableMotorButtons(false);
    uitest::setField(sim(), groupA(), system_a::kSpeedControlMode, 1);
    // In mode 1 the slider range is plus and minus the raw working current, so 321 gives
    // -321..321.
    uitest::setField(sim(), groupA(), system_a::kWorkingCurrent, 321);
    uitest::setField(sim(), groupB(), system_b::kAnalogMin, 11);
    uitest::setField(sim(), groupB(), system_b::kAnalogMax, 22);
    uitest::setField(sim(), groupB(), system_b::kSelfSpeedThreshold, 33);
    uitest::setField(sim(), groupB(), system_b::kFourQuadrant, 1);
    readWithoutMessage();

    const Words expectedA = blockA();
    // The cache must equal the full 16-word image, including zeros in words 10..14.
    QCOMPARE(sharedBlockA(), expectedA);
    const auto& image = dialog.m_session.shared().signalImage;
    // The slice runs from the analog minimum through the four-quadrant word inclusive. The
    // expected four values assume these words are adjacent in the signal image.
    QCOMPARE(Words(image.begin() + driver::signal_params::kAnalogMin.word,
                   image.begin() + driver::signal_params::kFourQuadrant.word + 1),
             (Words{11, 22, 33, 1}));
    QSlider* slider = m_fixture->slider("speedSlider");
    QCOMPARE(slider->minimum(), -321);
    QCOMPARE(slider->maximum(), 321);
    QVERIFY(m_fixture->button("runButton")->isEnabled());
    QVERIFY(configureButton()->isEnabled());
}

// Typed values scaled exactly; a negative brake current sends 0x8000; the acceleration buffer
// goes to words 5 and 9; block B is written before block A.
void SysParamPageTest::configureSendsTypedValuesBlockBFirst() {
    CDemoDlg& dialog = m_fixture->dialog();
    QVERIFY(m_fixture->openPort());
    // This read enables the configure button and leaves every register at its initial value.
    readWithoutMessage();

    QTest::mouseClick(combo("speedModeCombo"), Qt::LeftButton);
    combo("speedModeCombo")->setCurrentIndex(1);
    // "2.01" is sent as 201 and "3" as 300, both in hundredths.
    uitest::retype(edit("ratedCurrentEdit"), "2.01");
    uitest::retype(edit("workCurrentEdit"), "3");
    // Any negative brake current is sent as 0x8000 rather than as a scaled value.
    uitest::retype(edit("brakeCurrentEdit"), "-0.5");
    uitest::retype(edit("stallSecondsEdit"), "2.5");
    check("limitEnableCheck")->click();
    combo("sq1PolarityCombo")->setCurrentIndex(3);
    combo("sq2PolarityCombo")->setCurrentIndex(2);
    uitest::retype(edit("accelBufferEdit"), "1.5");
    // The leading space and the trailing "s" are accepted, and 0.7 s is sent as 7 tenths.
    uitest::retype(edit("decelBufferEdit"), " 0.7s");
    uitest::retype(edit("analogMinEdit"), "0.5");
    // "0.5" becomes 50 and "4.99" becomes 499, in hundredths of a volt.
    uitest::retype(edit("analogMaxEdit"), "4.99");
    uitest::retype(edit("selfSpeedThresholdEdit"), "12");
    check("fourQuadrantCheck")->click();
    press(configureButton());

    QCOMPARE(messages(), QStringList{QStringLiteral("操作成功")});
    // Block B in word order: analog minimum, analog maximum, self-speed threshold and
    // four-quadrant flag.
    const Words expectedB = {50, 499, 12, 1};
    // Starts from all zeros, so every word the test does not set must be written as zero.
    Words expectedA(groupA().count, 0);
    expectedA[system_a::kSpeedControlMode.word] = 1;
    expectedA[system_a::kStallDelay.word] = 25;
    expectedA[system_a::kLimitSwitches.word] = 1;
    expectedA[system_a::kSq1Polarity.word] = 3;
    expectedA[system_a::kSq2Polarity.word] = 2;
    expectedA[system_a::kAccelerationBuffer.word] = 15;
    expectedA[system_a::kRatedCurrent.word] = 201;
    expectedA[system_a::kWorkingCurrent.word] = 300;
    expectedA[system_a::kBrakeCurrent.word] = 0x8000;
    // The acceleration buffer is sent twice, once in its own word and once in the copy word, both
    // as 15.
    expectedA[system_a::kAccelerationBufferCopy.word] = 15;
    expectedA[system_a::kDecelerationBuffer.word] = 7;
    // Checks the three writes and their order: B first, then A's ten words, then 0x008F.
    QCOMPARE(uitest::describe(uitest::requestsReceived(*m_fixture)),
             uitest::describe(configureRequests(expectedB, expectedA)));
    QCOMPARE(blockA(), expectedA);

    // The main window and the signal page hold what was written; mode 1 takes its limit from the
    // working current.
    QCOMPARE(sharedBlockA(), expectedA);
    const auto& image = dialog.m_session.shared().signalImage;
    QCOMPARE(Words(image.begin() + driver::signal_params::kAnalogMin.word,
                   image.begin() + driver::signal_params::kFourQuadrant.word + 1),
             expectedB);
    // In mode 1 the limit is the working current just written, 3 A or 300 raw.
    QCOMPARE(m_fixture->slider("speedSlider")->maximum(), 300);
}

// The character limits hold on collecting too, for a text put there other than by typing.
void SysParamPageTest::textBeyondTypingLimitIsRefused() {
    QVERIFY(m_fixture->openPort());
    readWithoutMessage();
    QLineEdit* threshold = edit("selfSpeedThresholdEdit");
    // Raising the length limit lets setText place three characters, which typing could not do.
    threshold->setMaxLength(10);
    threshold->setText(QStringLiteral("123"));
    press(configureButton());
    QCOMPARE(messages(), QStringList{QStringLiteral("“请填入不多于2个的字符。”")});
    // The refusal happens before any frame is sent, so nothing reaches the wire.
    QVERIFY(m_fixture->framesReceived().empty());
}

// Exception 2 on block B: zeros shown, block A still read, and the zeros kept out of the signal
// page's image (they are not the driver's values; a later signal configure would write them).
void SysParamPageTest::missingBlockBReadsAsZerosAndKeepsSignalImage() {
    CDemoDlg& dialog = m_fixture->dialog();
    QVERIFY(m_fixture->openPort());
    // The image holds the driver's block B from an earlier read.
    for (std::uint16_t i = 0; i < groupB().count; ++i)
        sim().setHoldingRegister(static_cast<std::uint16_t>(groupB().start + i), static_cast<std::uint16_t>(40 + i));
    readWithoutMessage();
    auto& image = dialog.m_session.shared().signalImage;
    const Words beforeImage(image.begin(), image.end());
    QCOMPARE(beforeImage[driver::signal_params::kAnalogMin.word], 40);
    // A new rated current shows that block A is still read after block B fails.
    uitest::setField(sim(), groupA(), system_a::kRatedCurrent, 777);
    // Every block B register now answers with exception 2.
    sim().setRegisterFault(groupB().start, groupB().count, kNoSuchRegister);
    // These fields are set to nonzero values first, so the zeros shown afterwards must come from
    // the read.
    uitest::retype(edit("analogMinEdit"), "1.5");
    check("fourQuadrantCheck")->click();
    readWithoutMessage();

    QCOMPARE(edit("analogMinEdit")->text(), QStringLiteral("0.00"));
    QCOMPARE(edit("analogMaxEdit")->text(), QStringLiteral("0.00"));
    QCOMPARE(edit("selfSpeedThresholdEdit")->text(), QStringLiteral("0"));
    QVERIFY(!check("fourQuadrantCheck")->isChecked());
    // 777 hundredths shows as "7.77", so block A was read despite the fault.
    QCOMPARE(edit("ratedCurrentEdit")->text(), QStringLiteral("7.77"));
    // The image keeps the 40..43 read earlier and does not take the zeros.
    QCOMPARE(Words(image.begin(), image.end()), beforeImage);
    // A missing block B still counts as a successful read.
    QVERIFY(configureButton()->isEnabled());
}

void SysParamPageTest::missingBlockBStillConfiguresBlockA() {
    QVERIFY(m_fixture->openPort());
    // The fault is in place before the first read, so block B was never read successfully.
    sim().setRegisterFault(groupB().start, groupB().count, kNoSuchRegister);
    readWithoutMessage();
    uitest::retype(edit("workCurrentEdit"), "4.56");
    // The expectation is the simulator's current block A plus the typed working current, 4.56 A or
    // 456 raw.
    Words expectedA = blockA();
    expectedA[system_a::kWorkingCurrent.word] = 456;
    press(configureButton());
    QCOMPARE(messages(), QStringList{QStringLiteral("操作成功")});
    QCOMPARE(uitest::describe(uitest::requestsReceived(*m_fixture)),
             uitest::describe(configureRequests({0, 0, 0, 0}, expectedA)));
    QCOMPARE(blockA(), expectedA);
}

// A time-out on block B stops both buttons before block A is touched; the fields stay.
void SysParamPageTest::timeoutOnBlockBStopsBeforeBlockA() {
    CDemoDlg& dialog = m_fixture->dialog();
    QVERIFY(m_fixture->openPort());
    readWithoutMessage();
    // Snapshots of the cache and the registers, taken before the failure, to compare against
    // afterwards.
    const ui::SystemBlockA cache = dialog.m_session.shared().systemA;
    const Words readA = blockA();
    uitest::retype(edit("ratedCurrentEdit"), "9.99");
    // Setting 44 directly in the simulator shows whether the failed read reached block A: if it
    // had, the field would read "4.4".
    uitest::setField(sim(), groupA(), system_a::kDecelerationBuffer, 44);
    // With no exception value given, block B goes unanswered, so the request times out.
    sim().setRegisterFault(groupB().start, groupB().count, std::nullopt);

    press(readButton());
    QCOMPARE(messages(), QStringList{QStringLiteral("通讯超时")});
    QCOMPARE(uitest::describe(uitest::requestsReceived(*m_fixture)),
             uitest::describe(std::vector<Request>{uitest::readRequest(groupB().start, groupB().count)}));
    // The failed read leaves the typed "9.99" in place.
    QCOMPARE(edit("ratedCurrentEdit")->text(), QStringLiteral("9.99"));
    QVERIFY(edit("decelBufferEdit")->text() != QStringLiteral("4.4"));

    press(configureButton());
    QCOMPARE(messages(), QStringList{QStringLiteral("通讯超时")});
    const std::vector<Request> requests = uitest::requestsReceived(*m_fixture);
    // The configure likewise stops after its block B write.
    QCOMPARE(requests.size(), std::size_t{1});
    QCOMPARE(requests[0].start, groupB().start);
    QCOMPARE(dialog.m_session.shared().systemA, cache);
    Words expectedA = readA;
    expectedA[system_a::kDecelerationBuffer.word] = 44;
    // Block A differs from the earlier snapshot only by the 44 set directly, so none of the typed
    // values reached the driver.
    QCOMPARE(blockA(), expectedA);
}

// The driver refusing 0x008F fails the read (nothing shown) and the configure after registers
// 0x0080..0x0089 were written; the cache keeps what it had.
void SysParamPageTest::rejectedDecelerationRegisterFailsBothButtons() {
    CDemoDlg& dialog = m_fixture->dialog();
    QVERIFY(m_fixture->openPort());
    readWithoutMessage();
    const ui::SystemBlockA cache = dialog.m_session.shared().systemA;
    // Only 0x008F answers, with exception 4, so block B and A's first ten words still succeed.
    sim().setRegisterFault(kDecelerationRegister, 1, 4);
    uitest::setField(sim(), groupA(), system_a::kRatedCurrent, 1111);

    press(readButton());
    QCOMPARE(messages(), QStringList{QString::fromStdString(CModbusMaster::resultText(4))});
    // The read fails on its last request, so the new rated current is not shown.
    QVERIFY(edit("ratedCurrentEdit")->text() != QStringLiteral("11.11"));
    QCOMPARE(dialog.m_session.shared().systemA, cache);

    uitest::retype(edit("ratedCurrentEdit"), "2.22");
    press(configureButton());
    QCOMPARE(messages(), QStringList{QString::fromStdString(CModbusMaster::resultText(4))});
    const std::vector<Request> requests = uitest::requestsReceived(*m_fixture);
    // B, A's ten words and the refused 0x008F write are all sent, in that order.
    QCOMPARE(requests.size(), std::size_t{3});
    QCOMPARE(requests[2].start, kDecelerationRegister);
    // The rated current was written before the refusal, so the driver already holds 222 (2.22 A).
    QCOMPARE(sim().holdingRegister(uitest::fieldRegister(groupA(), system_a::kRatedCurrent)), 222);
    // The cache is left as it was, even though part of block A reached the driver.
    QCOMPARE(dialog.m_session.shared().systemA, cache);
}

void SysParamPageTest::configureStaysDisabledUntilAReadSucceeds() {
    press(readButton());  // the port is not open yet
    QCOMPARE(messages(), QStringList{QStringLiteral("串口未打开")});
    QVERIFY(!configureButton()->isEnabled());

    QVERIFY(m_fixture->openPort());
    // A's first ten words now time out, while block B still answers.
    sim().setRegisterFault(groupA().start, kBlockAFirstWords, std::nullopt);
    press(readButton());
    QCOMPARE(messages(), QStringList{QStringLiteral("通讯超时")});
    QVERIFY(!configureButton()->isEnabled());

    // With the faults gone the same read succeeds, and only then is configure enabled.
    sim().clearFaults();
    readWithoutMessage();
    QVERIFY(configureButton()->isEnabled());
}

QOVA_UI_TEST_MAIN(SysParamPageTest)
#include "test_sys_param_page.moc"
