#pragma once
// A simulated QOVA-TK3 on a pseudo-terminal, mapped as a COM port, and a main window shown on
// the offscreen platform, with the message boxes recorded.
#include "sim/simulated_driver.h"
#include "support/message_recorder.h"
#include "ui/main/demo_dlg.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QSlider;

namespace uitest {

using Frame = std::vector<std::uint8_t>;

class MainWindowFixture {
public:
    // Starts the simulated driver and maps COM<port> to it; the window is not created yet, so
    // that a test may map more ports first.
    explicit MainWindowFixture(sim::SimOptions options = {}, unsigned port = 1);
    ~MainWindowFixture();

    bool simulatorRunning() const { return m_sim && m_sim->running(); }
    sim::SimulatedDriver& sim() { return *m_sim; }
    MessageRecorder& messages() { return m_messages; }

    // Creates and shows the window (once).
    CDemoDlg& dialog();
    void destroyDialog() { m_dialog.reset(); }

    template <typename T>
    T* child(const char* objectName) {
        return dialog().findChild<T*>(QString::fromLatin1(objectName));
    }
    QAbstractButton* button(const char* objectName);
    // Serves events until the driver session has no action running or waiting: every outcome
    // of what was clicked has been shown.
    void settle();
    QLabel* label(const char* objectName);
    QLineEdit* edit(const char* objectName);
    QSlider* slider(const char* objectName);
    // Clicks and settles.
    void click(const char* objectName);

    // Presses "打开串口"; true when the port is open afterwards.
    bool openPort();
    // Checks "自动更新" the way a user does.
    void startPolling();

    // A status register (word n of the real-time block) or any register of the simulator.
    void setStatusWord(unsigned word, std::uint16_t value);
    void setRegister(std::uint16_t address, std::uint16_t value);
    // A 32-bit value as the driver keeps it: the high half at the lower register.
    void setRegisterPair(std::uint16_t address, std::uint32_t value);

    std::vector<Frame> framesReceived() const { return m_sim->receivedFrames(); }
    Frame lastFrameReceived() const;

private:
    std::unique_ptr<sim::SimulatedDriver> m_sim;
    MessageRecorder m_messages;
    std::unique_ptr<CDemoDlg> m_dialog;
};

// A request frame with its CRC.
Frame withCrc(Frame frame);
// The requests the window sends to slave address 1: read holding registers (03), write multiple
// registers (16) and write a single register (06).
Frame readFrame(std::uint16_t start, std::uint16_t count);
Frame writeFrame(std::uint16_t start, const std::vector<std::uint16_t>& words);
Frame writeSingleFrame(std::uint16_t reg, std::uint16_t value);
// The "%02X " echo form of a frame.
QString hexText(const Frame& frame);

}  // namespace uitest
