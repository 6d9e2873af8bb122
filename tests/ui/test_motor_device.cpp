// The motor controls (frames of the four buttons, slider labels, the set-point range per
// speed-control mode) and the device information box ("读取信息", "OEM信息").
#include "driver/register_fields.h"
#include "driver/register_map.h"
#include "platform/text_codec.h"
#include "sim/identification_objects.h"
#include "support/main_window_fixture.h"
#include "support/ui_test_main.h"

#include <QAbstractButton>
#include <QLabel>
#include <QSlider>

#include <memory>

using uitest::Frame;
using uitest::MainWindowFixture;

namespace {

// Builds an absolute register address by adding the field's word offset to the group's first
// register; for example, a group starting at 0x0100 with a field at word 3 gives 0x0103. The cast
// to uint16 wraps any sum above 65535.
std::uint16_t fieldRegister(const driver::RegisterGroup& group, const driver::FieldSpec& field) {
    return static_cast<std::uint16_t>(group.start + field.word);
}

// Word offsets into the dialog's cached systemA image. Tests write these entries directly to
// choose a speed-control mode and working current without any bus traffic.
constexpr unsigned kModeWord = driver::system_a::kSpeedControlMode.word;
constexpr unsigned kWorkingCurrentWord = driver::system_a::kWorkingCurrent.word;

// Sixteen text bytes into the eight model registers, the first byte of each pair high.
void setModelBytes(MainWindowFixture& fixture, const QByteArray& bytes) {
    // The bytes array must hold at least sixteen bytes, because indices 0 to 15 are read. Each
    // register gets byte 2i as its high half and byte 2i+1 as its low half, so 'A','B' becomes
    // ('A' << 8) | 'B'.
    const std::uint16_t first = fieldRegister(driver::kDeviceInfo, driver::device_info::kModel);
    for (int i = 0; i < 8; ++i) {
        // Casting through uint8 before the shift keeps bytes above 0x7F, such as GBK lead bytes,
        // from being sign-extended into the upper bits of the register value.
        const auto high = static_cast<std::uint8_t>(bytes.at(2 * i));
        const auto low = static_cast<std::uint8_t>(bytes.at(2 * i + 1));
        fixture.setRegister(static_cast<std::uint16_t>(first + i), static_cast<std::uint16_t>(high << 8 | low));
    }
}

}  // namespace

// Qt Test calls init before every slot and cleanup after it. Each test therefore gets a fresh
// fixture, and simulator registers, received frames and recorded messages never carry over from
// one test to the next.
class MotorDeviceTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void runStopLockReleaseSendTheirFrames();
    void movingSlidersSendsNothing();
    void failedMotorWriteShowsResultText();
    void speedRangeFollowsMode_data();
    void speedRangeFollowsMode();
    void unchangedLimitKeepsSetPoint();
    void failedLimitReadLeavesRange_data();
    void failedLimitReadLeavesRange();
    void negativeLimitGivesEmptyRange();
    void limitIsReadInsideTheJobThatChangedTheMode();
    void unknownModeLeavesRangeAndEmptiesLabel();
    void deviceInformationFields();
    void modelText_data();
    void modelText();
    void failedDeviceReadKeepsFields();
    void oemInformationListsObjects();
    void oemInformationWithPortClosed();

private:
    std::unique_ptr<MainWindowFixture> m_fixture;
};

void MotorDeviceTest::init() {
    m_fixture = std::make_unique<MainWindowFixture>();
    // The test stops at once if the fixture's simulator did not start, since every later frame and
    // register check depends on it.
    QVERIFY(m_fixture->simulatorRunning());
}

void MotorDeviceTest::cleanup() { m_fixture.reset(); }

