// The connection panel and the 100 ms tick: opening and closing the port, the slave address,
// the frame echo and the real-time status poll with its failure texts.
#include "driver/register_map.h"
#include "platform/port_names.h"
#include "support/main_window_fixture.h"
#include "support/ui_test_main.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>

#include <termios.h>

#include <future>
#include <map>
#include <memory>

using uitest::Frame;
using uitest::MainWindowFixture;

// Registering std::vector<int> as a metatype lets slaveAddressFromBoxes_data put a list of box
// numbers in a data column and lets QFETCH read it back.
Q_DECLARE_METATYPE(std::vector<int>)

namespace {

// Register values to set in the simulator's status block: word index -> value.
using StatusWords = std::map<unsigned, std::uint16_t>;

// The text the poll writes into a status field when the driver does not answer within the master's
// timeout.
const QString kTimeoutText = QStringLiteral("通讯超时");

// The ten fields that show the failure text, and the six that keep their last text.
const char* const kFailureFields[] = {"outputPwmValue",      "outputCurrentValue", "in1VoltageValue",
                                      "in2VoltageValue",     "differentialVoltageValue", "sq1LevelValue",
                                      "sq2LevelValue",       "in3LevelValue",      "commutationFrequencyValue",
                                      "errorStateValue"};
// The first array lists the fields that switch to the failure text when a poll fails. These are
// the fields whose last good text must survive that failure.
const char* const kKeptFields[] = {"in3VoltageValue", "in1PulseValue",    "in2PulseValue",
                                   "motorSpeedValue", "inputVoltageValue", "temperatureValue"};

// Builds the poll's read request: address, function 0x03, then the status block's start and count,
// each high byte first, with the CRC that withCrc adds. With address 1 this is what the simulator
// should receive on every tick.
Frame statusRequest(std::uint8_t address) {
    const auto start = driver::kRealtimeStatus.start;
    const auto count = driver::kRealtimeStatus.count;
    return uitest::withCrc({address, 0x03, static_cast<std::uint8_t>(start >> 8), static_cast<std::uint8_t>(start),
                            static_cast<std::uint8_t>(count >> 8), static_cast<std::uint8_t>(count)});
}

}  // namespace

// Needed so that statusTexts_data can declare a StatusWords column and statusTexts can fetch it.
Q_DECLARE_METATYPE(StatusWords)

class ConnectionStatusTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before every test function and every data row, so each test starts with a
    // new window and a new simulator.
    void init();
    void cleanup();

    void openAndCloseThePort();
    void failedOpenShowsMessageOnEachPress();
    void chosenPortBaudAndStopBitsAreOpened_data();
    void chosenPortBaudAndStopBitsAreOpened();
    void slaveAddressFromBoxes_data();
    void slaveAddressFromBoxes();
    void addressChangeWhilePollingGoesToNextPoll();
    void echoShowsLastRequestAndResponse();
    void echoOfUnansweredRequestHasEmptyResponse();
    void statusTexts_data();
    void statusTexts();
    void noPollWhilePortClosed();
    void anActionHoldingTheLineSuspendsPoll();
    void timeoutWritesTenFieldsAndSixKeepTheirs();
    void pulledDeviceLeavesUsableWindow();

private:
    // Held by pointer so that cleanup can destroy the whole fixture between tests.
    std::unique_ptr<MainWindowFixture> m_fixture;
};

void ConnectionStatusTest::init() {
    m_fixture = std::make_unique<MainWindowFixture>();
    // Stops here if the simulator did not start. Otherwise every later step would fail with a less
    // direct message.
    QVERIFY(m_fixture->simulatorRunning());
}

// Destroys the window and the simulator before the next init builds new ones.
void ConnectionStatusTest::cleanup() { m_fixture.reset(); }

