/*
 * Runs a main window against a simulated driver and builds the Modbus frames the tests compare
 * with what the simulator received. The constructor maps a port to the simulator. The window is
 * created only on the first call to dialog(), so a test can map more ports before that. Widgets
 * are found by object name, clicks are followed by settle(), which serves events until the driver
 * session is idle, and simulator registers are set directly. The destructor removes the window,
 * then the simulator, then the port mappings.
 */
#include "support/main_window_fixture.h"

#include "driver/register_map.h"
#include "modbus/crc16.h"
#include "platform/port_names.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QtTest>

namespace uitest {

MainWindowFixture::MainWindowFixture(sim::SimOptions options, unsigned port)
    : m_sim(std::make_unique<sim::SimulatedDriver>(options)) {
    // Earlier mappings are cleared first. If the simulator cannot start on a pseudo-terminal, no
    // port is mapped at all.
    platform::clearPortMappings();
    if (m_sim->startOnPseudoTerminal()) platform::mapPort(port, m_sim->slavePath());
}

MainWindowFixture::~MainWindowFixture() {
    // The window goes first, while the simulator behind its port still exists.
    m_dialog.reset();
    m_sim.reset();
    platform::clearPortMappings();
}

CDemoDlg& MainWindowFixture::dialog() {
    if (!m_dialog) {
        m_dialog = std::make_unique<CDemoDlg>();
        m_dialog->show();
        // A window that is not exposed only gives a warning, and the test goes on with it.
        if (!QTest::qWaitForWindowExposed(m_dialog.get())) qWarning("the main window was not exposed");
    }
    return *m_dialog;
}

QAbstractButton* MainWindowFixture::button(const char* objectName) { return child<QAbstractButton>(objectName); }
QLabel* MainWindowFixture::label(const char* objectName) { return child<QLabel>(objectName); }
QLineEdit* MainWindowFixture::edit(const char* objectName) { return child<QLineEdit>(objectName); }
QSlider* MainWindowFixture::slider(const char* objectName) { return child<QSlider>(objectName); }

void MainWindowFixture::settle() {
    // Serves events for up to 10 s. On timeout it only warns, so the checks that follow see
    // whatever state was reached. Calling dialog() here creates the window if it does not exist
    // yet.
    if (!QTest::qWaitFor([this] { return dialog().m_session.idle(); }, 10000)) qWarning("the driver session stayed busy");
}

void MainWindowFixture::click(const char* objectName) {
    QAbstractButton* target = button(objectName);
    // A wrong object name stops the test process with its name, instead of dereferencing null.
    if (target == nullptr) qFatal("no button %s", objectName);
    target->click();
    settle();
}

bool MainWindowFixture::openPort() {
    click("openPortButton");
    // This is read after click() has settled, so the open action has already ended.
    return dialog().m_session.master().isOpen();
}

void MainWindowFixture::startPolling() {
    QAbstractButton* box = button("autoUpdateCheck");
    // Clicking only an unchecked box keeps a second call from turning polling off again.
    if (!box->isChecked()) box->click();
}

void MainWindowFixture::setStatusWord(unsigned word, std::uint16_t value) {
    // word is an offset into the real-time status block, e.g. word 3 is the register
    // kRealtimeStatus.start + 3.
    m_sim->setHoldingRegister(static_cast<std::uint16_t>(driver::kRealtimeStatus.start + word), value);
}

void MainWindowFixture::setRegister(std::uint16_t address, std::uint16_t value) {
    m_sim->setHoldingRegister(address, value);
}

void MainWindowFixture::setRegisterPair(std::uint16_t address, std::uint32_t value) {
    // For example, 0x12345678 at 0x0100 puts 0x1234 in 0x0100 and 0x5678 in 0x0101.
    m_sim->setHoldingRegister(address, static_cast<std::uint16_t>(value >> 16));
    m_sim->setHoldingRegister(static_cast<std::uint16_t>(address + 1), static_cast<std::uint16_t>(value));
}

Frame MainWindowFixture::lastFrameReceived() const {
    const std::vector<Frame> frames = framesReceived();
    // Without any received frame the result is an empty Frame.
    return frames.empty() ? Frame{} : frames.back();
}

Frame withCrc(Frame frame) {
    const std::size_t length = frame.size();
    // Two bytes of room after the payload for the CRC, which appendModbusCrc computes over the
    // first length bytes.
    frame.resize(length + 2);
    appendModbusCrc(frame.data(), length);
    return frame;
}

namespace {

constexpr std::uint8_t kSlave = 0x01;

std::uint8_t high(std::uint16_t word) { return static_cast<std::uint8_t>(word >> 8); }
std::uint8_t low(std::uint16_t word) { return static_cast<std::uint8_t>(word); }

}  // namespace

Frame readFrame(std::uint16_t start, std::uint16_t count) {
    // readFrame(0x0080, 10) gives 01 03 00 80 00 0A followed by the CRC.
    return withCrc({kSlave, 0x03, high(start), low(start), high(count), low(count)});
}

Frame writeFrame(std::uint16_t start, const std::vector<std::uint16_t>& words) {
    const auto count = static_cast<std::uint16_t>(words.size());
    // The byte count is twice the word count, e.g. 3 words give 06.
    const auto bytes = static_cast<std::uint8_t>(2 * count);
    Frame frame = {kSlave, 0x10, high(start), low(start), high(count), low(count), bytes};
    for (std::uint16_t word : words) {
        frame.push_back(high(word));
        frame.push_back(low(word));
    }
    return withCrc(frame);
}

Frame writeSingleFrame(std::uint16_t reg, std::uint16_t value) {
    return withCrc({kSlave, 0x06, high(reg), low(reg), high(value), low(value)});
}

QString hexText(const Frame& frame) {
    QString text;
    // Each byte becomes two uppercase hex digits and a space, trailing space included: {0x01,
    // 0xAB} gives "01 AB ".
    for (std::uint8_t byte : frame) text += QStringLiteral("%1 ").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
    return text;
}

}  // namespace uitest
