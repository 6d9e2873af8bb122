// The "信号参数" page against the simulated driver: its form, the texts a read shows, the words a
// configure puts on the wire, the rule that keeps the digital signal type consistent with the
// input type, and the image the system page and the speed slider share with it. The range
// refusals and the write-back of what was read are tested for every page in test_page_forms.cpp.
#include "driver/field_codec.h"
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
#include <QTabWidget>

#include <map>
#include <memory>

using uitest::MainWindowFixture;
using uitest::Request;
using uitest::Words;
namespace signal = driver::signal_params;

namespace {

// Index of the page in "tabWidget"; init selects it and then requires the page to be visible, so a
// wrong index fails every test at setup.
constexpr int kSignalTab = 2;
// Written into the speed-control mode of system block A in modeThreeReloadsImageWithoutRedisplay,
// where the system read must then also reload the signal block.
constexpr int kExternalSensorMode = 3;

// Every read request, write request and register snapshot in this file uses this group's start and
// count, so all requests cover the whole signal block.
const driver::RegisterGroup& group() { return driver::kSignalParams; }

// Fixes the group to the signal block, so tests pass only the field and its raw value and the
// shared helper places it in the simulator's registers.
void setField(sim::SimulatedDriver& sim, const driver::FieldSpec& field, std::uint32_t raw) {
    uitest::setField(sim, group(), field, raw);
}

// The system block B (0x0070..0x0073) as the driver holds it: words 8..11 of the signal block.
void setSystemBlockB(sim::SimulatedDriver& sim, const Words& words) {
    // Writes the count words of block B from its own start address, one register each; words must
    // hold at least that many entries, and every caller passes four.
    for (std::uint16_t i = 0; i < driver::kSystemParamsB.count; ++i)
        sim.setHoldingRegister(static_cast<std::uint16_t>(driver::kSystemParamsB.start + i), words[i]);
}

// signalBlock is taken by value, so the caller's snapshot stays as read and the result is a
// separate expected payload.
Words withSystemBlockB(Words signalBlock, const Words& blockB) {
    // Block B lands at the word of kAnalogMin, the first of words 8..11 in the signal block, e.g.
    // {120, 480, 15, 1} replaces words 8, 9, 10 and 11 in that order.
    std::copy(blockB.begin(), blockB.end(), signalBlock.begin() + signal::kAnalogMin.word);
    return signalBlock;
}

// Keeps the items in combo order because a selection index is the register value, so a list that
// is reordered but otherwise equal must fail.
QStringList comboItems(QComboBox* box) {
    QStringList texts;
    for (int i = 0; i < box->count(); ++i) texts << box->itemText(i);
    return texts;
}

}  // namespace

// Each test gets a fresh window and simulator from init and drops them in cleanup; widgets are
// found by object name, so a renamed widget yields a null pointer and the test fails.
class SignalParamPageTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void formCarriesItsTextsBuddiesAndLists();
    void startsEmptyWithConfigureDisabled();
    void readShowsFieldText_data();
    void readShowsFieldText();
    void readShowsSelections();
    void configureSendsTypedValues();
    void inputTypeChangeKeepsDigitalTypeConsistent_data();
    void inputTypeChangeKeepsDigitalTypeConsistent();
    void inputTypeChangeByKeyboard();
    void readRedisplayIsNoInputTypeChange();
    void configureSendsBlockBTheSystemPageRead();
    void configureClickedDuringASystemReadSendsItsBlockB();
    void modeThreeReloadsImageWithoutRedisplay();
    void failedReadChangesNothing();
    void failedConfigureShowsResultText();