void ConnectionStatusTest::openAndCloseThePort() {
    CDemoDlg& dialog = m_fixture->dialog();
    QAbstractButton* open = m_fixture->button("openPortButton");
    QVERIFY(m_fixture->openPort());
    QCOMPARE(open->text(), QStringLiteral("关闭串口"));
    // With no address box ticked the address is 1, the same as the "none" row of
    // slaveAddressFromBoxes.
    QCOMPARE(dialog.m_session.slaveAddress(), 1);
    for (const char* name : {"runButton", "stopButton", "lockButton", "releaseButton"})
        QVERIFY2(m_fixture->button(name)->isEnabled(), name);

    m_fixture->click("openPortButton");
    QVERIFY(!dialog.m_session.master().isOpen());
    QCOMPARE(open->text(), QStringLiteral("打开串口"));
    // The action buttons stay enabled after the port closes. Pressing one then reports that the
    // port is not open instead of sending anything.
    for (const char* name : {"runButton", "stopButton", "lockButton", "releaseButton"})
        QVERIFY2(m_fixture->button(name)->isEnabled(), name);
    m_fixture->click("stopButton");
    QCOMPARE(m_fixture->messages().texts(), QStringList{QStringLiteral("串口未打开")});

    // And open again on the same port.
    QVERIFY(m_fixture->openPort());
    QCOMPARE(open->text(), QStringLiteral("关闭串口"));
}

void ConnectionStatusTest::failedOpenShowsMessageOnEachPress() {
    // Port number 2 is mapped to a path that cannot be opened. Combo index 1 selects port 2,
    // because the combo index plus one gives the port number.
    platform::mapPort(2, "/nonexistent/ttyQOVA");
    m_fixture->dialog();
    m_fixture->child<QComboBox>("portCombo")->setCurrentIndex(1);
    QVERIFY(!m_fixture->openPort());
    QCOMPARE(m_fixture->messages().texts(), QStringList{QStringLiteral("打开串口失败")});
    QCOMPARE(m_fixture->button("openPortButton")->text(), QStringLiteral("打开串口"));
    // The run button is enabled only after a port has opened successfully. A failed open leaves it
    // disabled.
    QVERIFY(!m_fixture->button("runButton")->isEnabled());
    QVERIFY(!m_fixture->openPort());
    // A second failed press adds a second message, so repeated failures are not merged or
    // suppressed.
    QCOMPARE(m_fixture->messages().texts(), (QStringList{"打开串口失败", "打开串口失败"}));
}

void ConnectionStatusTest::chosenPortBaudAndStopBitsAreOpened_data() {
    QTest::addColumn<int>("portIndex");
    QTest::addColumn<QString>("baud");
    QTest::addColumn<QString>("parity");
    QTest::addColumn<int>("speedFlag");
    QTest::addColumn<bool>("twoStopBits");
    // Index 29 selects port number 30. speedFlag is the termios speed constant that the opened
    // descriptor should report.
    QTest::newRow("COM30 115200 n/1") << 29 << "115200" << "无+1停止位" << int(B115200) << false;
    QTest::newRow("COM2 19200 n/2") << 1 << "19200" << "无+2停止位" << int(B19200) << true;
    QTest::newRow("COM7 57600 o/1") << 6 << "57600" << "奇+1停止位" << int(B57600) << false;
}

// A pseudo-terminal keeps the speed and the stop bits it is given (its driver drops the parity
// bits, so parity cannot be seen here).
void ConnectionStatusTest::chosenPortBaudAndStopBitsAreOpened() {
    QFETCH(int, portIndex);
    QFETCH(QString, baud);
    QFETCH(QString, parity);
    QFETCH(int, speedFlag);
    QFETCH(bool, twoStopBits);
    // The chosen port number is pointed at the simulator's pseudo-terminal so that the open
    // succeeds whichever combo entry the row selects.
    platform::mapPort(static_cast<unsigned>(portIndex + 1), m_fixture->sim().slavePath());
    CDemoDlg& dialog = m_fixture->dialog();
    m_fixture->child<QComboBox>("portCombo")->setCurrentIndex(portIndex);
    m_fixture->child<QComboBox>("baudCombo")->setCurrentText(baud);
    m_fixture->child<QComboBox>("parityCombo")->setCurrentText(parity);
    QVERIFY(m_fixture->openPort());
    QCOMPARE(dialog.m_session.master().port().portNumber(), static_cast<unsigned>(portIndex + 1));
    termios settings{};
    // Reads back the settings the port applied to the opened descriptor. The return value 0 means
    // the call succeeded.
    QCOMPARE(tcgetattr(dialog.m_session.master().port().device().fd(), &settings), 0);
    QCOMPARE(static_cast<int>(cfgetospeed(&settings)), speedFlag);
    // CSTOPB is set only when two stop bits were configured.
    QCOMPARE((settings.c_cflag & CSTOPB) != 0, twoStopBits);
}

