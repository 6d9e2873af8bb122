// What every page with a read/configure form does with it, against the simulated driver, page by
// page in one table: a read followed by an unedited configure writes back exactly what was read,
// and a value beyond its register is refused before anything is sent.
#include "driver/register_fields.h"
#include "driver/register_map.h"
#include "support/main_window_fixture.h"
#include "support/page_test_support.h"
#include "support/ui_test_main.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>

#include <memory>
#include <utility>
#include <vector>

using uitest::MainWindowFixture;
using uitest::Request;
using uitest::Words;

namespace {

using Groups = std::vector<const driver::RegisterGroup*>;

// A page's form: its tab, the reads that fill it (and the groups they read, in order), and one
// of its configures with the groups it writes, in order.
struct PageForm {
    // The tab index of the page in tabWidget.
    int tab;
    // Object names of the read buttons, clicked in this order.
    QStringList reads;
    // The groups the reads request, in the order the requests are expected.
    Groups readGroups;
    QString configure;
    // The groups the configure writes, in the order the writes are expected; this need not be the
    // read order.
    Groups written;
};

// System parameters are read and written as group B and then group A.
const PageForm kSystem{0, {"sysReadButton"}, {&driver::kSystemParamsB, &driver::kSystemParamsA}, "sysConfigureButton",
                       {&driver::kSystemParamsB, &driver::kSystemParamsA}};
const PageForm kSignal{2, {"signalReadButton"}, {&driver::kSignalParams}, "signalConfigureButton",
                       {&driver::kSignalParams}};
// The motion page fills its form with three read buttons that read four groups; the PID read
// covers both PID groups.
const QStringList kMotionReads{"readPidButton", "readPresetButton", "readMotionButton"};
const Groups kMotionReadGroups{&driver::kPidParamsA, &driver::kPidParamsB, &driver::kPresetSpeed,
                               &driver::kMotionParams};
// The PID configure writes group B before group A, the reverse of the read order.
const PageForm kMotionPid{1, kMotionReads, kMotionReadGroups, "configurePidButton",
                          {&driver::kPidParamsB, &driver::kPidParamsA}};
const PageForm kMotionPreset{1, kMotionReads, kMotionReadGroups, "configurePresetButton", {&driver::kPresetSpeed}};
const PageForm kMotion{1, kMotionReads, kMotionReadGroups, "configureMotionButton", {&driver::kMotionParams}};
const PageForm kComm{3, {"readCommButton"}, {&driver::kCommParamsB, &driver::kCommParamsA}, "configureCommButton",
                     {&driver::kCommParamsB, &driver::kCommParamsA}};
const PageForm kSafety{5, {"safetyReadButton"}, {&driver::kSafetyParams}, "safetyConfigureButton",
                       {&driver::kSafetyParams}};

// Registers the driver holds before the read.
using Registers = std::vector<std::pair<std::uint16_t, std::uint16_t>>;
// What a field shows after the read: an edit's text, or "#n" for a combo box's selection n.
using Shown = std::vector<std::pair<QString, QString>>;

// Gives the register of a field within its group, wrapping the support helper.
std::uint16_t fieldRegister(const driver::RegisterGroup& group, const driver::FieldSpec& field) {
    return uitest::fieldRegister(group, field);
}

// Puts the words in consecutive registers from start; the sum is cut to 16 bits.
void addWords(Registers& registers, std::uint16_t start, const Words& words) {
    for (std::size_t i = 0; i < words.size(); ++i)
        registers.emplace_back(static_cast<std::uint16_t>(start + i), words[i]);
}

// Two registers of a 32-bit value, high half first.
void addPair(Registers& registers, std::uint16_t start, std::uint32_t value) {
    // Puts the high 16 bits at start and the low 16 bits at start + 1.
    addWords(registers, start, {static_cast<std::uint16_t>(value >> 16), static_cast<std::uint16_t>(value)});
}

// Expected read requests: those of each group in turn, all joined in group order.
std::vector<Request> readRequests(const Groups& groups) {
    std::vector<Request> requests;
    for (const driver::RegisterGroup* group : groups)
        for (const Request& request : uitest::groupReadRequests(*group)) requests.push_back(request);
    return requests;
}

// Expected write requests are built from the simulator's registers as they are now, so they hold
// whatever the driver holds when this is called.
std::vector<Request> writeBackRequests(const sim::SimulatedDriver& sim, const Groups& groups) {
    std::vector<Request> requests;
    for (const driver::RegisterGroup* group : groups)
        for (const Request& request : uitest::groupWriteRequests(sim, *group)) requests.push_back(request);
    return requests;
}

}  // namespace