private:
    CSignalParamPage& page() { return m_fixture->dialog().m_signalPage; }
    QLineEdit* edit(const char* name) { return page().findChild<QLineEdit*>(QString::fromLatin1(name)); }
    QComboBox* combo(const char* name) { return page().findChild<QComboBox*>(QString::fromLatin1(name)); }
    QCheckBox* alwaysMeasure() { return page().findChild<QCheckBox*>(QStringLiteral("alwaysMeasureSpeedCheck")); }
    QPushButton* readButton() { return page().findChild<QPushButton*>(QStringLiteral("signalReadButton")); }
    QPushButton* configureButton() { return page().findChild<QPushButton*>(QStringLiteral("signalConfigureButton")); }
    sim::SimulatedDriver& sim() { return m_fixture->sim(); }
    QStringList messages() const { return m_fixture->messages().texts(); }
    // What the simulated driver holds now, as opposed to image(), which is what the page will send
    // from.
    Words block() const { return uitest::groupRegisters(m_fixture->sim(), group()); }
    // The image every configure starts from, which the pages share through the session.
    const ui::SignalImage& sharedImage() { return m_fixture->dialog().m_session.shared().signalImage; }
    // Copied, so a later comparison sees the image as it was at this call even after another read
    // or configure.
    Words image() { return Words(sharedImage().begin(), sharedImage().end()); }
    // The image as the registers hold it: each 32-bit pair high half first.
    Words imageOnWire();
    void press(QPushButton* button);
    void readWithoutMessage();
    // Configures and expects "操作成功"; the words of the one write.
    Words configureSuccessfully();

    // Created in init and reset in cleanup, so no port state, message or received frame leaks from
    // one test into the next.
    std::unique_ptr<MainWindowFixture> m_fixture;
};

void SignalParamPageTest::init() {
    m_fixture = std::make_unique<MainWindowFixture>();
    // Without a running simulator every request would time out, so setup stops here instead of
    // failing later with misleading messages.
    QVERIFY(m_fixture->simulatorRunning());
    m_fixture->dialog();
    m_fixture->child<QTabWidget>("tabWidget")->setCurrentIndex(kSignalTab);
    // Confirms kSignalTab really selects this page before any test clicks its buttons.
    QVERIFY(page().isVisible());
}

void SignalParamPageTest::cleanup() { m_fixture.reset(); }

void SignalParamPageTest::press(QPushButton* button) {
    // Messages and frames are cleared before the click, so messages() and requestsReceived
    // afterwards describe only this one action.
    m_fixture->messages().clear();
    sim().clearReceivedFrames();
    button->click();
    // Waits for the clicked action and its replies to finish before the caller inspects the form
    // or the wire.
    m_fixture->settle();
}

void SignalParamPageTest::readWithoutMessage() {
    press(readButton());
    QCOMPARE(messages(), QStringList{});
    // Exactly one request is allowed: a read of the whole signal group, so a read that split the
    // block or also wrote would fail.
    QCOMPARE(uitest::describe(uitest::requestsReceived(*m_fixture)),
             uitest::describe(std::vector<Request>{uitest::readRequest(group().start, group().count)}));
}

// The shared image keeps 32-bit pairs in whatever order u32FromWords decodes; this rewrites each
// pair high half first, e.g. 100000 = 0x000186A0 becomes 0x0001 then 0x86A0, so it can be compared
// word for word with block().
Words SignalParamPageTest::imageOnWire() {
    Words words = image();
    for (const driver::FieldSpec& field : group().fields) {
        if (!driver::isPair(field.kind)) continue;
        // Decodes from the shared image, not from the copy being rewritten, so a pair already
        // rewritten is never decoded again.
        const std::uint32_t value = driver::u32FromWords(sharedImage().data() + field.word);
        words[field.word] = static_cast<std::uint16_t>(value >> 16);
        words[field.word + 1U] = static_cast<std::uint16_t>(value);
    }
    return words;
}

