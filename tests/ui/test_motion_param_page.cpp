// The "运动参数" page against the simulated driver: its three groups with their own "读取" and
// "配置", the numbers a read shows, the words each configure puts on the wire and in which order,
// the validation of every field whichever "配置" is pressed, a float typed back to the text it was
// shown with, and the maximum feedback frequency the speed slider shares with it. The write-back of
// what was read and the range refusals are tested for every page in test_page_forms.cpp.
#include "driver/register_fields.h"
#include "driver/register_map.h"
#include "support/main_window_fixture.h"
#include "support/page_test_support.h"
#include "support/ui_test_main.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>

#include <map>
#include <memory>

using uitest::MainWindowFixture;
using uitest::Request;
using uitest::Words;
namespace motion = driver::motion;
namespace pid = driver::pid;
namespace preset = driver::preset;

namespace {

// Index of the motion page in the tab control, the second tab.
constexpr int kMotionTab = 1;
// Speed control mode written to system group A in
// modeTwoStoresMaxFeedbackFrequencyWithoutRedisplay, under which the speed slider's maximum
// follows the maximum feedback frequency.
constexpr int kSelfMeasuredSpeedMode = 2;
// Exception code the simulator answers with for a faulted range; the page shows it as "非法寄存器地址".
constexpr std::uint8_t kNoSuchRegister = 2;

// The two arrays are index-matched: entry i of each belongs to the same group, in PID, preset,
// motion order, as eachReadEnablesItsOwnConfigure relies on.
const char* const kConfigureButtons[] = {"configurePidButton", "configurePresetButton", "configureMotionButton"};
const char* const kReadButtons[] = {"readPidButton", "readPresetButton", "readMotionButton"};

// Returns every item text of a combo in list order.
QStringList comboItems(QComboBox* box) {
    QStringList texts;
    for (int i = 0; i < box->count(); ++i) texts << box->itemText(i);
    return texts;
}

// Writes consecutive holding registers from start, one word each; start plus index is cast back to
// 16 bits.
void setWords(sim::SimulatedDriver& sim, std::uint16_t start, const Words& words) {
    for (std::size_t i = 0; i < words.size(); ++i)
        sim.setHoldingRegister(static_cast<std::uint16_t>(start + i), words[i]);
}

}  // namespace

// Each test gets a fresh window showing the motion page, with the port closed; helpers reach the
// page's widgets by object name.
class MotionParamPageTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void formCarriesItsGroupsTextsBuddiesAndLists();
    void startsWithInitialValuesAndConfigureDisabled();
    void eachReadEnablesItsOwnConfigure_data();
    void eachReadEnablesItsOwnConfigure();
    void readPidShowsBothSets();
    void configurePidWritesExternalSetFirst();
    void driverWithoutExternalPid();
    void readPresetShowsWords();
    void configurePresetSendsWords();
    void readMotionShowsValues();
    void configureMotionSendsScaledWords();
    void fieldTypedBackToItsShownTextSendsTheValueItWasShownFrom();
    void invalidFieldStopsEveryConfigure_data();
    void invalidFieldStopsEveryConfigure();
    void firstInvalidFieldInCollectOrderIsReported_data();
    void firstInvalidFieldInCollectOrderIsReported();
    void readRedisplaysTheOtherGroups();
    void modeTwoStoresMaxFeedbackFrequencyWithoutRedisplay();
    void failedReadChangesNothing();

private:
    // Every lookup searches the motion page only, so a name used elsewhere in the window is not
    // found through these helpers.
    CMotionParamPage& page() { return m_fixture->dialog().m_motionPage; }
    QLineEdit* edit(const char* name) { return page().findChild<QLineEdit*>(QString::fromLatin1(name)); }
    QComboBox* combo(const char* name) { return page().findChild<QComboBox*>(QString::fromLatin1(name)); }
    QPushButton* button(const char* name) { return page().findChild<QPushButton*>(QString::fromLatin1(name)); }
    sim::SimulatedDriver& sim() { return m_fixture->sim(); }
    QStringList messages() const { return m_fixture->messages().texts(); }
    // The Modbus requests the simulator received since the last clear, decoded by the support
    // helpers.
    std::vector<Request> requests() const { return uitest::requestsReceived(*m_fixture); }
    void press(const char* buttonName);
    void readAllWithoutMessage();
    // Reads the simulator's current holding registers over a group's range.
    Words groupWords(const driver::RegisterGroup& group) const {
        return uitest::groupRegisters(m_fixture->sim(), group);
    }

    std::unique_ptr<MainWindowFixture> m_fixture;
};

