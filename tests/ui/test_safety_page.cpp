// The "安全保护" page against the simulated driver: its form, the texts a read shows, the words a
// configure puts on the wire, a field changed and changed back, and the failures that stop a
// handler. The range refusals and the write-back of what was read are tested for every page in
// test_page_forms.cpp.
#include "driver/register_fields.h"
#include "driver/register_map.h"
#include "support/main_window_fixture.h"
#include "support/page_test_support.h"
#include "support/ui_test_main.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include <memory>
#include <vector>

using uitest::Frame;
using uitest::MainWindowFixture;
using uitest::retype;
using uitest::Words;
namespace safety = driver::safety;

namespace {

// Index of the tab that holds this page; init switches to it and then checks that the page is
// visible.
constexpr int kSafetyTab = 5;

// Turns a word offset inside the safety block into its absolute register number, start plus
// offset, narrowed to 16 bits. For example, word 3 of a block starting at S is register S+3.
std::uint16_t blockRegister(std::size_t word) {
    return static_cast<std::uint16_t>(driver::kSafetyParams.start + word);
}

// A field's register comes only from its word offset, so these tests follow the register map and
// never hard-code addresses.
std::uint16_t safetyRegister(const driver::FieldSpec& field) { return blockRegister(field.word); }

// The frame a read must put on the wire: one request for the whole block, from start for count
// registers, never one per field.
Frame readBlockFrame() { return uitest::readFrame(driver::kSafetyParams.start, driver::kSafetyParams.count); }

// The frame a configure must send: every word of the block, written in one go from the block
// start.
Frame writeBlockFrame(const Words& words) { return uitest::writeFrame(driver::kSafetyParams.start, words); }

// A click on the box's indicator, where a person clicks a check box.
void clickCheck(QCheckBox* box) {
    // The point (h/2, h/2) is the centre of a square as tall as the box at its left edge, so the
    // click lands on the indicator rather than on the text.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->height() / 2, box->height() / 2));
}

}  // namespace

// Each private slot is a Qt Test function. Every slot runs between init and cleanup on a fresh
// fixture, and each _data slot feeds its rows to the slot of the same name.
class SafetyPageTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void fieldsCarryTheirTextsBuddiesAndLimits_data();
    void fieldsCarryTheirTextsBuddiesAndLimits();
    void startsEmptyWithConfigureDisabled();
    void readShowsFieldText_data();
    void readShowsFieldText();
    void readShowsSwitches_data();
    void readShowsSwitches();
    void configureSendsTypedValue_data();
    void configureSendsTypedValue();
    void configureSendsSwitchStates();
    void changedBackFieldSendsTheWordItWasShownFrom();
    void configureStaysDisabledUntilAReadSucceeds();
    void failedConfigureShowsResultText_data();
    void failedConfigureShowsResultText();

private:
    // The widgets are looked up by object name. findChild returns null for a name that does not
    // exist, and most callers dereference the result directly.
    CSafetyPage& page() { return m_fixture->dialog().m_safetyPage; }
    QLineEdit* edit(const QString& name) { return page().findChild<QLineEdit*>(name); }
    QCheckBox* check(const QString& name) { return page().findChild<QCheckBox*>(name); }
    QPushButton* readButton() { return page().findChild<QPushButton*>(QStringLiteral("safetyReadButton")); }
    QPushButton* configureButton() { return page().findChild<QPushButton*>(QStringLiteral("safetyConfigureButton")); }
    void setBlock(const Words& words);
    // Returns the simulator's current holding registers for the whole block, in word order. It is
    // used as the expected image after a read.
    Words simulatorBlock() const;
    // Reads the block and expects no message.
    void readWithoutMessage();
    // Configures and expects "操作成功" and exactly one write of the block, returned.
    Frame configureSuccessfully();

    // The fixture is rebuilt for every test function, so simulator registers, faults, messages and
    // frames never carry over from one test to the next.
    std::unique_ptr<MainWindowFixture> m_fixture;
};

// The simulator must be running before any port can be opened. The tab switch comes before the
// visibility check because the page is shown only while its tab is current.
void SafetyPageTest::init() {
    m_fixture = std::make_unique<MainWindowFixture>();
    QVERIFY(m_fixture->simulatorRunning());
    m_fixture->dialog();
    m_fixture->child<QTabWidget>("tabWidget")->setCurrentIndex(kSafetyTab);
    QVERIFY(page().isVisible());
}