// Returns an empty Words on any wrong message or wrong traffic, so the caller's QCOMPARE against a
// full block fails, while qWarning prints what was actually shown or sent.
Words SignalParamPageTest::configureSuccessfully() {
    press(configureButton());
    const std::vector<Request> requests = uitest::requestsReceived(*m_fixture);
    if (messages() != QStringList{QStringLiteral("操作成功")})
        qWarning("configure showed %s", qPrintable(messages().join('|')));
    // 0x10 is the Modbus write-multiple-registers function; a second request, another function or
    // another start address counts as a failed configure.
    if (requests.size() != 1 || requests[0].function != 0x10 || requests[0].start != group().start) {
        qWarning("configure sent %s", qPrintable(uitest::describe(requests).join('|')));
        return {};
    }
    return messages() == QStringList{QStringLiteral("操作成功")} ? requests[0].words : Words{};
}

void SignalParamPageTest::formCarriesItsTextsBuddiesAndLists() {
    // Each widget maps to the texts of every label whose buddy it is, sorted, since one edit can
    // carry both a caption and a unit label, e.g. potMinEdit has "电位器范围:" and "V".
    const std::map<QString, QStringList> buddies = {
        {"inputTypeCombo", {"输入信号类型:"}},
        {"ignoreBelowEdit", {"%的输入信号", "忽略变化量低于"}},
        {"potMinEdit", {"V", "电位器范围:"}},
        {"potMaxEdit", {"-", "V"}},
        {"analogGainEdit", {"y=", "模拟信号调整:"}},
        {"analogOffsetEdit", {"x+"}},
        {"digitalTypeCombo", {"数字信号类型:"}},
        {"digitalPolarityCombo", {"数字信号极性:"}},
        {"logicThresholdEdit", {"V", "逻辑电平阈值:"}},
        {"pulseRateEdit", {"脉冲频率倍率:"}},
        {"feedbackDeviceCombo", {"测速反馈装置:"}},
        {"pulsesPerRevEdit", {"个", "每转脉冲数量:"}},
        {"feedbackRatioEdit", {"RPM/V", "反馈电压比值:"}},
        {"maxSpeedEdit", {"RPM", "最大转速:"}},
        {"voOutputCombo", {"VO输出类型:"}},
    };
    std::map<QString, QStringList> found;
    for (QLabel* label : page().findChildren<QLabel*>()) {
        // Every label on the page must have a buddy; on failure the label text names which one
        // lacks it.
        QVERIFY2(label->buddy() != nullptr, qPrintable(label->text()));
        found[label->buddy()->objectName()] << label->text();
    }
    // Sorting makes the comparison independent of the order findChildren returns labels; the
    // expected lists are written already sorted.
    for (auto& [name, texts] : found) texts.sort();
    // The maps must match exactly, so an extra, missing or misassigned label fails as well as a
    // wrong text.
    QCOMPARE(found, buddies);

    QCOMPARE(comboItems(combo("inputTypeCombo")), (QStringList{"电位器", "模拟量", "PWM", "频率"}));
    QCOMPARE(comboItems(combo("digitalTypeCombo")), (QStringList{"开关量", "0/3.3V", "0/5V", "0/12或0/24V"}));
    QCOMPARE(comboItems(combo("digitalPolarityCombo")), (QStringList{"低电平", "高电平", "下降沿", "上升沿"}));
    QCOMPARE(comboItems(combo("feedbackDeviceCombo")), (QStringList{"测速发电机", "低频脉冲信号", "增量编码器"}));
    QCOMPARE(comboItems(combo("voOutputCombo")), (QStringList{"低电平", "高电平", "故障输出"}));
    QCOMPARE(alwaysMeasure()->text(), QStringLiteral("通讯控制时始终测量转速"));
    QCOMPARE(readButton()->text(), QStringLiteral("读取"));
    QCOMPARE(configureButton()->text(), QStringLiteral("配置"));
}