void MotionParamPageTest::init() {
    m_fixture = std::make_unique<MainWindowFixture>();
    QVERIFY(m_fixture->simulatorRunning());
    m_fixture->dialog();
    // The motion tab is made current so the page is shown before any test touches it.
    m_fixture->child<QTabWidget>("tabWidget")->setCurrentIndex(kMotionTab);
    QVERIFY(page().isVisible());
}

void MotionParamPageTest::cleanup() { m_fixture.reset(); }

// Messages and received frames are cleared before the click, so every check after a press sees
// only what that press caused; settle runs before those checks.
void MotionParamPageTest::press(const char* buttonName) {
    m_fixture->messages().clear();
    sim().clearReceivedFrames();
    button(buttonName)->click();
    m_fixture->settle();
}

// Runs all three reads and requires each to end without a message, leaving every group read and
// every configure enabled; the port must already be open.
void MotionParamPageTest::readAllWithoutMessage() {
    for (const char* name : kReadButtons) {
        press(name);
        QCOMPARE(messages(), QStringList{});
    }
}

void MotionParamPageTest::formCarriesItsGroupsTextsBuddiesAndLists() {
    QStringList titles;
    // Group titles are sorted on both sides, so only the set of titles matters, not their order in
    // the widget tree.
    for (QGroupBox* box : page().findChildren<QGroupBox*>()) titles << box->title();
    titles.sort();
    QStringList expectedTitles = {"PID参数设置", "预设速度参数", "运动参数设置"};
    expectedTitles.sort();
    QCOMPARE(titles, expectedTitles);

    // Each field is keyed by object name with the sorted texts of every label whose buddy it is: a
    // field can carry a leading caption and a trailing unit.
    const std::map<QString, QStringList> buddies = {
        {"selfKpEdit", {"Kp:", "自测速PID:"}},
        {"selfKiEdit", {"Ki:"}},
        {"selfKdEdit", {"Kd:"}},
        {"selfTdEdit", {"Td:", "ms"}},
        {"extKpEdit", {"Kp:", "外接测速PID:"}},
        {"extKiEdit", {"Ki:"}},
        {"extKdEdit", {"Kd:"}},
        {"extTdEdit", {"Td:", "ms"}},
        {"presetModeCombo", {"调速方式:"}},
        {"triggerModeCombo", {"触发方式:"}},
        {"forwardSpeedEdit", {"正转速度:"}},
        {"reverseSpeedEdit", {"反转速度:"}},
        {"accelEdit", {"rpm/s", "加速加速度:"}},
        {"decelEdit", {"rpm/s", "减速加速度:"}},
        {"maxFeedbackFreqEdit", {"Hz", "最大反馈频率:"}},
        {"overloadMultipleEdit", {"倍电流输出", "允许"}},
        {"overloadSecondsEdit", {"秒"}},
    };
    std::map<QString, QStringList> found;
    // Every label on the page must have a buddy; QVERIFY2 names the label's text when one has
    // none.
    for (QLabel* label : page().findChildren<QLabel*>()) {
        QVERIFY2(label->buddy() != nullptr, qPrintable(label->text()));
        found[label->buddy()->objectName()] << label->text();
    }
    // Sorting each collected list makes the comparison independent of widget order.
    for (auto& [name, texts] : found) texts.sort();
    QCOMPARE(found, buddies);

    QCOMPARE(comboItems(combo("presetModeCombo")), (QStringList{"PWM调速", "转矩调速", "自测闭环"}));
    QCOMPARE(comboItems(combo("triggerModeCombo")),
             (QStringList{"自保方式", "点动方式", "电平方式", "单键自保", "单键点动"}));
    // The overload fields take at most four characters; firstInvalidFieldInCollectOrderIsReported
    // lifts this limit to spoil them by length.
    QCOMPARE(edit("overloadMultipleEdit")->maxLength(), 4);
    QCOMPARE(edit("overloadSecondsEdit")->maxLength(), 4);
    for (const char* name : kReadButtons) QCOMPARE(button(name)->text(), QStringLiteral("读取"));
    for (const char* name : kConfigureButtons) QCOMPARE(button(name)->text(), QStringLiteral("配置"));
}