// Destroying the fixture here ends the window and the simulator, so the next init starts from
// defaults.
void SafetyPageTest::cleanup() { m_fixture.reset(); }

void SafetyPageTest::setBlock(const Words& words) {
    for (std::size_t word = 0; word < words.size(); ++word)
        m_fixture->setRegister(blockRegister(word), words[word]);
}

// The counter is 16 bits wide so that it compares directly against the block's count.
Words SafetyPageTest::simulatorBlock() const {
    Words words;
    for (std::uint16_t word = 0; word < driver::kSafetyParams.count; ++word)
        words.push_back(m_fixture->sim().holdingRegister(blockRegister(word)));
    return words;
}

// Messages and received frames are cleared first, so the comparisons below see only what this
// click produced. A good read shows no message and sends exactly one frame.
void SafetyPageTest::readWithoutMessage() {
    m_fixture->messages().clear();
    m_fixture->sim().clearReceivedFrames();
    m_fixture->click("safetyReadButton");
    QCOMPARE(m_fixture->messages().texts(), QStringList{});
    QCOMPARE(m_fixture->framesReceived(), std::vector<Frame>{readBlockFrame()});
}

// On any failure this returns an empty Frame, so the caller's comparison with the expected write
// frame fails. The warnings then tell whether the frame count or the message was wrong.
Frame SafetyPageTest::configureSuccessfully() {
    m_fixture->messages().clear();
    m_fixture->sim().clearReceivedFrames();
    m_fixture->click("safetyConfigureButton");
    const std::vector<Frame> frames = m_fixture->framesReceived();
    if (frames.size() != 1) qWarning("configure sent %zu frames", frames.size());
    if (m_fixture->messages().texts() != QStringList{QStringLiteral("操作成功")})
        qWarning("configure showed %s", qPrintable(m_fixture->messages().texts().join('|')));
    return frames.size() == 1 && m_fixture->messages().texts() == QStringList{QStringLiteral("操作成功")} ? frames[0]
                                                                                                        : Frame{};
}

// Every text of the form stands beside its field and is its buddy; every edit has its limit.
void SafetyPageTest::fieldsCarryTheirTextsBuddiesAndLimits_data() {
    // maxChars is compared with QLineEdit::maxLength. labels lists, in child order, every label
    // whose buddy is the edit.
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("maxChars");
    QTest::addColumn<QStringList>("labels");
    QTest::newRow("over-temperature") << "overTempOffEdit" << 5
                                      << QStringList{"过热关断:", "当功率管附近温度达到", "℃时关断输出"};
    QTest::newRow("over-temperature limit") << "overTempLimitEdit" << 5
                                            << QStringList{"过热限流:", "当功率管附近温度达到", "℃时禁用倍流输出"};
    QTest::newRow("over-voltage") << "overVoltageOffEdit" << 5 << QStringList{"过压关断:", "当电源电压高于", "V 时关断输出"};
    QTest::newRow("under-voltage") << "underVoltageOffEdit" << 5
                                   << QStringList{"欠压关断:", "当电源电压低于", "V 时关断输出"};
    QTest::newRow("over-current") << "overCurrentOffEdit" << 5 << QStringList{"过流关断:", "当瞬间电流达到", "A 时关断输出"};
    QTest::newRow("pull-down") << "pullDownVoltageEdit" << 4
                               << QStringList{"过压拉低:", "电源电压升高到", "V 时进行拉低（0自动）"};
    QTest::newRow("temperature k") << "tempGainEdit" << 6 << QStringList{"温度校准:", "校准后温度 = 校准前温度 ×"};
    // The two offset edits have only the "+" label, which stands between the gain edit and the
    // offset edit.
    QTest::newRow("temperature b") << "tempOffsetEdit" << 4 << QStringList{"+"};
    QTest::newRow("voltage k") << "voltGainEdit" << 6 << QStringList{"电压校准:", "校准后电压 = 校准前电压 ×"};
    QTest::newRow("voltage b") << "voltOffsetEdit" << 4 << QStringList{"+"};
    QTest::newRow("output PWM") << "maxOutputPwmEdit" << 5 << QStringList{"限制最大输出PWM", "%"};
}