void SignalParamPageTest::startsEmptyWithConfigureDisabled() {
    // Before any read every edit is empty and no combo has a selection; the count of ten catches
    // an edit added or removed without updating these tests.
    for (QLineEdit* field : page().findChildren<QLineEdit*>()) QCOMPARE(field->text(), QString());
    QCOMPARE(page().findChildren<QLineEdit*>().size(), 10);
    for (QComboBox* box : page().findChildren<QComboBox*>()) QCOMPARE(box->currentIndex(), -1);
    QVERIFY(!alwaysMeasure()->isChecked());
    // Configure stays disabled until a read has succeeded; readShowsFieldText checks that it is
    // enabled afterwards.
    QVERIFY(!configureButton()->isEnabled());
}

void SignalParamPageTest::readShowsFieldText_data() {
    QTest::addColumn<int>("word");
    QTest::addColumn<uint>("raw");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    // The row carries the field's word, not the spec itself, so the test method looks the spec up
    // again by word in the group's field list.
    auto row = [](const char* name, const driver::FieldSpec& field, std::uint32_t raw, const char* edit,
                  const char* text) { QTest::newRow(name) << int{field.word} << uint{raw} << edit << text; };
    // Deadband shows one decimal (5 → "0.5"); pot limits two decimals, and 65535 → "655.35" shows
    // the full unsigned 16-bit range is accepted.
    row("ignore below", signal::kInputDeadband, 5, "ignoreBelowEdit", "0.5");
    row("pot min", signal::kPotMin, 123, "potMinEdit", "1.23");
    row("pot max", signal::kPotMax, 65535, "potMaxEdit", "655.35");
    // Floats show six decimals: 0.1234567F rounds to "0.123457".
    row("gain of 1", signal::kAnalogGain, uitest::floatBits(1.0F), "analogGainEdit", "1.000000");
    row("gain of seven digits", signal::kAnalogGain, uitest::floatBits(0.1234567F), "analogGainEdit", "0.123457");
    // The offset is signed 16-bit: 0xFFCE is -50, shown with two decimals as "-0.50".
    row("negative offset", signal::kAnalogOffset, 0xFFCE, "analogOffsetEdit", "-0.50");
    row("offset", signal::kAnalogOffset, 250, "analogOffsetEdit", "2.50");
    row("logic threshold", signal::kLogicThreshold, 250, "logicThresholdEdit", "2.50");
    row("pulse rate", signal::kPulseMultiplier, uitest::floatBits(2.5F), "pulseRateEdit", "2.500000");
    row("pulses per revolution", signal::kPulsesPerRevolution, 65535, "pulsesPerRevEdit", "65535");
    row("feedback ratio", signal::kFeedbackVoltageRatio, uitest::floatBits(-1000.0F), "feedbackRatioEdit",
        "-1000.000000");
    // Maximum speed is a 32-bit pair read as signed: 100000 needs both words and 0xFFFFFFFF shows
    // "-1".
    row("max speed beyond 16 bits", signal::kMaxSpeed, 100000, "maxSpeedEdit", "100000");
    row("negative max speed", signal::kMaxSpeed, 0xFFFFFFFF, "maxSpeedEdit", "-1");
}

void SignalParamPageTest::readShowsFieldText() {
    QFETCH(int, word);
    QFETCH(uint, raw);
    QFETCH(QString, field);
    QFETCH(QString, text);
    QVERIFY(m_fixture->openPort());
    const driver::FieldSpec* spec = nullptr;
    // The last field whose word matches is kept; QVERIFY fails the row if none does.
    for (const driver::FieldSpec& candidate : group().fields)
        if (candidate.word == word) spec = &candidate;
    QVERIFY(spec != nullptr);
    setField(sim(), *spec, raw);
    readWithoutMessage();
    QCOMPARE(page().findChild<QLineEdit*>(field)->text(), text);
    // A read stores the whole block in the shared image, not only the field under test.
    QCOMPARE(imageOnWire(), block());
    QVERIFY(configureButton()->isEnabled());
}