void MotionParamPageTest::startsWithInitialValuesAndConfigureDisabled() {
    // Every line edit on the page, and no other, with its starting text: the own PID set at 0.02
    // with Td 1, the overload fields empty, everything else 0.
    const std::map<QString, QString> texts = {
        {"selfKpEdit", "0.02"},       {"selfKiEdit", "0.02"},       {"selfKdEdit", "0.02"},      {"selfTdEdit", "1"},
        {"extKpEdit", "0"},           {"extKiEdit", "0"},           {"extKdEdit", "0"},          {"extTdEdit", "0"},
        {"forwardSpeedEdit", "0"},    {"reverseSpeedEdit", "0"},    {"accelEdit", "0"},          {"decelEdit", "0"},
        {"maxFeedbackFreqEdit", "0"}, {"overloadMultipleEdit", ""}, {"overloadSecondsEdit", ""},
    };
    std::map<QString, QString> shown;
    for (QLineEdit* field : page().findChildren<QLineEdit*>()) shown[field->objectName()] = field->text();
    QCOMPARE(shown, texts);
    // Neither combo has a selection before a read.
    QCOMPARE(combo("presetModeCombo")->currentIndex(), -1);
    QCOMPARE(combo("triggerModeCombo")->currentIndex(), -1);
    for (const char* name : kConfigureButtons) QVERIFY(!button(name)->isEnabled());
}

void MotionParamPageTest::eachReadEnablesItsOwnConfigure_data() {
    QTest::addColumn<int>("group");
    QTest::newRow("PID") << 0;
    QTest::newRow("preset") << 1;
    QTest::newRow("motion") << 2;
}

void MotionParamPageTest::eachReadEnablesItsOwnConfigure() {
    QFETCH(int, group);
    QVERIFY(m_fixture->openPort());
    press(kReadButtons[group]);
    QCOMPARE(messages(), QStringList{});
    // Only the group whose read ran gets its configure enabled; the other two stay disabled.
    for (int other = 0; other < 3; ++other) QCOMPARE(button(kConfigureButtons[other])->isEnabled(), other == group);
}

void MotionParamPageTest::readPidShowsBothSets() {
    QVERIFY(m_fixture->openPort());
    // The own set lies in group A and the external set in group B; Td values of -5 and 70000 need
    // a signed 32-bit Td.
    setWords(sim(), driver::kPidParamsA.start, uitest::pidWords(0.1234567F, -1.0F, 10.0F, -5));
    setWords(sim(), driver::kPidParamsB.start, uitest::pidWords(1e-7F, 123456.0F, 2.5F, 70000));
    press("readPidButton");
    QCOMPARE(messages(), QStringList{});
    // The read asks for eight words from each group, A first, then B.
    QCOMPARE(uitest::describe(requests()),
             uitest::describe(std::vector<Request>{uitest::readRequest(driver::kPidParamsA.start, 8),
                                                   uitest::readRequest(driver::kPidParamsB.start, 8)}));
    // Floats show in six significant digits: 0.1234567 shows as 0.123457 and 1e-7 as 1e-07, while
    // whole values show without a decimal point.
    QCOMPARE(edit("selfKpEdit")->text(), QStringLiteral("0.123457"));
    QCOMPARE(edit("selfKiEdit")->text(), QStringLiteral("-1"));
    QCOMPARE(edit("selfKdEdit")->text(), QStringLiteral("10"));
    QCOMPARE(edit("selfTdEdit")->text(), QStringLiteral("-5"));
    QCOMPARE(edit("extKpEdit")->text(), QStringLiteral("1e-07"));
    QCOMPARE(edit("extKiEdit")->text(), QStringLiteral("123456"));
    QCOMPARE(edit("extKdEdit")->text(), QStringLiteral("2.5"));
    QCOMPARE(edit("extTdEdit")->text(), QStringLiteral("70000"));
}