void MotorDeviceTest::runStopLockReleaseSendTheirFrames() {
    m_fixture->dialog();
    QVERIFY(m_fixture->openPort());
    QSlider* speed = m_fixture->slider("speedSlider");
    QSlider* lock = m_fixture->slider("lockPwmSlider");

    // A value of -500 goes out as its 16-bit two's complement, 65536 - 500 = 65036 = 0xFE0C. The
    // label shows the raw value and a tenth of it as a percentage, so -500 displays as -50.0%.
    speed->setValue(-500);
    QCOMPARE(m_fixture->label("speedValueLabel")->text(), QStringLiteral(" -500\n(-50.0%)"));
    m_fixture->click("runButton");
    QCOMPARE(m_fixture->lastFrameReceived(), uitest::writeSingleFrame(driver::kSpeedCommandRegister, 0xFE0C));

    // The stop button writes 0 to the speed command register but leaves the slider alone. That is
    // why the second run below sends 0xFE0C again.
    m_fixture->click("stopButton");
    QCOMPARE(m_fixture->lastFrameReceived(), uitest::writeSingleFrame(driver::kSpeedCommandRegister, 0));
    QCOMPARE(speed->value(), -500);  // a later "操作" resumes the old set-point
    m_fixture->click("runButton");
    QCOMPARE(m_fixture->lastFrameReceived(), uitest::writeSingleFrame(driver::kSpeedCommandRegister, 0xFE0C));

    // The lock slider uses the same tenth-percent display, so 999 shows as 99.9%. The lock button
    // writes the raw value unchanged.
    lock->setValue(999);
    QCOMPARE(m_fixture->label("lockPwmValueLabel")->text(), QStringLiteral(" 999\n(99.9%)"));
    m_fixture->click("lockButton");
    QCOMPARE(m_fixture->lastFrameReceived(), uitest::writeSingleFrame(driver::kLockPwmRegister, 999));

    m_fixture->click("releaseButton");
    QCOMPARE(m_fixture->lastFrameReceived(), uitest::writeSingleFrame(driver::kReleaseRegister, driver::kReleaseValue));
    // Successful writes raise no message at all; only failures are reported.
    QVERIFY(m_fixture->messages().messages().empty());
}

void MotorDeviceTest::movingSlidersSendsNothing() {
    m_fixture->dialog();
    QVERIFY(m_fixture->openPort());
    QSlider* speed = m_fixture->slider("speedSlider");
    // The Right key adds one single step and PageUp adds one page step. Starting from 0, the value
    // is more than 1 whenever both steps are positive.
    speed->setFocus();
    QTest::keyClick(speed, Qt::Key_Right);
    QTest::keyClick(speed, Qt::Key_PageUp);
    m_fixture->slider("lockPwmSlider")->setValue(10);
    // The test waits three timer periods so any periodic sending would have had time to happen.
    // The label must follow the slider while no frame reaches the simulator.
    QTest::qWait(3 * CDemoDlg::kTimerPeriodMs);
    QVERIFY(speed->value() > 1);
    QCOMPARE(m_fixture->label("speedValueLabel")->text(),
             QStringLiteral(" %1\n(%2%)").arg(speed->value()).arg(speed->value() * 0.1, 0, 'f', 1));
    QVERIFY(m_fixture->framesReceived().empty());
}

void MotorDeviceTest::failedMotorWriteShowsResultText() {
    CDemoDlg& dialog = m_fixture->dialog();
    // The 200 ms timeout keeps the wait short once the simulator stops answering.
    dialog.m_session.master().setTimeout(200);
    QVERIFY(m_fixture->openPort());
    m_fixture->slider("speedSlider")->setValue(300);
    // With the simulator silent, the run write times out. The only message is "通讯超时", and the
    // slider keeps its set-point of 300.
    m_fixture->sim().setSilent(true);
    m_fixture->click("runButton");
    QCOMPARE(m_fixture->messages().texts(), QStringList{QStringLiteral("通讯超时")});
    QCOMPARE(m_fixture->slider("speedSlider")->value(), 300);
}

void MotorDeviceTest::speedRangeFollowsMode_data() {
    // Each row gives the mode, the limit the range must take, and the label text expected at value
    // 150. For example, mode 1 with limit 300 shows 150 as 1.50A, that is, hundredths of an
    // ampere.
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("labelAt150");
    QTest::newRow("mode 0, duty") << 0 << 999 << " 150\n(15.0%)";
    QTest::newRow("mode 1, working current") << 1 << 300 << " 150\n(1.50A)";
    QTest::newRow("mode 2, feedback frequency") << 2 << 5000 << " 150\n 次/秒";
    QTest::newRow("mode 3, maximum speed") << 3 << 4000 << " 150\n RPM";
}