// The metatypes let QTest data columns hold these types.
Q_DECLARE_METATYPE(PageForm)
Q_DECLARE_METATYPE(Registers)
Q_DECLARE_METATYPE(Shown)

class PageFormsTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void unchangedConfigureWritesBackWhatWasRead_data();
    void unchangedConfigureWritesBackWhatWasRead();
    void valueBeyondRegisterIsRefused_data();
    void valueBeyondRegisterIsRefused();

private:
    // Shows the page, opens the port and reads the form: no message, the reads in order.
    void readForm(const PageForm& page);
    QString shownValue(const QString& field);
    QStringList messages() const { return m_fixture->messages().texts(); }
    std::vector<Request> requests() const { return uitest::requestsReceived(*m_fixture); }
    void clearRecords();

    std::unique_ptr<MainWindowFixture> m_fixture;
};

void PageFormsTest::init() {
    m_fixture = std::make_unique<MainWindowFixture>();
    QVERIFY(m_fixture->simulatorRunning());
    // Builds the dialog before each test starts.
    m_fixture->dialog();
}

void PageFormsTest::cleanup() { m_fixture.reset(); }

void PageFormsTest::clearRecords() {
    m_fixture->messages().clear();
    m_fixture->sim().clearReceivedFrames();
}

void PageFormsTest::readForm(const PageForm& page) {
    // The tab is chosen before the port is opened, and the records are cleared after, so only the
    // reads' traffic is checked.
    m_fixture->child<QTabWidget>("tabWidget")->setCurrentIndex(page.tab);
    QVERIFY(m_fixture->openPort());
    clearRecords();
    // Each read button is clicked by its object name, in the order given.
    for (const QString& read : page.reads) m_fixture->click(read.toLatin1().constData());
    QCOMPARE(messages(), QStringList{});
    // Requests are compared as describe() texts, which shows in a failure which request differs.
    QCOMPARE(uitest::describe(requests()), uitest::describe(readRequests(page.readGroups)));
}

QString PageFormsTest::shownValue(const QString& field) {
    // A combo box shows "#n" for selection n, so "#-1" means that no entry is selected.
    if (auto* combo = m_fixture->dialog().findChild<QComboBox*>(field))
        return QStringLiteral("#%1").arg(combo->currentIndex());
    return m_fixture->dialog().findChild<QLineEdit*>(field)->text();
}