// The external set is written first, then the own-measurement set, each as single-precision
// floats and a 32-bit Td, high half first.
void MotionParamPageTest::configurePidWritesExternalSetFirst() {
    QVERIFY(m_fixture->openPort());
    // The read is needed first, since it enables the PID configure button.
    press("readPidButton");
    uitest::retype(edit("selfKpEdit"), "1.25");
    uitest::retype(edit("selfKiEdit"), "-0.5");
    // Blanks around a number are accepted: " 3 " sends 3.
    uitest::retype(edit("selfKdEdit"), " 3 ");
    uitest::retype(edit("selfTdEdit"), "-20");
    // Exponent notation is accepted: "1e3" sends 1000.
    uitest::retype(edit("extKpEdit"), "1e3");
    uitest::retype(edit("extKiEdit"), "0.1");
    uitest::retype(edit("extKdEdit"), "-7");
    uitest::retype(edit("extTdEdit"), "100000");
    press("configurePidButton");
    QCOMPARE(messages(), QStringList{QStringLiteral("操作成功")});
    const Words self = uitest::pidWords(1.25F, -0.5F, 3.0F, -20);
    const Words external = uitest::pidWords(1000.0F, 0.1F, -7.0F, 100000);
    // Two writes, the external set to group B before the own set to group A, after which the
    // simulator holds each set's words.
    QCOMPARE(uitest::describe(requests()),
             uitest::describe(std::vector<Request>{uitest::writeRequest(driver::kPidParamsB.start, external),
                                                   uitest::writeRequest(driver::kPidParamsA.start, self)}));
    QCOMPARE(groupWords(driver::kPidParamsA), self);
    QCOMPARE(groupWords(driver::kPidParamsB), external);
}

// The external set answers exception 2: the read fills the own set silently and enables
// "配置"; the configure reports the refusal and writes neither set.
void MotionParamPageTest::driverWithoutExternalPid() {
    QVERIFY(m_fixture->openPort());
    setWords(sim(), driver::kPidParamsA.start, uitest::pidWords(4.0F, 0.5F, 0.25F, 8));
    // Faults the whole external group with exception 2 while the own group answers normally.
    sim().setRegisterFault(driver::kPidParamsB.start, driver::kPidParamsB.count, kNoSuchRegister);
    // The external Kp is edited before the read so the redisplay can be seen undoing it.
    uitest::retype(edit("extKpEdit"), "9");
    press("readPidButton");
    QCOMPARE(messages(), QStringList{});
    QCOMPARE(edit("selfKpEdit")->text(), QStringLiteral("4"));
    QCOMPARE(edit("extKpEdit")->text(), QStringLiteral("0"));  // the value held, redisplayed
    QVERIFY(button("configurePidButton")->isEnabled());

    // The own group's words before the configure, to prove below that the own set is not written.
    const Words selfBefore = groupWords(driver::kPidParamsA);
    uitest::retype(edit("selfKpEdit"), "5");
    press("configurePidButton");
    // The refusal is shown as the exception's text; only one request went out, the write to the
    // external group, so the refusal stops the configure before the own set.
    QCOMPARE(messages(), QStringList{QStringLiteral("非法寄存器地址")});
    const std::vector<Request> sent = requests();
    QCOMPARE(sent.size(), std::size_t{1});
    QCOMPARE(sent[0].start, driver::kPidParamsB.start);
    QCOMPARE(groupWords(driver::kPidParamsA), selfBefore);
}