// Every row also checks that every label on the page has a buddy. The list of texts is built in
// findChildren order, so a label moved to another field or reordered fails the comparison.
void SafetyPageTest::fieldsCarryTheirTextsBuddiesAndLimits() {
    QFETCH(QString, field);
    QFETCH(int, maxChars);
    QFETCH(QStringList, labels);
    QLineEdit* target = edit(field);
    QVERIFY(target != nullptr);
    QCOMPARE(target->maxLength(), maxChars);
    QStringList buddyTexts;
    for (QLabel* label : page().findChildren<QLabel*>()) {
        QVERIFY2(label->buddy() != nullptr, qPrintable(label->text()));
        if (label->buddy() == target) buddyTexts << label->text();
    }
    QCOMPARE(buddyTexts, labels);
}

void SafetyPageTest::startsEmptyWithConfigureDisabled() {
    // Takes the first group box found on the page.
    QCOMPARE(page().findChild<QGroupBox*>()->title(), QStringLiteral("安全保护设置"));
    for (QLineEdit* field : page().findChildren<QLineEdit*>()) QCOMPARE(field->text(), QString());
    // The text of each edit is checked first, then the number of edits, so an extra edit would
    // also be caught.
    QCOMPARE(page().findChildren<QLineEdit*>().size(), 11);
    const QStringList switches = {"禁用报警", "电流环PID动态调节减小超调", "当温度低于过热关断条件后清除过热报警"};
    QStringList texts;
    for (QCheckBox* box : page().findChildren<QCheckBox*>()) {
        QVERIFY(!box->isChecked());
        texts << box->text();
    }
    QCOMPARE(texts, switches);
    QCOMPARE(readButton()->text(), QStringLiteral("读取"));
    QCOMPARE(configureButton()->text(), QStringLiteral("配置"));
    QVERIFY(readButton()->isEnabled());
    QVERIFY(!configureButton()->isEnabled());
    QVERIFY(m_fixture->framesReceived().empty());  // nothing is read when the page is shown
}

// value is the raw 16-bit register word and text is what the edit must show after a read. For
// example, 0xFFF6 is read as signed, giving -10. The voltages use one decimal: 300 becomes "30.0".
// Current uses hundredths shown with one decimal: 1234 becomes "12.3". The gains use four
// decimals: 10000 becomes "1.0000".
void SafetyPageTest::readShowsFieldText_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("word");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");
    const auto row = [](const char* name, const char* field, const driver::FieldSpec& registerField, int value,
                        const char* text) {
        QTest::newRow(name) << field << int{registerField.word} << value << text;
    };
    row("temperature -10", "overTempOffEdit", safety::kOverTemperature, 0xFFF6, "-10");
    row("temperature limit", "overTempLimitEdit", safety::kOverTemperatureLimit, 75, "75");
    row("over-voltage", "overVoltageOffEdit", safety::kOverVoltage, 300, "30.0");
    row("under-voltage", "underVoltageOffEdit", safety::kUnderVoltage, 185, "18.5");
    row("over-current one decimal", "overCurrentOffEdit", safety::kOverCurrent, 1234, "12.3");
    // 40000 lies above 32767. It must show as 400.0, so the over-current word is taken as
    // unsigned. Read as signed, it would come out negative.
    row("over-current above 327.67", "overCurrentOffEdit", safety::kOverCurrent, 40000, "400.0");
    row("output PWM", "maxOutputPwmEdit", safety::kMaxOutputPwm, 999, "99.9");
    row("pull-down automatic", "pullDownVoltageEdit", safety::kOverVoltagePulldown, 0, "0.0");
    row("temperature k", "tempGainEdit", safety::kTemperatureK, 10000, "1.0000");
    // 0xFFEC is -20 as a signed word, and one decimal turns it into -2.0.
    row("temperature b -2.0", "tempOffsetEdit", safety::kTemperatureB, 0xFFEC, "-2.0");
    row("voltage k", "voltGainEdit", safety::kVoltageK, 9876, "0.9876");
    row("voltage b", "voltOffsetEdit", safety::kVoltageB, 15, "1.5");
    row("voltage b -0.5", "voltOffsetEdit", safety::kVoltageB, 0xFFFB, "-0.5");
}