// Modes 2 and 3 read their limit from the driver again; mode 1 takes the cached working current.
void MotorDeviceTest::speedRangeFollowsMode() {
    QFETCH(int, mode);
    QFETCH(int, limit);
    QFETCH(QString, labelAt150);
    CDemoDlg& dialog = m_fixture->dialog();
    QVERIFY(m_fixture->openPort());
    const std::uint16_t feedbackRegister = fieldRegister(driver::kMotionParams, driver::motion::kMaxFeedbackFrequency);
    const std::uint16_t speedRegister = fieldRegister(driver::kSignalParams, driver::signal_params::kMaxSpeed);
    // Only modes 2 and 3 fetch their limit from the driver, so only those rows load the 32-bit
    // limit into the simulator's register pair.
    if (mode == 2) m_fixture->setRegisterPair(feedbackRegister, limit);
    if (mode == 3) m_fixture->setRegisterPair(speedRegister, limit);
    QSlider* speed = m_fixture->slider("speedSlider");
    // -20 lies inside every row's range. Mode 0's limit of 999 matches the starting range, so its
    // set-point survives; every other mode changes the range and resets the set-point to 0.
    speed->setValue(-20);

    dialog.m_session.shared().systemA[kModeWord] = static_cast<std::uint16_t>(mode);
    // Rows other than mode 1 store 7 as the working current, so their expected limits prove the
    // cached current is used only in mode 1.
    dialog.m_session.shared().systemA[kWorkingCurrentWord] = mode == 1 ? 300 : 7;
    dialog.refreshSpeedSliderRange();
    // settle lets any read queued by the refresh finish before the range is checked.
    m_fixture->settle();

    QCOMPARE(speed->minimum(), -limit);
    QCOMPARE(speed->maximum(), limit);
    if (mode == 0) {
        QCOMPARE(speed->value(), -20);  // the range did not change, so neither did the set-point
    } else {
        QCOMPARE(speed->value(), 0);
    }
    // A mode 2 read is stored in maxFeedbackFrequency. A mode 3 read is written into the max-speed
    // word pair of signalImage; in rows 0 to 2 that pair keeps the 3000 it already held.
    if (mode == 2) QCOMPARE(dialog.m_session.shared().maxFeedbackFrequency, limit);
    const unsigned maxSpeed = driver::signal_params::kMaxSpeed.word;
    QCOMPARE(driver::u32FromWords(dialog.m_session.shared().signalImage.data() + maxSpeed),
             static_cast<std::uint32_t>(mode == 3 ? limit : 3000));
    speed->setValue(150);
    QCOMPARE(m_fixture->label("speedValueLabel")->text(), labelAt150);
}

void MotorDeviceTest::unchangedLimitKeepsSetPoint() {
    CDemoDlg& dialog = m_fixture->dialog();
    dialog.m_session.shared().systemA[kModeWord] = 1;
    dialog.m_session.shared().systemA[kWorkingCurrentWord] = 300;
    dialog.refreshSpeedSliderRange();
    m_fixture->settle();
    QSlider* speed = m_fixture->slider("speedSlider");
    // Mode 1 labels the value in amperes with two decimals, so 0 shows as 0.00A.
    QCOMPARE(m_fixture->label("speedValueLabel")->text(), QStringLiteral(" 0\n(0.00A)"));
    speed->setValue(150);
    // Refreshing with the same limit of 300 keeps the set-point of 150.
    dialog.refreshSpeedSliderRange();
    m_fixture->settle();
    QCOMPARE(speed->value(), 150);
    QCOMPARE(m_fixture->label("speedValueLabel")->text(), QStringLiteral(" 150\n(1.50A)"));
    // Changing the limit to 200 resets the set-point to 0, even though 150 would still fit in
    // ±200. The reset follows any change of limit, not only a value falling out of range.
    dialog.m_session.shared().systemA[kWorkingCurrentWord] = 200;
    dialog.refreshSpeedSliderRange();
    m_fixture->settle();
    QCOMPARE(speed->maximum(), 200);
    QCOMPARE(speed->value(), 0);
}