void MotionParamPageTest::readPresetShowsWords() {
    QVERIFY(m_fixture->openPort());
    // Mode word 2 selects the third mode; trigger word 5 lies past the five trigger modes, so no
    // trigger is selected; the speeds show as plain unsigned numbers up to 65535.
    setWords(sim(), driver::kPresetSpeed.start, {2, 5, 60000, 65535});
    press("readPresetButton");
    QCOMPARE(messages(), QStringList{});
    QCOMPARE(combo("presetModeCombo")->currentIndex(), 2);
    QCOMPARE(combo("triggerModeCombo")->currentIndex(), -1);
    QCOMPARE(edit("forwardSpeedEdit")->text(), QStringLiteral("60000"));
    QCOMPARE(edit("reverseSpeedEdit")->text(), QStringLiteral("65535"));
}

void MotionParamPageTest::configurePresetSendsWords() {
    QVERIFY(m_fixture->openPort());
    press("readPresetButton");
    // Mode index 1 and trigger index 4 go out as the words 1 and 4, followed by the two speeds, in
    // one write of four words.
    combo("presetModeCombo")->setCurrentIndex(1);
    combo("triggerModeCombo")->setCurrentIndex(4);
    uitest::retype(edit("forwardSpeedEdit"), "60000");
    uitest::retype(edit("reverseSpeedEdit"), "0");
    press("configurePresetButton");
    QCOMPARE(messages(), QStringList{QStringLiteral("操作成功")});
    QCOMPARE(
        uitest::describe(requests()),
        uitest::describe(std::vector<Request>{uitest::writeRequest(driver::kPresetSpeed.start, {1, 4, 60000, 0})}));
}

void MotionParamPageTest::readMotionShowsValues() {
    QVERIFY(m_fixture->openPort());
    // An acceleration of 4000000000 needs the full unsigned 32 bits, while 0xFFFFFFFE in the
    // feedback frequency is read as signed.
    uitest::setField(sim(), driver::kMotionParams, motion::kAcceleration, 4000000000U);
    uitest::setField(sim(), driver::kMotionParams, motion::kDeceleration, 70000);
    uitest::setField(sim(), driver::kMotionParams, motion::kMaxFeedbackFrequency, 0xFFFFFFFE);
    uitest::setField(sim(), driver::kMotionParams, motion::kOverloadMultiple, 150);
    uitest::setField(sim(), driver::kMotionParams, motion::kOverloadTime, 30);
    press("readMotionButton");
    QCOMPARE(messages(), QStringList{});
    QCOMPARE(edit("accelEdit")->text(), QStringLiteral("4000000000"));
    QCOMPARE(edit("decelEdit")->text(), QStringLiteral("70000"));
    // 0xFFFFFFFE shows as -2 and is stored as -2 in the session's shared frequency as well.
    QCOMPARE(edit("maxFeedbackFreqEdit")->text(), QStringLiteral("-2"));
    // The overload multiple is held in hundredths and the time in tenths: 150 shows as 1.50 and 30
    // as 3.0.
    QCOMPARE(edit("overloadMultipleEdit")->text(), QStringLiteral("1.50"));
    QCOMPARE(edit("overloadSecondsEdit")->text(), QStringLiteral("3.0"));
    QCOMPARE(m_fixture->dialog().m_session.shared().maxFeedbackFrequency, -2);
}

// 1.5 sends 150 and 2.01 sends 201: the overload texts are scaled exactly.
void MotionParamPageTest::configureMotionSendsScaledWords() {
    QVERIFY(m_fixture->openPort());
    // The read enables the motion configure button.
    press("readMotionButton");
    uitest::retype(edit("accelEdit"), "4294967295");
    uitest::retype(edit("decelEdit"), "65536");
    uitest::retype(edit("maxFeedbackFreqEdit"), "-100");
    uitest::retype(edit("overloadMultipleEdit"), "2.01");
    uitest::retype(edit("overloadSecondsEdit"), "1.5");
    press("configureMotionButton");
    QCOMPARE(messages(), QStringList{QStringLiteral("操作成功")});
    // Each 32-bit field goes high word first: 4294967295 is 0xFFFF 0xFFFF, 65536 is 0x0001 0x0000,
    // and -100 is 0xFFFF 0xFF9C since 65536 - 100 = 65436 = 0xFF9C; then 2.01 becomes 201 and 1.5
    // becomes 15.
    const Words expected = {0xFFFF, 0xFFFF, 0x0001, 0x0000, 0xFFFF, 0xFF9C, 201, 15};
    QCOMPARE(uitest::describe(requests()),
             uitest::describe(std::vector<Request>{uitest::writeRequest(driver::kMotionParams.start, expected)}));
    // The configure also stores the sent frequency, -100, in the shared groups.
    QCOMPARE(m_fixture->dialog().m_session.shared().maxFeedbackFrequency, -100);
}