// Selection index = word, none beyond the list; the check box checked by 1 only.
void SignalParamPageTest::readShowsSelections() {
    QVERIFY(m_fixture->openPort());
    // Input type 3 is the last of four items, so it is selected; digital type 4 is one past its
    // four items and the 0xFFFF feedback device is far past its three, so both show no selection.
    setField(sim(), signal::kInputSignalType, 3);
    setField(sim(), signal::kDigitalSignalType, 4);
    setField(sim(), signal::kDigitalPolarity, 2);
    setField(sim(), signal::kFeedbackDevice, 0xFFFF);
    setField(sim(), signal::kVoOutputType, 2);
    // 2 is nonzero yet leaves the check box unchecked: only exactly 1 checks it, as the second
    // read shows.
    setField(sim(), signal::kAlwaysMeasureSpeed, 2);
    readWithoutMessage();
    QCOMPARE(combo("inputTypeCombo")->currentIndex(), 3);
    QCOMPARE(combo("digitalTypeCombo")->currentIndex(), -1);
    QCOMPARE(combo("digitalPolarityCombo")->currentIndex(), 2);
    QCOMPARE(combo("feedbackDeviceCombo")->currentIndex(), -1);
    QCOMPARE(combo("voOutputCombo")->currentIndex(), 2);
    QVERIFY(!alwaysMeasure()->isChecked());
    setField(sim(), signal::kAlwaysMeasureSpeed, 1);
    readWithoutMessage();
    QVERIFY(alwaysMeasure()->isChecked());
}

// Every shown field at its word(s), scaled exactly, floats as single precision, the 32-bit
// maximum speed whole; words 8..11 as the image holds them.
void SignalParamPageTest::configureSendsTypedValues() {
    QVERIFY(m_fixture->openPort());
    // The read enables configure and fills the image that supplies every word not set through a
    // field.
    readWithoutMessage();
    combo("inputTypeCombo")->setCurrentIndex(1);
    // Decimal text is scaled exactly: "2.5" → 25, "2.01" → 201, "1.1" → 110, with no float
    // rounding down to 200 or 109.
    uitest::retype(edit("ignoreBelowEdit"), "2.5");
    uitest::retype(edit("potMinEdit"), "2.01");
    uitest::retype(edit("potMaxEdit"), "4.99");
    uitest::retype(edit("analogGainEdit"), "1.5");
    uitest::retype(edit("analogOffsetEdit"), "-0.5");
    combo("digitalTypeCombo")->setCurrentIndex(3);
    combo("digitalPolarityCombo")->setCurrentIndex(1);
    uitest::retype(edit("logicThresholdEdit"), "1.1");
    uitest::retype(edit("pulseRateEdit"), "0.1");
    combo("feedbackDeviceCombo")->setCurrentIndex(2);
    uitest::retype(edit("pulsesPerRevEdit"), "1024");
    // Text that is not a number in the feedback ratio is expected on the wire as 0.0F (see the put
    // for kFeedbackVoltageRatio below).
    uitest::retype(edit("feedbackRatioEdit"), "abc");
    uitest::retype(edit("maxSpeedEdit"), "70000");
    combo("voOutputCombo")->setCurrentIndex(2);
    // The read left the box unchecked, so this click checks it and the expected value is 1.
    alwaysMeasure()->click();

    // Starting from the read image keeps words 8..11 and any word no field covers at their read
    // values.
    Words expected = imageOnWire();
    auto put = [&expected](const driver::FieldSpec& field, std::uint32_t raw) {
        if (driver::isPair(field.kind)) {
            expected[field.word] = static_cast<std::uint16_t>(raw >> 16);  // high half first on the wire
            expected[field.word + 1] = static_cast<std::uint16_t>(raw);
        } else {
            expected[field.word] = static_cast<std::uint16_t>(raw);
        }
    };
    put(signal::kInputSignalType, 1);
    put(signal::kInputDeadband, 25);
    put(signal::kPotMin, 201);
    put(signal::kPotMax, 499);
    put(signal::kAnalogGain, uitest::floatBits(1.5F));
    // -0.5 is -50 in hundredths, sent as its 16-bit two's complement 0xFFCE.
    put(signal::kAnalogOffset, 0xFFCE);
    put(signal::kDigitalSignalType, 3);
    put(signal::kDigitalPolarity, 1);
    put(signal::kLogicThreshold, 110);
    put(signal::kPulseMultiplier, uitest::floatBits(0.1F));
    put(signal::kFeedbackDevice, 2);
    put(signal::kPulsesPerRevolution, 1024);
    put(signal::kFeedbackVoltageRatio, uitest::floatBits(0.0F));
    // 70000 = 0x00011170 exceeds 16 bits, so the pair is 0x0001 then 0x1170.
    put(signal::kMaxSpeed, 70000);
    put(signal::kVoOutputType, 2);
    put(signal::kAlwaysMeasureSpeed, 1);
    QCOMPARE(configureSuccessfully(), expected);
    // The simulator must hold afterwards exactly what was written.
    QCOMPARE(block(), expected);
}