void ConnectionStatusTest::slaveAddressFromBoxes_data() {
    QTest::addColumn<std::vector<int>>("boxes");
    QTest::addColumn<int>("address");
    // The address is 1 plus 2^(k-1) for each ticked box k. For example, boxes 1 and 3 give 1+1+4 =
    // 6, box 7 alone gives 1+64 = 65, and all seven give 1+127 = 128.
    QTest::newRow("none") << std::vector<int>{} << 1;
    QTest::newRow("1 and 3") << std::vector<int>{1, 3} << 6;
    QTest::newRow("7 alone") << std::vector<int>{7} << 65;
    QTest::newRow("all seven") << std::vector<int>{1, 2, 3, 4, 5, 6, 7} << 128;
}

void ConnectionStatusTest::slaveAddressFromBoxes() {
    QFETCH(std::vector<int>, boxes);
    QFETCH(int, address);
    CDemoDlg& dialog = m_fixture->dialog();
    for (int box : boxes) m_fixture->click(qPrintable(QStringLiteral("addressBit%1").arg(box)));
    // Clicking a box recomputes the address immediately. With no box clicked, opening the port is
    // the only thing that computes it.
    if (boxes.empty()) m_fixture->openPort();  // the address is computed on opening as well
    QCOMPARE(static_cast<int>(dialog.m_session.slaveAddress()), address);
}

// The address boxes take effect at once: the very next poll goes to the new address, without
// reopening the port.
void ConnectionStatusTest::addressChangeWhilePollingGoesToNextPoll() {
    CDemoDlg& dialog = m_fixture->dialog();
    // A 200 ms timeout makes the unanswered address show the timeout text well within the QTRY
    // macros' default wait.
    dialog.m_session.master().setTimeout(200);
    QVERIFY(m_fixture->openPort());
    m_fixture->startPolling();
    QTRY_VERIFY(!m_fixture->framesReceived().empty());
    QCOMPARE(m_fixture->lastFrameReceived(), statusRequest(1));

    // Box 2 adds 2, so the address becomes 1+2 = 3. Clicking it again at the second click unticks
    // it and returns the address to 1.
    m_fixture->click("addressBit2");  // address 3: no driver answers there
    m_fixture->sim().clearReceivedFrames();
    QTRY_VERIFY(!m_fixture->framesReceived().empty());
    QCOMPARE(m_fixture->framesReceived().front(), statusRequest(3));
    QTRY_COMPARE(m_fixture->label("outputPwmValue")->text(), kTimeoutText);

    m_fixture->click("addressBit2");
    m_fixture->sim().clearReceivedFrames();
    QTRY_VERIFY(!m_fixture->framesReceived().empty());
    QCOMPARE(m_fixture->framesReceived().front(), statusRequest(1));
    // A PWM text ending in '%' shows that a good response from address 1 was decoded again.
    QTRY_VERIFY(m_fixture->label("outputPwmValue")->text().endsWith(QLatin1Char('%')));
    QVERIFY(dialog.m_session.master().isOpen());
}