// Only the word under test is set. The other words keep the simulator's defaults, and a successful
// read must enable configure.
void SafetyPageTest::readShowsFieldText() {
    QFETCH(QString, field);
    QFETCH(int, word);
    QFETCH(int, value);
    QFETCH(QString, text);
    QVERIFY(m_fixture->openPort());
    m_fixture->setRegister(blockRegister(static_cast<std::size_t>(word)), static_cast<std::uint16_t>(value));
    readWithoutMessage();
    QCOMPARE(edit(field)->text(), text);
    QVERIFY(configureButton()->isEnabled());
}

void SafetyPageTest::readShowsSwitches_data() {
    QTest::addColumn<int>("disableAlarm");
    QTest::addColumn<int>("pidDynamic");
    QTest::addColumn<int>("clearOverheat");
    QTest::newRow("all off") << 0 << 0 << 0;
    QTest::newRow("all on") << 1 << 1 << 1;
    QTest::newRow("mixed") << 1 << 0 << 1;
}

// A word of 1 must show as checked. The case of a value other than 0 or 1 is covered in
// changedBackFieldSendsTheWordItWasShownFrom.
void SafetyPageTest::readShowsSwitches() {
    QFETCH(int, disableAlarm);
    QFETCH(int, pidDynamic);
    QFETCH(int, clearOverheat);
    QVERIFY(m_fixture->openPort());
    m_fixture->setRegister(safetyRegister(safety::kDisableAlarm), static_cast<std::uint16_t>(disableAlarm));
    m_fixture->setRegister(safetyRegister(safety::kDynamicCurrentPid), static_cast<std::uint16_t>(pidDynamic));
    m_fixture->setRegister(safetyRegister(safety::kClearOverTemperature), static_cast<std::uint16_t>(clearOverheat));
    readWithoutMessage();
    QCOMPARE(check("disableAlarmCheck")->isChecked(), disableAlarm == 1);
    QCOMPARE(check("pidDynamicCheck")->isChecked(), pidDynamic == 1);
    QCOMPARE(check("clearOverheatAlarmCheck")->isChecked(), clearOverheat == 1);
}

// typed is the text entered and sent is the word expected for it. "30.05" gives 300, so extra
// digits are cut off, not rounded. "18.5V" gives 185, so a trailing unit is ignored. "abc" gives
// 0.
void SafetyPageTest::configureSendsTypedValue_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("word");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("sent");
    const auto row = [](const char* name, const char* field, const driver::FieldSpec& registerField, const char* typed,
                        int sent) {
        QTest::newRow(name) << field << int{registerField.word} << typed << sent;
    };
    row("temperature -10", "overTempOffEdit", safety::kOverTemperature, "-10", 0xFFF6);
    row("temperature limit", "overTempLimitEdit", safety::kOverTemperatureLimit, "70", 70);
    row("over-voltage truncated", "overVoltageOffEdit", safety::kOverVoltage, "30.05", 300);
    row("under-voltage with unit", "underVoltageOffEdit", safety::kUnderVoltage, "18.5V", 185);
    row("over-current 12.34", "overCurrentOffEdit", safety::kOverCurrent, "12.34", 1234);
    // 2.01 × 100 and 0.29 × 100 fall just below 201 and 29 in binary floating point. These rows
    // require the exact words, so a conversion that truncated a raw product would fail here.
    row("over-current 2.01 exactly", "overCurrentOffEdit", safety::kOverCurrent, "2.01", 201);
    row("over-current 0.29 exactly", "overCurrentOffEdit", safety::kOverCurrent, "0.29", 29);
    row("output PWM", "maxOutputPwmEdit", safety::kMaxOutputPwm, "99.9", 999);
    row("output PWM without a number", "maxOutputPwmEdit", safety::kMaxOutputPwm, "abc", 0);
    row("pull-down automatic", "pullDownVoltageEdit", safety::kOverVoltagePulldown, "0", 0);
    row("temperature k 1", "tempGainEdit", safety::kTemperatureK, "1", 10000);
    row("temperature b -2.0", "tempOffsetEdit", safety::kTemperatureB, "-2.0", 0xFFEC);
    row("voltage k 0.9876", "voltGainEdit", safety::kVoltageK, "0.9876", 9876);
    row("voltage k 1.1", "voltGainEdit", safety::kVoltageK, "1.1", 11000);
    // -1.5 is -15 tenths, which is sent as the two's-complement word 0xFFF1.
    row("voltage b -1.5", "voltOffsetEdit", safety::kVoltageB, "-1.5", 0xFFF1);
}