void MotorDeviceTest::failedLimitReadLeavesRange_data() {
    QTest::addColumn<int>("mode");
    QTest::newRow("mode 2") << 2;
    QTest::newRow("mode 3") << 3;
}

// With the port closed the limit cannot be read: the range, the page's values and the screen
// stay as they were, and nothing is reported.
void MotorDeviceTest::failedLimitReadLeavesRange() {
    QFETCH(int, mode);
    CDemoDlg& dialog = m_fixture->dialog();
    // The image is copied before the refresh so the check below can prove that the failed read
    // wrote nothing into it.
    const auto imageBefore = dialog.m_session.shared().signalImage;
    m_fixture->slider("speedSlider")->setValue(42);
    dialog.m_session.shared().systemA[kModeWord] = static_cast<std::uint16_t>(mode);
    dialog.refreshSpeedSliderRange();
    m_fixture->settle();
    // 999 is the range the slider has before any mode applies; it stays because the closed port
    // makes the limit read fail.
    QCOMPARE(m_fixture->slider("speedSlider")->maximum(), 999);
    QCOMPARE(m_fixture->slider("speedSlider")->value(), 42);
    QCOMPARE(dialog.m_session.shared().maxFeedbackFrequency, 0);
    QVERIFY(dialog.m_session.shared().signalImage == imageBefore);
    QVERIFY(m_fixture->messages().messages().empty());
}

// A negative limit from the driver must not turn the range inside out.
void MotorDeviceTest::negativeLimitGivesEmptyRange() {
    CDemoDlg& dialog = m_fixture->dialog();
    QVERIFY(m_fixture->openPort());
    const std::uint16_t feedbackRegister = fieldRegister(driver::kMotionParams, driver::motion::kMaxFeedbackFrequency);
    // The register pair 0x80000000, read as a signed 32-bit value, is INT32_MIN. Its negation does
    // not fit in int32, so the expected result is a range collapsed to 0..0 rather than an
    // inverted one.
    m_fixture->setRegisterPair(feedbackRegister, 0x80000000u);
    dialog.m_session.shared().systemA[kModeWord] = 2;
    dialog.refreshSpeedSliderRange();
    m_fixture->settle();
    QSlider* speed = m_fixture->slider("speedSlider");
    QCOMPARE(dialog.m_session.shared().maxFeedbackFrequency, std::numeric_limits<std::int32_t>::min());
    QCOMPARE(speed->minimum(), 0);
    QCOMPARE(speed->maximum(), 0);
    QCOMPARE(speed->value(), 0);
}

// The system page's read reads the limit of mode 2 before any action clicked after it: the motor
// command that waited behind the read is sent last.
void MotorDeviceTest::limitIsReadInsideTheJobThatChangedTheMode() {
    m_fixture->dialog();
    QVERIFY(m_fixture->openPort());
    m_fixture->setRegister(fieldRegister(driver::kSystemParamsA, driver::system_a::kSpeedControlMode), 2);
    m_fixture->setRegisterPair(fieldRegister(driver::kMotionParams, driver::motion::kMaxFeedbackFrequency), 1500);
    m_fixture->sim().clearReceivedFrames();
    // The run click comes while the system read is still queued. The expected frames show it is
    // sent only after that read's job, including its limit read, has finished.
    m_fixture->button("sysReadButton")->click();
    m_fixture->button("runButton")->click();
    m_fixture->settle();

    const driver::RegisterGroup& blockB = driver::kSystemParamsB;
    const driver::RegisterGroup& blockA = driver::kSystemParamsA;
    const driver::RegisterGroup& motion = driver::kMotionParams;
    const std::uint16_t deceleration = fieldRegister(blockA, driver::system_a::kDecelerationBuffer);
    // The count covers every word of block A from word 0 through the acceleration buffer copy; if
    // the copy sat at word 5, this would be 6 words. The deceleration buffer is then read as one
    // separate register.
    const std::uint16_t firstWordsOfA = driver::system_a::kAccelerationBufferCopy.word + 1;
    const std::vector<Frame> expected = {
        uitest::readFrame(blockB.start, blockB.count), uitest::readFrame(blockA.start, firstWordsOfA),
        uitest::readFrame(deceleration, 1), uitest::readFrame(motion.start, motion.count),
        uitest::writeSingleFrame(driver::kSpeedCommandRegister, 0)};
    QCOMPARE(m_fixture->framesReceived(), expected);
    // The limit of 1500 came from the motion block read inside the same job, after the mode was
    // read as 2.
    QCOMPARE(m_fixture->slider("speedSlider")->maximum(), 1500);
    QVERIFY(m_fixture->messages().messages().empty());
}