// A float field typed back to the text it was shown with stands for the value it was shown from,
// not for the rounding of its six digits.
void MotionParamPageTest::fieldTypedBackToItsShownTextSendsTheValueItWasShownFrom() {
    QVERIFY(m_fixture->openPort());
    setWords(sim(), driver::kPidParamsA.start, uitest::pidWords(0.1234567F, 9.87654321F, -0.333333333F, 7));
    // The exact words the simulator holds before the read, to compare with the words the configure
    // writes.
    const Words pidA = groupWords(driver::kPidParamsA);
    press("readPidButton");
    QCOMPARE(edit("selfKpEdit")->text(), QStringLiteral("0.123457"));
    // The field is changed away and back, so the configure sees a retyped text rather than an
    // untouched field.
    uitest::retype(edit("selfKpEdit"), "0.5");
    uitest::retype(edit("selfKpEdit"), "0.123457");
    press("configurePidButton");
    QCOMPARE(messages(), QStringList{QStringLiteral("操作成功")});
    // The second request is the own set's write, since the external set goes first; its words must
    // equal the original ones, so 0.1234567 is sent rather than the float nearest 0.123457.
    QCOMPARE(requests().at(1).words, pidA);
}

void MotionParamPageTest::invalidFieldStopsEveryConfigure_data() {
    // Each row names a field, the text typed into it and the single prompt the warning must show.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("prompt");
    // Range prompts come with their quotation marks; an empty field or a text that is no number
    // gets the plain number or integer prompt.
    QTest::newRow("Kp of 12") << "selfKpEdit"
                              << "12" << QStringLiteral("“请填入一个在-1和10之间的数字。”");
    QTest::newRow("Ki below -1") << "selfKiEdit"
                                 << "-1.5" << QStringLiteral("“请填入一个在-1和10之间的数字。”");
    QTest::newRow("empty external Kd") << "extKdEdit"
                                       << "" << QStringLiteral("请键入一个数。");
    QTest::newRow("external Kp text") << "extKpEdit"
                                      << "1.2.3" << QStringLiteral("请键入一个数。");
    QTest::newRow("Td not integer") << "selfTdEdit"
                                    << "1.5" << QStringLiteral("请键入一个整数。");
    QTest::newRow("external Td empty") << "extTdEdit"
                                       << "" << QStringLiteral("请键入一个整数。");
    QTest::newRow("forward speed above") << "forwardSpeedEdit"
                                         << "60001" << QStringLiteral("“请填入一个在0和60000之间的整数。”");
    QTest::newRow("reverse speed negative") << "reverseSpeedEdit"
                                            << "-1" << QStringLiteral("“请填入一个在0和60000之间的整数。”");
    QTest::newRow("acceleration negative") << "accelEdit"
                                           << "-1" << QStringLiteral("“请填入一个正整数。”");
    QTest::newRow("deceleration text") << "decelEdit"
                                       << "fast" << QStringLiteral("“请填入一个正整数。”");
    QTest::newRow("feedback frequency empty") << "maxFeedbackFreqEdit"
                                              << "" << QStringLiteral("请键入一个整数。");
}