// Words shown with fewer decimals, beyond a list, as "-1", in check boxes that hold neither 0 nor
// 1, as texts longer than a person may type, and floats shown with six digits all go back as the
// driver gave them, also at the second configure.
void PageFormsTest::unchangedConfigureWritesBackWhatWasRead_data() {
    QTest::addColumn<PageForm>("page");
    QTest::addColumn<Registers>("setup");
    QTest::addColumn<Shown>("shown");

    namespace a = driver::system_a;
    namespace b = driver::system_b;
    const driver::RegisterGroup& sysA = driver::kSystemParamsA;
    const driver::RegisterGroup& sysB = driver::kSystemParamsB;
    // Values 9 and 7 lie beyond the lists or flags, 0xFFFF and 0x8000 test signed reading, and
    // 1234 and 65535 test scaled display.
    QTest::newRow("系统参数") << kSystem
                          << Registers{{fieldRegister(sysA, a::kSpeedControlMode), 9},
                                       {fieldRegister(sysA, a::kSq1Polarity), 7},
                                       {fieldRegister(sysA, a::kSq2Polarity), 0xFFFF},
                                       {fieldRegister(sysA, a::kLimitSwitches), 2},
                                       {fieldRegister(sysA, a::kBrakeCurrent), 0x8000},
                                       {fieldRegister(sysA, a::kStallDelay), 1234},
                                       {fieldRegister(sysA, a::kAccelerationBuffer), 65535},
                                       {fieldRegister(sysA, a::kAccelerationBufferCopy), 65535},
                                       {fieldRegister(sysA, a::kRatedCurrent), 65535},
                                       {fieldRegister(sysB, b::kAnalogMin), 999},
                                       {fieldRegister(sysB, b::kSelfSpeedThreshold), 100},
                                       {fieldRegister(sysB, b::kAnalogMax), 65535},
                                       {fieldRegister(sysB, b::kFourQuadrant), 5}}
                          // Longer than a person may type, shown whole and taken back as shown.
                          << Shown{{"speedModeCombo", "#-1"},
                                   {"stallSecondsEdit", "123.4"},
                                   {"selfSpeedThresholdEdit", "100"},
                                   {"analogMaxEdit", "655.35"}};

    namespace s = driver::signal_params;
    const driver::RegisterGroup& signal = driver::kSignalParams;
    Registers signalSetup{{fieldRegister(signal, s::kInputSignalType), 9},
                          {fieldRegister(signal, s::kDigitalSignalType), 0xFFFF},
                          {fieldRegister(signal, s::kVoOutputType), 3},
                          {fieldRegister(signal, s::kAlwaysMeasureSpeed), 2},
                          {fieldRegister(signal, s::kAnalogOffset), 0x8000}};
    // Each float takes two registers holding its IEEE bits, high half first.
    addPair(signalSetup, fieldRegister(signal, s::kAnalogGain), uitest::floatBits(0.1234567F));
    addPair(signalSetup, fieldRegister(signal, s::kPulseMultiplier), uitest::floatBits(1e-7F));
    addPair(signalSetup, fieldRegister(signal, s::kFeedbackVoltageRatio), uitest::floatBits(12345.678F));
    addPair(signalSetup, fieldRegister(signal, s::kMaxSpeed), 0x80000000);
    // 1e-7 shows as 0.000000 with six decimals, yet the configure must write back its original
    // bits.
    QTest::newRow("信号参数") << kSignal << signalSetup << Shown{{"pulseRateEdit", "0.000000"}};

    Registers motionSetup;
    // The two PID groups are filled by pidWords; values with more digits than a display shows, and
    // -1, test the write-back.
    addWords(motionSetup, driver::kPidParamsA.start, uitest::pidWords(0.1234567F, 9.87654321F, -0.333333333F, 7));
    addWords(motionSetup, driver::kPidParamsB.start, uitest::pidWords(3.14159265F, 1e-9F, 65432.1F, -1));
    addWords(motionSetup, driver::kPresetSpeed.start, {7, 0xFFFF, 12345, 0});
    motionSetup.emplace_back(fieldRegister(driver::kMotionParams, driver::motion::kOverloadMultiple), 12345);
    motionSetup.emplace_back(fieldRegister(driver::kMotionParams, driver::motion::kOverloadTime), 99);
    // The overload multiple is longer than the 4 characters a person may type.
    const Shown motionShown{{"selfKpEdit", "0.123457"}, {"overloadMultipleEdit", "123.45"}};
    QTest::newRow("运动参数 PID") << kMotionPid << motionSetup << motionShown;
    QTest::newRow("运动参数 预设速度") << kMotionPreset << motionSetup << motionShown;
    QTest::newRow("运动参数 运动") << kMotion << motionSetup << motionShown;

    // A node ID beyond a byte, a heartbeat and a braking time beyond the 4 characters a person
    // may type, a mode beyond the list, word 7 = 5 and bits beside bit 0 of A word 0.
    const driver::RegisterGroup& commB = driver::kCommParamsB;
    const driver::RegisterGroup& commA = driver::kCommParamsA;
    Registers commSetup;
    // Group B: 0x1234 is the node ID, shown as "0x1234", and 10000 is the heartbeat.
    addWords(commSetup, commB.start, {7, 0x1234, 9, 5, 0x0000, 4800, 6, 5, 3, 10000});
    // Group A: word 0 is 0x0006, with bits set beside bit 0, and 1000 in tenths shows as the
    // braking time "100.0".
    addWords(commSetup, commA.start, {0x0006, 1000});
    QTest::newRow("通讯参数") << kComm << commSetup
                          << Shown{{"nodeIdEdit", "0x1234"}, {"heartbeatEdit", "10000"}, {"brakeTimeEdit", "100.0"}};

    // Fills the safety group word by word from its first register.
    const auto safetyBlock = [](const Words& words) {
        Registers setup;
        addWords(setup, driver::kSafetyParams.start, words);
        return setup;
    };
    // With no registers set, the simulator's own values must survive the read and the configure
    // unchanged.
    QTest::newRow("安全保护 simulator defaults") << kSafety << Registers{} << Shown{};
    QTest::newRow("安全保护 hundredths and odd switches")
        << kSafety
        << safetyBlock({0xFFF6, 0xFFD8, 301, 179, 1234, 2, 0xFFFF, 1001, 5, 123, 12345, 0xFFFB, 9999, 0xFFFF})
        << Shown{};
    QTest::newRow("安全保护 over-current with two decimals")
        << kSafety << safetyBlock({85, 75, 300, 180, 1299, 0, 0, 1000, 1, 0, 10000, 0, 10000, 0}) << Shown{};
    // "6553.5" in a five-character field, "-3276.8" in a four-character one.
    QTest::newRow("安全保护 texts beyond the typing limit")
        << kSafety
        << Registers{{fieldRegister(driver::kSafetyParams, driver::safety::kOverVoltage), 0xFFFF},
                     {fieldRegister(driver::kSafetyParams, driver::safety::kTemperatureB), 0x8000}}
        << Shown{{"overVoltageOffEdit", "6553.5"}, {"tempOffsetEdit", "-3276.8"}};
}