void SignalParamPageTest::inputTypeChangeKeepsDigitalTypeConsistent_data() {
    // The rows encode the rule: moving from 电位器/模拟量 (0, 1) to PWM/频率 (2, 3) turns 开关量 (0) into
    // 0/3.3V (1) and keeps other types; moving back to 电位器/模拟量 always selects 开关量; a move within
    // the same pair changes nothing.
    QTest::addColumn<int>("previousInput");
    QTest::addColumn<int>("digitalBefore");
    QTest::addColumn<int>("newInput");
    QTest::addColumn<int>("digitalAfter");
    QTest::newRow("电位器 to PWM with 开关量") << 0 << 0 << 2 << 1;
    QTest::newRow("模拟量 to 频率 with 开关量") << 1 << 0 << 3 << 1;
    QTest::newRow("电位器 to PWM with 0/5V") << 0 << 2 << 2 << 2;
    QTest::newRow("PWM to 模拟量 with 0/5V") << 2 << 2 << 1 << 0;
    QTest::newRow("频率 to 电位器 with 0/12或0/24V") << 3 << 3 << 0 << 0;
    QTest::newRow("电位器 to 模拟量") << 0 << 0 << 1 << 0;
    QTest::newRow("PWM to 频率") << 2 << 0 << 3 << 0;
    QTest::newRow("PWM to 电位器 with 开关量") << 2 << 0 << 0 << 0;
    QTest::newRow("PWM to 频率 with 0/3.3V") << 2 << 1 << 3 << 1;
}

void SignalParamPageTest::inputTypeChangeKeepsDigitalTypeConsistent() {
    QFETCH(int, previousInput);
    QFETCH(int, digitalBefore);
    QFETCH(int, newInput);
    QComboBox* input = combo("inputTypeCombo");
    QComboBox* digital = combo("digitalTypeCombo");
    input->setCurrentIndex(previousInput);
    digital->setCurrentIndex(digitalBefore);
    QCOMPARE(digital->currentIndex(), digitalBefore);
    input->setCurrentIndex(newInput);
    QTEST(digital->currentIndex(), "digitalAfter");
    // The rule acts on the form only, so no frame reaches the simulator.
    QVERIFY(m_fixture->framesReceived().empty());
}

// The same rule for a change made with the keyboard.
void SignalParamPageTest::inputTypeChangeByKeyboard() {
    QComboBox* input = combo("inputTypeCombo");
    QComboBox* digital = combo("digitalTypeCombo");
    input->setCurrentIndex(1);
    digital->setCurrentIndex(0);
    input->setFocus();
    // Down moves 模拟量 (1) to PWM (2), so 开关量 (0) must become 0/3.3V (1), as in the second data row.
    QTest::keyClick(input, Qt::Key_Down);
    QCOMPARE(input->currentIndex(), 2);
    QCOMPARE(digital->currentIndex(), 1);
}