void MotorDeviceTest::unknownModeLeavesRangeAndEmptiesLabel() {
    CDemoDlg& dialog = m_fixture->dialog();
    QVERIFY(m_fixture->openPort());
    QSlider* speed = m_fixture->slider("speedSlider");
    speed->setValue(120);
    // Mode 4 has no rule, so the range and set-point stay as they were and nothing is read from
    // the driver.
    dialog.m_session.shared().systemA[kModeWord] = 4;
    dialog.refreshSpeedSliderRange();
    m_fixture->settle();
    QCOMPARE(speed->maximum(), 999);
    QCOMPARE(speed->value(), 120);
    QVERIFY(m_fixture->framesReceived().empty());
    speed->setValue(121);
    // Under an unknown mode the speed label becomes empty once the value changes. The lock label
    // still formats its starting value, 255, as 25.5%.
    QCOMPARE(m_fixture->label("speedValueLabel")->text(), QString());
    QCOMPARE(m_fixture->label("lockPwmValueLabel")->text(), QStringLiteral(" 255\n(25.5%)"));
}

void MotorDeviceTest::deviceInformationFields() {
    const driver::RegisterGroup& info = driver::kDeviceInfo;
    // The registers are loaded into the simulator first, so the dialog's read picks up exactly
    // these values.
    m_fixture->setRegister(fieldRegister(info, driver::device_info::kDeviceId), 0x00A3);
    m_fixture->setRegister(fieldRegister(info, driver::device_info::kFirmware), 0x020A);
    m_fixture->setRegister(fieldRegister(info, driver::device_info::kPwmResolution), 1000);
    m_fixture->setRegister(fieldRegister(info, driver::device_info::kPwmFrequency), 20000);
    m_fixture->setRegister(fieldRegister(info, driver::device_info::kMaxCurrent), 1500);
    m_fixture->setRegister(fieldRegister(info, driver::device_info::kCurrentResolution), 10);
    m_fixture->dialog();
    QVERIFY(m_fixture->openPort());
    m_fixture->click("readInfoButton");
    QVERIFY(m_fixture->messages().messages().empty());
    QCOMPARE(m_fixture->label("deviceIdValue")->text(), QStringLiteral("0x00A3"));
    // Firmware 0x020A shows as the high byte, a dot, and the low byte as two decimal digits: 2.10.
    // The later value 0x0103 gives 1.03, with the minor part zero-padded.
    QCOMPARE(m_fixture->label("versionValue")->text(), QStringLiteral("2.10"));
    QCOMPARE(m_fixture->label("pwmResolutionValue")->text(), QStringLiteral("1/1000"));
    // 20000 Hz shows as 20.0kHz, and a maximum current of 1500 hundredths of an ampere shows as
    // 15.0A.
    QCOMPARE(m_fixture->label("pwmFrequencyValue")->text(), QStringLiteral("20.0kHz"));
    QCOMPARE(m_fixture->label("maxCurrentValue")->text(), QStringLiteral("15.0A"));
    QCOMPARE(m_fixture->label("currentResolutionValue")->text(), QStringLiteral("10mA"));

    m_fixture->setRegister(fieldRegister(info, driver::device_info::kFirmware), 0x0103);
    m_fixture->click("readInfoButton");
    QCOMPARE(m_fixture->label("versionValue")->text(), QStringLiteral("1.03"));
}