void ConnectionStatusTest::echoShowsLastRequestAndResponse() {
    m_fixture->dialog();
    QVERIFY(m_fixture->openPort());
    m_fixture->click("readInfoButton");
    // The info read starts at register 0. The expected echo below pins its count at 0x0E = 14
    // registers.
    const std::uint16_t count = driver::kDeviceInfo.count;
    const Frame request = uitest::withCrc({0x01, 0x03, 0x00, 0x00, 0x00, static_cast<std::uint8_t>(count)});
    QCOMPARE(m_fixture->lastFrameReceived(), request);
    QTRY_COMPARE(m_fixture->edit("sendEdit")->text(), uitest::hexText(request));
    QCOMPARE(m_fixture->edit("sendEdit")->text(), QStringLiteral("01 03 00 00 00 0E C4 0E "));

    // The response: address, function, byte count, the data and the CRC, three characters a byte.
    const QString response = m_fixture->edit("receiveEdit")->text();
    // Five framing bytes plus two per register, three characters per byte. With 14 registers this
    // gives 3 × (5 + 28) = 99 characters.
    QCOMPARE(response.size(), 3 * (5 + 2 * count));
    // The byte-count field is 2 × count in two uppercase hex digits, so 28 appears as "1C".
    QVERIFY(response.startsWith(QStringLiteral("01 03 %1 ").arg(2 * count, 2, 16, QLatin1Char('0')).toUpper()));
    QVERIFY(QRegularExpression(QStringLiteral("^([0-9A-F]{2} )+$")).match(response).hasMatch());
}

void ConnectionStatusTest::echoOfUnansweredRequestHasEmptyResponse() {
    CDemoDlg& dialog = m_fixture->dialog();
    dialog.m_session.master().setTimeout(200);
    QVERIFY(m_fixture->openPort());
    m_fixture->click("readInfoButton");
    // Waits until the info read's response is shown, so that the empty text checked at the end
    // proves the echo was cleared.
    QTRY_VERIFY(!m_fixture->edit("receiveEdit")->text().isEmpty());
    m_fixture->sim().setSilent(true);
    m_fixture->click("releaseButton");
    // The click returns only after the timeout message has been recorded, so no wait is needed
    // before checking it.
    QCOMPARE(m_fixture->messages().texts(), QStringList{kTimeoutText});
    // The single-register write that the release button sends: function 0x06, register 0x0044,
    // value 1, plus the CRC.
    const Frame release = uitest::withCrc({0x01, 0x06, 0x00, 0x44, 0x00, 0x01});
    QTRY_COMPARE(m_fixture->edit("sendEdit")->text(), uitest::hexText(release));
    QTRY_COMPARE(m_fixture->edit("receiveEdit")->text(), QString());
}