// Whichever "配置" is pressed, every field is validated: the prompt is the only message, the
// focus goes to the field with its text selected, and nothing is sent.
void MotionParamPageTest::invalidFieldStopsEveryConfigure() {
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, prompt);
    QVERIFY(m_fixture->openPort());
    // All groups are read first, so every configure button is enabled and any of them could send.
    readAllWithoutMessage();
    QLineEdit* target = page().findChild<QLineEdit*>(field);
    uitest::retype(target, typed);
    for (const char* configure : kConfigureButtons) {
        // Focus is moved away before each press, so the focus check shows the press itself moved
        // it to the bad field.
        button("readPidButton")->setFocus();
        press(configure);
        QCOMPARE(messages(), QStringList{prompt});
        // The prompt carries the warning icon; the whole typed text is selected in the field and
        // no frame reached the simulator.
        QCOMPARE(m_fixture->messages().messages()[0].icon, ui::MessageIcon::Warning);
        QCOMPARE(page().window()->focusWidget(), target);
        QCOMPARE(target->selectedText(), typed);
        QVERIFY(m_fixture->framesReceived().empty());
    }
}

// Collect order: Kd, Ki, Kp, Td of 自测速PID; 反转速度 before 正转速度; the accelerations; the
// external Td, Kd, Ki, Kp; the overload fields; the maximum feedback frequency last.
void MotionParamPageTest::firstInvalidFieldInCollectOrderIsReported_data() {
    // Each row names two fields spoiled together; the first named comes earlier in collect order
    // and must be the one reported.
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::newRow("self Kd before Kp") << "selfKdEdit"
                                       << "selfKpEdit";
    QTest::newRow("self Td before reverse") << "selfTdEdit"
                                            << "reverseSpeedEdit";
    QTest::newRow("reverse before forward") << "reverseSpeedEdit"
                                            << "forwardSpeedEdit";
    QTest::newRow("forward before acceleration") << "forwardSpeedEdit"
                                                 << "accelEdit";
    QTest::newRow("deceleration before external Td") << "decelEdit"
                                                     << "extTdEdit";
    QTest::newRow("external Td before Kd") << "extTdEdit"
                                           << "extKdEdit";
    QTest::newRow("external Kp before overload") << "extKpEdit"
                                                 << "overloadMultipleEdit";
    QTest::newRow("overload time before feedback") << "overloadSecondsEdit"
                                                   << "maxFeedbackFreqEdit";
}

void MotionParamPageTest::firstInvalidFieldInCollectOrderIsReported() {
    QFETCH(QString, first);
    QFETCH(QString, second);
    QVERIFY(m_fixture->openPort());
    // Only the PID configure is enabled by this read; it is pressed for every row, since every
    // field is validated whichever configure runs.
    press("readPidButton");
    // An overload text is refused by its length, a number by being no number.
    auto spoil = [](QLineEdit* field) {
        // Overload fields get "12345", one character past their four-character limit; any other
        // field is emptied.
        field->setText(field->objectName().startsWith(QStringLiteral("overload")) ? QStringLiteral("12345")
                                                                                  : QString());
    };
    QLineEdit* firstField = page().findChild<QLineEdit*>(first);
    QLineEdit* secondField = page().findChild<QLineEdit*>(second);
    // The limit is lifted to 10 so setText keeps all five characters instead of cutting them to
    // four.
    firstField->setMaxLength(10);
    secondField->setMaxLength(10);
    spoil(firstField);
    spoil(secondField);
    press("configurePidButton");
    // Exactly one prompt is shown and focus lands on the earlier field, so validation stops at the
    // first failure in collect order.
    QCOMPARE(messages().size(), qsizetype{1});
    QCOMPARE(page().window()->focusWidget(), firstField);
    QVERIFY(m_fixture->framesReceived().empty());
}

// A read redisplays every field from the values held: an unsent edit of another group is undone.
void MotionParamPageTest::readRedisplaysTheOtherGroups() {
    QVERIFY(m_fixture->openPort());
    // The preset read enables its group and shows the held forward speed, saved to compare after
    // the PID read.
    press("readPresetButton");
    const QString forward = edit("forwardSpeedEdit")->text();
    uitest::retype(edit("forwardSpeedEdit"), "1234");
    uitest::retype(edit("accelEdit"), "77");
    press("readPidButton");
    QCOMPARE(messages(), QStringList{});
    QCOMPARE(edit("forwardSpeedEdit")->text(), forward);
    // The acceleration shows the held value 0 again although the motion group was never read.
    QCOMPARE(edit("accelEdit")->text(), QStringLiteral("0"));
}