// One field typed, the others as read: the block goes out whole, with only that word changed.
void SafetyPageTest::configureSendsTypedValue() {
    // The expected block is taken from the simulator after the read, so every untouched word must
    // go back as it was read. The last comparison checks that the simulator stored the write.
    QFETCH(QString, field);
    QFETCH(int, word);
    QFETCH(QString, typed);
    QFETCH(int, sent);
    QVERIFY(m_fixture->openPort());
    readWithoutMessage();
    Words expected = simulatorBlock();
    expected[static_cast<std::size_t>(word)] = static_cast<std::uint16_t>(sent);

    retype(edit(field), typed);
    QCOMPARE(configureSuccessfully(), writeBlockFrame(expected));
    QCOMPARE(simulatorBlock(), expected);
}

// The starting values are 0, 1 and 1. A mouse click turns the alarm switch on, and the space key
// turns clear-overheat off, so both ways of toggling are covered. The PID switch is left at 1 and
// must be sent as 1.
void SafetyPageTest::configureSendsSwitchStates() {
    QVERIFY(m_fixture->openPort());
    m_fixture->setRegister(safetyRegister(safety::kDisableAlarm), 0);
    m_fixture->setRegister(safetyRegister(safety::kDynamicCurrentPid), 1);
    m_fixture->setRegister(safetyRegister(safety::kClearOverTemperature), 1);
    readWithoutMessage();
    Words expected = simulatorBlock();
    clickCheck(check("disableAlarmCheck"));
    check("clearOverheatAlarmCheck")->setFocus();
    QTest::keyClick(check("clearOverheatAlarmCheck"), Qt::Key_Space);
    expected[safety::kDisableAlarm.word] = 1;
    expected[safety::kClearOverTemperature.word] = 0;
    QCOMPARE(configureSuccessfully(), writeBlockFrame(expected));
}

// The text a read showed stands for the word it came from, also after a configure that sent
// another value and after a configure that was refused.
void SafetyPageTest::changedBackFieldSendsTheWordItWasShownFrom() {
    // The alarm word is 2, which shows as unchecked. Checking and then unchecking the box must
    // send 2 back, not 0. Likewise, "12.3" shown from 1234 must send 1234, not 1250's neighbour
    // 1230, even after the 1250 write reached the simulator.
    QVERIFY(m_fixture->openPort());
    m_fixture->setRegister(safetyRegister(safety::kOverCurrent), 1234);
    m_fixture->setRegister(safetyRegister(safety::kDisableAlarm), 2);
    readWithoutMessage();
    const Words read = simulatorBlock();
    QLineEdit* current = edit("overCurrentOffEdit");
    QCheckBox* alarm = check("disableAlarmCheck");
    QCOMPARE(current->text(), QStringLiteral("12.3"));
    QVERIFY(!alarm->isChecked());

    retype(current, "12.5");
    clickCheck(alarm);
    Words changed = read;
    changed[safety::kOverCurrent.word] = 1250;
    changed[safety::kDisableAlarm.word] = 1;
    QCOMPARE(configureSuccessfully(), writeBlockFrame(changed));

    retype(current, "12.3");
    clickCheck(alarm);
    QCOMPARE(configureSuccessfully(), writeBlockFrame(read));

    // A refused configure changes nothing either.
    retype(current, "12.6");
    // 7000 must be refused, so no frame goes out. The message is not checked here. 30.0 is
    // restored because that is the text the read showed, so the last write must again equal the
    // block as read.
    retype(edit("overVoltageOffEdit"), "7000");
    m_fixture->sim().clearReceivedFrames();
    m_fixture->click("safetyConfigureButton");
    QVERIFY(m_fixture->framesReceived().empty());
    retype(current, "12.3");
    retype(edit("overVoltageOffEdit"), "30.0");
    QCOMPARE(configureSuccessfully(), writeBlockFrame(read));
}