void ConnectionStatusTest::statusTexts_data() {
    QTest::addColumn<StatusWords>("words");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");
    // Splits a signed 32-bit value across two words, high word first. For example, -1500 becomes
    // 0xFFFF at word 14 and 0xFA24 at word 15.
    const auto pair = [](unsigned word, std::int32_t value) {
        const auto bits = static_cast<std::uint32_t>(value);
        return StatusWords{{word, static_cast<std::uint16_t>(bits >> 16)}, {word + 1, static_cast<std::uint16_t>(bits)}};
    };
    // std::map::insert keeps existing keys, so on a duplicate word the value from a wins.
    const auto with = [](StatusWords a, const StatusWords& b) {
        a.insert(b.begin(), b.end());
        return a;
    };
    // Word 0 holds 65413, which is shown as -12.3%. The word is read as signed, in tenths of a
    // percent.
    QTest::newRow("pwm negative") << StatusWords{{0, std::uint16_t(-123)}} << "outputPwmValue" << "-12.3%";
    QTest::newRow("pwm full") << StatusWords{{0, 1000}} << "outputPwmValue" << "100.0%";
    QTest::newRow("current") << StatusWords{{1, 250}} << "outputCurrentValue" << "2.50A";
    QTest::newRow("commutations") << StatusWords{{2, 480}} << "commutationFrequencyValue" << "480次/秒";
    // The current in word 22 is appended to the supply voltage only when it is non-zero.
    QTest::newRow("supply without current") << StatusWords{{13, 240}, {22, 0}} << "inputVoltageValue" << "24.0V";
    QTest::newRow("supply with current") << StatusWords{{13, 240}, {22, 150}} << "inputVoltageValue" << "24.0V (1.50A)";
    QTest::newRow("temperature below zero") << StatusWords{{12, std::uint16_t(-55)}} << "temperatureValue" << "-5.5℃";
    QTest::newRow("speed negative") << pair(14, -1500) << "motorSpeedValue" << "-1500";
    QTest::newRow("in1 pulse") << with({{17, 505}}, pair(18, 1000)) << "in1PulseValue" << "50.5%(1000Hz)";
    QTest::newRow("in2 pulse") << with({{23, 0}}, pair(24, 25)) << "in2PulseValue" << "0.0%(25Hz)";
    QTest::newRow("in3 voltage") << StatusWords{{11, 330}} << "in3VoltageValue" << "3.30V";
    QTest::newRow("differential negative") << StatusWords{{6, std::uint16_t(-250)}} << "differentialVoltageValue" << "-2.50V";
    QTest::newRow("sq1 high") << StatusWords{{8, 7}} << "sq1LevelValue" << "高";
    QTest::newRow("sq2 low") << StatusWords{{9, 0}} << "sq2LevelValue" << "低";
    // For error code 2 in word 7, the text depends on word 3: value 2 and value 0 give different
    // texts.
    QTest::newRow("reverse stall") << StatusWords{{7, 2}, {3, 2}} << "errorStateValue" << "反转堵转";
    QTest::newRow("stall without direction") << StatusWords{{7, 2}, {3, 0}} << "errorStateValue" << "堵转停止";
    QTest::newRow("unknown error") << StatusWords{{7, 11}} << "errorStateValue" << "未知错误";
    QTest::newRow("over temperature") << StatusWords{{7, 7}} << "errorStateValue" << "过热关断";
}

void ConnectionStatusTest::statusTexts() {
    QFETCH(StatusWords, words);
    QFETCH(QString, field);
    QFETCH(QString, expected);
    // The words are set in the simulator before the window exists, so the first poll already reads
    // them.
    for (const auto& [word, value] : words) m_fixture->setStatusWord(word, value);
    m_fixture->dialog();
    QVERIFY(m_fixture->openPort());
    m_fixture->startPolling();
    QTRY_COMPARE(m_fixture->label(qPrintable(field))->text(), expected);
    // A successful poll opens no message box.
    QVERIFY(m_fixture->messages().messages().empty());
}

void ConnectionStatusTest::noPollWhilePortClosed() {
    m_fixture->dialog();
    m_fixture->startPolling();
    // Four timer periods give several ticks the chance to send something. None should reach the
    // simulator while the port is closed.
    QTest::qWait(4 * CDemoDlg::kTimerPeriodMs);
    QVERIFY(m_fixture->framesReceived().empty());
    QCOMPARE(m_fixture->label("outputPwmValue")->text(), QStringLiteral("-"));
    QVERIFY(m_fixture->messages().messages().empty());

    // Closing the port stops the poll; the fields keep their last text.
    QVERIFY(m_fixture->openPort());
    QTRY_VERIFY(m_fixture->label("outputPwmValue")->text().endsWith(QLatin1Char('%')));
    const QString last = m_fixture->label("temperatureValue")->text();
    m_fixture->click("openPortButton");
    // Cleared after closing, so that frames from polls made before the close do not count.
    m_fixture->sim().clearReceivedFrames();
    QTest::qWait(4 * CDemoDlg::kTimerPeriodMs);
    QVERIFY(m_fixture->framesReceived().empty());
    QCOMPARE(m_fixture->label("temperatureValue")->text(), last);
}