// A read that shows PWM after 电位器 leaves the driver's "开关量" as it came.
void SignalParamPageTest::readRedisplayIsNoInputTypeChange() {
    QVERIFY(m_fixture->openPort());
    combo("inputTypeCombo")->setCurrentIndex(0);
    combo("digitalTypeCombo")->setCurrentIndex(3);
    // The driver holds PWM with 开关量, a pair the rule would change if the read's redisplay were
    // taken as a user change.
    setField(sim(), signal::kInputSignalType, 2);
    setField(sim(), signal::kDigitalSignalType, 0);
    readWithoutMessage();
    QCOMPARE(combo("inputTypeCombo")->currentIndex(), 2);
    QCOMPARE(combo("digitalTypeCombo")->currentIndex(), 0);
    const Words read = block();
    // The write equals the block just read, so nothing was altered between displaying and sending.
    QCOMPARE(configureSuccessfully(), read);
}

// Words 8..11 are the system page's block B: a configure here sends what that page read.
void SignalParamPageTest::configureSendsBlockBTheSystemPageRead() {
    QVERIFY(m_fixture->openPort());
    readWithoutMessage();
    // Taken before block B is changed, so the expected payload holds the signal fields as this
    // page read them.
    const Words beforeSystemRead = block();
    const Words driverBlockB = {120, 480, 15, 1};
    setSystemBlockB(sim(), driverBlockB);
    // The system page's read puts block B into the shared image the signal configure starts from.
    m_fixture->click("sysReadButton");
    QCOMPARE(messages(), QStringList{});

    // The driver loses block B again (a second tool wrote it); the signal configure restores
    // what the system page read.
    setSystemBlockB(sim(), {0, 0, 0, 0});
    QCOMPARE(configureSuccessfully(), withSystemBlockB(beforeSystemRead, driverBlockB));
}

// Clicked while the system page's read still waits on the line, the configure is taken once that
// read has been shown, as a window that handled the click after the read would take it.
void SignalParamPageTest::configureClickedDuringASystemReadSendsItsBlockB() {
    QVERIFY(m_fixture->openPort());
    readWithoutMessage();
    const Words beforeSystemRead = block();
    const Words driverBlockB = {130, 470, 16, 1};
    setSystemBlockB(sim(), driverBlockB);

    m_fixture->messages().clear();
    sim().clearReceivedFrames();
    // Both clicks happen before settle, so the configure is requested while the system read is
    // still outstanding.
    m_fixture->button("sysReadButton")->click();
    configureButton()->click();
    QVERIFY(!configureButton()->isEnabled());  // its own action waits behind the read
    m_fixture->settle();

    const Words expected = withSystemBlockB(beforeSystemRead, driverBlockB);
    const std::vector<Request> requests = uitest::requestsReceived(*m_fixture);
    QVERIFY(!requests.empty());
    // Only the last request is checked, since the system read goes out first; it must be the write
    // carrying the block B that read returned.
    QCOMPARE(uitest::describe(requests.back()), uitest::describe(uitest::writeRequest(group().start, expected)));
    QCOMPARE(messages(), QStringList{QStringLiteral("操作成功")});
}