void PageFormsTest::unchangedConfigureWritesBackWhatWasRead() {
    QFETCH(PageForm, page);
    QFETCH(Registers, setup);
    QFETCH(Shown, shown);
    // The registers are set in the simulator before the page reads them.
    for (const auto& [reg, value] : setup) m_fixture->setRegister(reg, value);
    readForm(page);
    for (const auto& [field, text] : shown) QCOMPARE(shownValue(field), text);
    // Taken after the read from unchanged registers, so it is exactly what was read.
    const std::vector<Request> writeBack = writeBackRequests(m_fixture->sim(), page.written);

    // The configure is pressed twice, so a second write must not drift from the first.
    for (int configure = 0; configure < 2; ++configure) {
        clearRecords();
        m_fixture->click(page.configure.toLatin1().constData());
        QCOMPARE(messages(), QStringList{QStringLiteral("操作成功")});
        QCOMPARE(uitest::describe(requests()), uitest::describe(writeBack));
    }
    // Both configures leave the simulator's registers as they were read.
    QCOMPARE(uitest::describe(writeBackRequests(m_fixture->sim(), page.written)), uitest::describe(writeBack));
}

void PageFormsTest::valueBeyondRegisterIsRefused_data() {
    QTest::addColumn<PageForm>("page");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("prompt");
    // Builds one data row; the field and typed texts go in as C strings.
    const auto row = [](const char* name, const PageForm& page, const char* field, const char* typed,
                        const QString& prompt) { QTest::newRow(name) << page << field << typed << prompt; };
    // Each prompt gives the register's range in the field's unit: 65535 in hundredths is 655.35,
    // and a signed word in tenths runs from -3276.8 to 3276.7.
    const QString hundredths = QStringLiteral("“请填入一个在0和655.35之间的数字。”");
    const QString tenths = QStringLiteral("“请填入一个在0和6553.5之间的数字。”");
    const QString word = QStringLiteral("“请填入一个在0和65535之间的整数。”");
    const QString signedTenths = QStringLiteral("“请填入一个在-3276.8和3276.7之间的数字。”");
    const QString signedWord = QStringLiteral("“请填入一个在-32768和32767之间的整数。”");
    const QString tenThousandths = QStringLiteral("“请填入一个在0和6.5535之间的数字。”");

    row("系统参数 rated current above", kSystem, "ratedCurrentEdit", "655.36", hundredths);
    row("系统参数 working current negative", kSystem, "workCurrentEdit", "-1", hundredths);
    row("系统参数 stall time above", kSystem, "stallSecondsEdit", "7000", tenths);
    row("系统参数 acceleration buffer negative", kSystem, "accelBufferEdit", "-0.1", tenths);
    // "1e4" is read as 10000, which is above 6553.5.
    row("系统参数 deceleration buffer above", kSystem, "decelBufferEdit", "1e4", tenths);
    row("系统参数 analog max above", kSystem, "analogMaxEdit", "700", hundredths);
    row("系统参数 analog min negative", kSystem, "analogMinEdit", "-1", hundredths);
    row("系统参数 threshold negative", kSystem, "selfSpeedThresholdEdit", "-1", word);

    row("信号参数 pot max above", kSignal, "potMaxEdit", "700", hundredths);
    row("信号参数 pot min negative", kSignal, "potMinEdit", "-0.01", hundredths);
    row("信号参数 logic threshold above", kSignal, "logicThresholdEdit", "655.36", hundredths);
    row("信号参数 ignore below negative", kSignal, "ignoreBelowEdit", "-1", tenths);
    row("信号参数 offset above", kSignal, "analogOffsetEdit", "400",
        QStringLiteral("“请填入一个在-327.68和327.67之间的数字。”"));
    row("信号参数 pulses above", kSignal, "pulsesPerRevEdit", "70000", word);
    // 3000000000 is above the signed 32-bit maximum of 2147483647.
    row("信号参数 max speed above", kSignal, "maxSpeedEdit", "3000000000",
        QStringLiteral("“请填入一个在-2147483648和2147483647之间的整数。”"));

    row("运动参数 overload multiple above", kMotion, "overloadMultipleEdit", "700", hundredths);

    row("安全保护 over-voltage above", kSafety, "overVoltageOffEdit", "6554", tenths);
    row("安全保护 under-voltage negative", kSafety, "underVoltageOffEdit", "-1", tenths);
    row("安全保护 over-current above", kSafety, "overCurrentOffEdit", "656", hundredths);
    row("安全保护 over-current negative", kSafety, "overCurrentOffEdit", "-0.01", hundredths);
    row("安全保护 temperature above", kSafety, "overTempOffEdit", "32768", signedWord);
    row("安全保护 temperature limit above", kSafety, "overTempLimitEdit", "99999", signedWord);
    row("安全保护 pull-down negative", kSafety, "pullDownVoltageEdit", "-1", tenths);
    row("安全保护 temperature k above", kSafety, "tempGainEdit", "6.5536", tenThousandths);
    row("安全保护 voltage k negative", kSafety, "voltGainEdit", "-1", tenThousandths);
    row("安全保护 temperature b above", kSafety, "tempOffsetEdit", "3300", signedTenths);
    // "-4e3" is -4000, which is below -3276.8.
    row("安全保护 voltage b below", kSafety, "voltOffsetEdit", "-4e3", signedTenths);
    row("安全保护 output PWM above", kSafety, "maxOutputPwmEdit", "7000", tenths);
}