// A window's action holds the line (here one that sends nothing until the test lets it end): the
// ticks stand aside, and the poll resumes once it has ended.
void ConnectionStatusTest::anActionHoldingTheLineSuspendsPoll() {
    CDemoDlg& dialog = m_fixture->dialog();
    QVERIFY(m_fixture->openPort());
    QObject owner;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // The job blocks the line thread until release is set, holding the line without sending any
    // frame.
    dialog.m_session.run(&owner, ui::LineJob{[released](ui::LineAccess&) { released.wait(); }, {}});
    m_fixture->startPolling();
    QTest::qWait(4 * CDemoDlg::kTimerPeriodMs);
    // The result is taken before the release but asserted after it. A failing QVERIFY returns at
    // once and would otherwise leave the job blocked for good.
    const bool pollStoodAside = m_fixture->framesReceived().empty();
    release.set_value();
    QVERIFY(pollStoodAside);
    QTRY_VERIFY(!m_fixture->framesReceived().empty());
    QCOMPARE(m_fixture->lastFrameReceived(), statusRequest(1));
}

void ConnectionStatusTest::timeoutWritesTenFieldsAndSixKeepTheirs() {
    // Word 12 = 315 gives the known temperature text 31.5℃ to compare against after the failure.
    m_fixture->setStatusWord(12, 315);
    CDemoDlg& dialog = m_fixture->dialog();
    dialog.m_session.master().setTimeout(200);
    QVERIFY(m_fixture->openPort());
    m_fixture->startPolling();
    QTRY_COMPARE(m_fixture->label("temperatureValue")->text(), QStringLiteral("31.5℃"));
    std::map<QString, QString> kept;
    for (const char* name : kKeptFields) kept[name] = m_fixture->label(name)->text();

    m_fixture->sim().setSilent(true);
    for (const char* name : kFailureFields) QTRY_COMPARE(m_fixture->label(name)->text(), kTimeoutText);
    for (const char* name : kKeptFields) QCOMPARE(m_fixture->label(name)->text(), kept[name]);
    // Poll failures show only in the fields, never as a message box.
    QVERIFY(m_fixture->messages().messages().empty());

    // Polling went on all the while: the driver's return is seen at once.
    m_fixture->sim().setSilent(false);
    // Once the simulator answers again, the error field leaves the timeout text on a later tick.
    QTRY_VERIFY(m_fixture->label("errorStateValue")->text() != kTimeoutText);
}

// Pulling the adapter out while polling: the window goes on with failure texts and stays usable.
void ConnectionStatusTest::pulledDeviceLeavesUsableWindow() {
    CDemoDlg& dialog = m_fixture->dialog();
    dialog.m_session.master().setTimeout(200);
    QVERIFY(m_fixture->openPort());
    m_fixture->startPolling();
    QTRY_VERIFY(m_fixture->label("outputPwmValue")->text().endsWith(QLatin1Char('%')));

    // Stops the simulator, so the device disappears while polling.
    m_fixture->sim().stop();
    QTRY_VERIFY(!m_fixture->label("outputPwmValue")->text().endsWith(QLatin1Char('%')));
    const QString failure = m_fixture->label("outputPwmValue")->text();
    // Which text appears depends on how the vanished device fails, so any of the three texts is
    // accepted.
    const QStringList failureTexts = {kTimeoutText, "应答错误", "串口未打开"};
    QVERIFY2(failureTexts.contains(failure), qPrintable(failure));
    QVERIFY(m_fixture->messages().messages().empty());

    // The window still answers: buttons report, the port closes.
    m_fixture->click("stopButton");
    // Unlike a poll failure, a button press reports through exactly one message.
    QCOMPARE(m_fixture->messages().messages().size(), std::size_t{1});
    m_fixture->click("openPortButton");
    QVERIFY(!dialog.m_session.master().isOpen());
    QCOMPARE(m_fixture->button("openPortButton")->text(), QStringLiteral("打开串口"));
}

QOVA_UI_TEST_MAIN(ConnectionStatusTest)
#include "test_connection_status.moc"