void MotorDeviceTest::modelText_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");
    // The model text ends at the first zero byte and shows at most fifteen characters. A leading
    // zero therefore gives an empty string, and sixteen non-zero bytes lose their last one.
    QTest::newRow("plain, zero padded") << QByteArray("QOVA-TK3\0\0\0\0\0\0\0\0", 16) << "QOVA-TK3";
    QTest::newRow("sixteen bytes show fifteen") << QByteArray("ABCDEFGHIJKLMNOP", 16) << "ABCDEFGHIJKLMNO";
    QTest::newRow("starts with zero") << QByteArray("\0BCDEFGHIJKLMNOP", 16) << "";
    // The GBK form is 5 two-byte Chinese characters plus 3 ASCII bytes, 13 bytes in all.
    // leftJustified pads it with zero bytes to the sixteen that setModelBytes needs.
    const std::string gbk = platform::utf8ToGbk("电机驱动器TK3");
    QTest::newRow("Chinese from GBK") << QByteArray(gbk.data(), int(gbk.size())).leftJustified(16, '\0')
                                      << "电机驱动器TK3";
}

void MotorDeviceTest::modelText() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    setModelBytes(*m_fixture, bytes);
    m_fixture->dialog();
    QVERIFY(m_fixture->openPort());
    m_fixture->click("readInfoButton");
    QCOMPARE(m_fixture->label("modelValue")->text(), expected);
}

void MotorDeviceTest::failedDeviceReadKeepsFields() {
    CDemoDlg& dialog = m_fixture->dialog();
    dialog.m_session.master().setTimeout(200);
    m_fixture->click("readInfoButton");
    // With the port closed, the read reports "串口未打开" and the ID field keeps its placeholder "-".
    QCOMPARE(m_fixture->messages().texts(), QStringList{QStringLiteral("串口未打开")});
    QCOMPARE(m_fixture->label("deviceIdValue")->text(), QStringLiteral("-"));

    QVERIFY(m_fixture->openPort());
    m_fixture->click("readInfoButton");
    const QString shown = m_fixture->label("deviceIdValue")->text();
    QVERIFY(shown.startsWith(QStringLiteral("0x")));
    // Messages build up across clicks. After the timeout, the list holds both errors, while the
    // field keeps the value from the last good read.
    m_fixture->sim().setSilent(true);
    m_fixture->click("readInfoButton");
    QCOMPARE(m_fixture->messages().texts(), (QStringList{"串口未打开", "通讯超时"}));
    QCOMPARE(m_fixture->label("deviceIdValue")->text(), shown);
}

// One line per identification object, "caption:value", the driver's GBK text shown as Chinese.
void MotorDeviceTest::oemInformationListsObjects() {
    const QStringList captions = {"公司名称", "产品代码", "主要修订版本", "供应商网址", "产品名称", "模式名称", "用户应用名称"};
    QStringList lines;
    for (const sim::IdentificationObject& object : sim::identificationObjects())
        lines << captions.value(object.id, QStringLiteral("扩展描述")) + QLatin1Char(':') +
                     QString::fromStdString(platform::gbkToUtf8(object.value));
    // At least two lines are required so the expected single message really contains the newline
    // joins.
    QVERIFY(lines.size() >= 2);
    m_fixture->dialog();
    QVERIFY(m_fixture->openPort());
    m_fixture->click("oemInfoButton");
    QCOMPARE(m_fixture->messages().texts(), QStringList{lines.join(QLatin1Char('\n'))});
    // All lines arrive as one message, and that message carries the caption "QovaDrive".
    QCOMPARE(m_fixture->messages().messages()[0].caption, QStringLiteral("QovaDrive"));
}

void MotorDeviceTest::oemInformationWithPortClosed() {
    m_fixture->dialog();
    m_fixture->click("oemInfoButton");
    QCOMPARE(m_fixture->messages().texts(), QStringList{QStringLiteral("串口未打开")});
}

// The test class is declared in this .cpp with Q_OBJECT, so its moc output has to be included at
// the end of the file.
QOVA_UI_TEST_MAIN(MotorDeviceTest)
#include "test_motor_device.moc"