// In speed-control mode 3 every refresh of the slider reads the signal block into the image; the
// fields keep what they show, and a configure sends the fields, not the reloaded words.
void SignalParamPageTest::modeThreeReloadsImageWithoutRedisplay() {
    CDemoDlg& dialog = m_fixture->dialog();
    QVERIFY(m_fixture->openPort());
    // Mode 3 is set in system block A, not in the signal block.
    uitest::setField(sim(), driver::kSystemParamsA, driver::system_a::kSpeedControlMode, kExternalSensorMode);
    setField(sim(), signal::kMaxSpeed, 3000);
    setField(sim(), signal::kPotMin, 100);
    readWithoutMessage();
    const Words shownBlock = block();
    QCOMPARE(edit("maxSpeedEdit")->text(), QStringLiteral("3000"));
    // Typed but not configured; "2.00" is sent as 200, as the expected payload below has it.
    uitest::retype(edit("potMinEdit"), "2.00");

    // The driver changes after the page read, so a reload would show 4500 and 321 if it
    // redisplayed.
    setField(sim(), signal::kMaxSpeed, 4500);
    setField(sim(), signal::kPotMax, 321);
    m_fixture->click("sysReadButton");  // mode 3: the system read reloads the signal block
    QCOMPARE(messages(), QStringList{});
    QCOMPARE(imageOnWire(), block());
    // The slider's maximum follows the reloaded maximum speed, while the edit keeps showing 3000.
    QCOMPARE(m_fixture->slider("speedSlider")->maximum(), 4500);
    QCOMPARE(edit("maxSpeedEdit")->text(), QStringLiteral("3000"));
    // The pot maximum still shows the value from the first read, not 321.
    QCOMPARE(edit("potMaxEdit")->text(), QString::fromStdString(driver::fieldText(signal::kPotMax, shownBlock.data())));
    QCOMPARE(edit("potMinEdit")->text(), QStringLiteral("2.00"));

    // The configure's own refresh reads the block it has just written: 3000 again.
    Words expected = shownBlock;
    // The write carries the fields as shown: maximum speed 3000 and the old pot maximum from
    // shownBlock, with only pot min changed to 200.
    expected[signal::kPotMin.word] = 200;
    press(configureButton());
    QCOMPARE(messages(), QStringList{QStringLiteral("操作成功")});
    // The write is followed by one read of the whole block, the refresh that brings the slider
    // back to 3000.
    QCOMPARE(uitest::describe(uitest::requestsReceived(*m_fixture)),
             uitest::describe(std::vector<Request>{uitest::writeRequest(group().start, expected),
                                                   uitest::readRequest(group().start, group().count)}));
    QCOMPARE(m_fixture->slider("speedSlider")->maximum(), 3000);
    QCOMPARE(dialog.m_session.shared().signalImage[signal::kPotMin.word], 200);
}

void SignalParamPageTest::failedReadChangesNothing() {
    press(readButton());  // the port is not open yet
    // With no open port the read fails at once and configure stays disabled.
    QCOMPARE(messages(), QStringList{QStringLiteral("串口未打开")});
    QVERIFY(!configureButton()->isEnabled());

    QVERIFY(m_fixture->openPort());
    readWithoutMessage();
    const Words imageBefore = image();
    const QString potMin = edit("potMinEdit")->text();
    // The driver now holds 444, but the silent simulator answers nothing, so the read times out
    // and neither the image nor the edit may take the new value.
    setField(sim(), signal::kPotMin, 444);
    sim().setSilent(true);
    press(readButton());
    QCOMPARE(messages(), QStringList{QStringLiteral("通讯超时")});
    QCOMPARE(image(), imageBefore);
    QCOMPARE(edit("potMinEdit")->text(), potMin);
}

void SignalParamPageTest::failedConfigureShowsResultText() {
    QVERIFY(m_fixture->openPort());
    readWithoutMessage();
    const Words imageBefore = image();
    uitest::retype(edit("potMinEdit"), "1.00");
    // Fault code 4 covers the whole signal block, so the configure's write is refused and the page
    // shows the master's result text for that code.
    sim().setRegisterFault(group().start, group().count, 4);
    press(configureButton());
    QCOMPARE(messages(), QStringList{QString::fromStdString(CModbusMaster::resultText(4))});
    // The edited pot min is not kept in the image when the write failed.
    QCOMPARE(image(), imageBefore);
}

QOVA_UI_TEST_MAIN(SignalParamPageTest)
#include "test_signal_param_page.moc"