// The order matters. First a closed port, then a silent simulator; neither may enable configure or
// fill the fields. Only a successful read does.
void SafetyPageTest::configureStaysDisabledUntilAReadSucceeds() {
    m_fixture->click("safetyReadButton");  // the port is not open yet
    QCOMPARE(m_fixture->messages().texts(), QStringList{QStringLiteral("串口未打开")});
    QVERIFY(!configureButton()->isEnabled());

    QVERIFY(m_fixture->openPort());
    m_fixture->messages().clear();
    m_fixture->sim().setSilent(true);
    m_fixture->click("safetyReadButton");
    QCOMPARE(m_fixture->messages().texts(), QStringList{QStringLiteral("通讯超时")});
    QVERIFY(!configureButton()->isEnabled());
    QCOMPARE(edit("overCurrentOffEdit")->text(), QString());

    m_fixture->sim().setSilent(false);
    readWithoutMessage();
    QVERIFY(configureButton()->isEnabled());
    // 15.0 comes from the simulator's default over-current word. The same word is checked as 1500
    // in failedConfigureShowsResultText.
    QCOMPARE(edit("overCurrentOffEdit")->text(), QStringLiteral("15.0"));

    // A later failed read keeps the fields and the button.
    m_fixture->setRegister(safetyRegister(safety::kOverCurrent), 1000);
    // 1000 would show as "10.0" if this read got through. The field still reading "15.0" proves a
    // failed read leaves the shown values alone. Exception 3 must produce the "非法数据值" text.
    m_fixture->sim().setRegisterFault(driver::kSafetyParams.start, driver::kSafetyParams.count, 3);
    m_fixture->messages().clear();
    m_fixture->click("safetyReadButton");
    QCOMPARE(m_fixture->messages().texts(), QStringList{QStringLiteral("非法数据值")});
    QVERIFY(configureButton()->isEnabled());
    QCOMPARE(edit("overCurrentOffEdit")->text(), QStringLiteral("15.0"));
}

void SafetyPageTest::failedConfigureShowsResultText_data() {
    // A positive fault becomes the exception code the simulator answers with, 0 becomes no answer
    // at all, and -1 closes the port instead.
    QTest::addColumn<int>("fault");  // an exception code, 0 for silence, -1 for a closed port
    QTest::addColumn<QString>("message");
    QTest::newRow("exception 2") << 2 << "非法寄存器地址";
    QTest::newRow("exception 4") << 4 << "操作失败";
    QTest::newRow("silence") << 0 << "通讯超时";
    QTest::newRow("port closed") << -1 << "串口未打开";
}

// After a good read, 10.0 is typed and then the chosen failure is set up. The handler must show
// only that failure's text, keep the typed text, and leave the simulator's over-current word at
// its read value, 1500.
void SafetyPageTest::failedConfigureShowsResultText() {
    QFETCH(int, fault);
    QFETCH(QString, message);
    QVERIFY(m_fixture->openPort());
    readWithoutMessage();
    retype(edit("overCurrentOffEdit"), "10.0");
    if (fault < 0) {
        // The port was opened above, so this click on the same button closes it. The next line
        // confirms that through the session's master.
        m_fixture->click("openPortButton");  // closes it
        QVERIFY(!m_fixture->dialog().m_session.master().isOpen());
    } else {
        const std::optional<std::uint8_t> answer =
            fault > 0 ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(fault)) : std::nullopt;
        m_fixture->sim().setRegisterFault(driver::kSafetyParams.start, driver::kSafetyParams.count, answer);
    }
    m_fixture->messages().clear();
    m_fixture->click("safetyConfigureButton");
    QCOMPARE(m_fixture->messages().texts(), QStringList{message});
    QCOMPARE(edit("overCurrentOffEdit")->text(), QStringLiteral("10.0"));
    QCOMPARE(m_fixture->sim().holdingRegister(safetyRegister(safety::kOverCurrent)), 1500);
}

QOVA_UI_TEST_MAIN(SafetyPageTest)
#include "test_safety_page.moc"