// Refused before the first transaction, whichever group the field is in: the prompt with the
// field's limits in its unit, the focus on the field with its text selected, nothing on the wire.
void PageFormsTest::valueBeyondRegisterIsRefused() {
    QFETCH(PageForm, page);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, prompt);
    // The read fills every other field with valid values, so only the typed field can cause the
    // refusal.
    readForm(page);
    // A snapshot of the registers after the read, used to show that the refused configure changed
    // nothing.
    const std::vector<Request> held = writeBackRequests(m_fixture->sim(), page.written);
    auto* target = m_fixture->dialog().findChild<QLineEdit*>(field);
    QVERIFY(target != nullptr);
    uitest::retype(target, typed);
    // The focus is moved away first, so the refusal itself has to bring it back to the field.
    m_fixture->button(page.reads.front().toLatin1().constData())->setFocus();  // the focus elsewhere
    clearRecords();
    m_fixture->click(page.configure.toLatin1().constData());

    QCOMPARE(messages(), QStringList{prompt});
    QCOMPARE(m_fixture->messages().messages()[0].icon, ui::MessageIcon::Warning);
    // The refused field gets the focus back, with its whole text selected.
    QCOMPARE(target->window()->focusWidget(), target);
    QCOMPARE(target->selectedText(), typed);
    // Nothing goes on the wire, and the registers still match the snapshot.
    QVERIFY(m_fixture->framesReceived().empty());
    QCOMPARE(uitest::describe(writeBackRequests(m_fixture->sim(), page.written)), uitest::describe(held));
}

QOVA_UI_TEST_MAIN(PageFormsTest)
#include "test_page_forms.moc"