// In mode 2 every refresh of the slider reads the motion block into m_maxFeedbackFreq without
// showing it; the field shows it at the next redisplay.
void MotionParamPageTest::modeTwoStoresMaxFeedbackFrequencyWithoutRedisplay() {
    QVERIFY(m_fixture->openPort());
    // Mode 2 in system group A and a feedback frequency of 1000 in the motion group, before the
    // system read picks the mode up.
    uitest::setField(sim(), driver::kSystemParamsA, driver::system_a::kSpeedControlMode, kSelfMeasuredSpeedMode);
    uitest::setField(sim(), driver::kMotionParams, motion::kMaxFeedbackFrequency, 1000);
    // The system read button is clicked through the fixture, which finds it outside the motion
    // page.
    m_fixture->click("sysReadButton");
    QCOMPARE(messages(), QStringList{});
    press("readMotionButton");
    QCOMPARE(edit("maxFeedbackFreqEdit")->text(), QStringLiteral("1000"));
    // After the motion read the slider's maximum follows the frequency, 1000.
    QCOMPARE(m_fixture->slider("speedSlider")->maximum(), 1000);

    // The frequency changes to 2500 in the simulator; the next system read stores it in the shared
    // groups and the slider, while the field still shows 1000.
    uitest::setField(sim(), driver::kMotionParams, motion::kMaxFeedbackFrequency, 2500);
    m_fixture->click("sysReadButton");
    QCOMPARE(m_fixture->dialog().m_session.shared().maxFeedbackFrequency, 2500);
    QCOMPARE(m_fixture->slider("speedSlider")->maximum(), 2500);
    QCOMPARE(edit("maxFeedbackFreqEdit")->text(), QStringLiteral("1000"));
    // A read of any group redisplays every field, so the preset read shows the stored 2500.
    press("readPresetButton");
    QCOMPARE(edit("maxFeedbackFreqEdit")->text(), QStringLiteral("2500"));

    // A configure of the motion block reads it back for the slider.
    uitest::retype(edit("maxFeedbackFreqEdit"), "1800");
    press("configureMotionButton");
    QCOMPARE(messages(), QStringList{QStringLiteral("操作成功")});
    // The configure's read-back sets the slider's maximum to the sent 1800.
    QCOMPARE(m_fixture->slider("speedSlider")->maximum(), 1800);
}

void MotionParamPageTest::failedReadChangesNothing() {
    for (const char* name : kReadButtons) {
        // Each read without an open port shows the not-open message and enables nothing.
        press(name);  // the port is not open yet
        QCOMPARE(messages(), QStringList{QStringLiteral("串口未打开")});
    }
    for (const char* name : kConfigureButtons) QVERIFY(!button(name)->isEnabled());

    QVERIFY(m_fixture->openPort());
    // A fault with no exception code on the own group makes the PID read end with the "通讯超时"
    // message checked below.
    sim().setRegisterFault(driver::kPidParamsA.start, driver::kPidParamsA.count, std::nullopt);
    uitest::retype(edit("forwardSpeedEdit"), "321");
    press("readPidButton");
    QCOMPARE(messages(), QStringList{QStringLiteral("通讯超时")});
    // A failed read redisplays nothing: the edit to another group stays, the PID field keeps its
    // starting 0.02 and the PID configure stays disabled.
    QCOMPARE(edit("forwardSpeedEdit")->text(), QStringLiteral("321"));  // no redisplay
    QCOMPARE(edit("selfKpEdit")->text(), QStringLiteral("0.02"));
    QVERIFY(!button("configurePidButton")->isEnabled());
}

// Expands to the test program's entry point for this class.
QOVA_UI_TEST_MAIN(MotionParamPageTest)
#include "test_motion_param_page.moc"
