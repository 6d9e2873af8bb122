#pragma once
// A POSIX serial device (a tty, a USB adapter or one side of a pseudo-terminal) opened
// exclusively, non-blocking, in raw mode, with low latency where the driver offers it. The file
// descriptor is atomic because one thread may close the device while others ask whether it is open.
#include "platform/line_device.h"
#include "platform/serial_settings.h"
#include "platform/serial_tuning.h"

#include <atomic>
#include <mutex>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

class SerialDevice : public LineDevice {
public:
    SerialDevice() = default;
    ~SerialDevice() override;

    // Opens the path read/write, non-blocking, without becoming its controlling terminal, and
    // takes it exclusively (flock and TIOCEXCL). Asks for low latency where the driver has the
    // setting, quietly going without where it has not. Fails if already open.
    bool open(const std::string& path);
    // Gives back the low-latency and RS-485 settings the device had before it was opened.
    void close() override;
    // The errno of the last open, applySettings or enableRs485 that failed (0 after a success),
    // so a caller can say why the device could not be used.
    int lastError() const { return m_lastError.load(); }
    std::string lastErrorText() const override;
    bool isOpen() const override { return m_fd.load() >= 0; }
    int fd() const override { return m_fd.load(); }

    // Raw mode with the given speed, parity, data and stop bits. Speeds without a Bnnn constant
    // go through termios2/BOTHER.
    bool applySettings(const SerialSettings& settings) override;
    // The kernel's RS-485 mode (RTS driven while sending); false, with the reason in
    // lastErrorText(), on a device that has none.
    bool enableRs485();
    bool rs485Enabled() const { return m_savedRs485.has_value(); }
    // Whether opening turned the driver's low-latency flag on (it was off and the driver has it).
    bool lowLatencyRequested() const { return m_savedSerialFlags.has_value(); }
    // The ioctls of the RS-485 and low-latency settings; a test replaces them before open().
    void setSerialIoctls(const SerialIoctls& ioctls) { m_ioctls = ioctls; }

    int inputQueueCount() const override;
    LineErrors takeLineErrors() override;
    bool purge(bool input, bool output) override;
    bool raiseRts() override;
    std::optional<int> modemStatus() const override;

    ReadResult readAvailable(std::uint8_t* buffer, std::size_t capacity) override;
    // Writes all bytes, waiting at most timeoutMs in total for room in the output queue.
    bool writeAll(const std::uint8_t* data, std::size_t length, int timeoutMs) override;

protected:
    WaitResult waitForInput(int timeoutMs, int wakeFd) const override;

private:
    std::atomic<int> m_fd{-1};
    std::atomic<int> m_lastError{0};
    bool m_rs485Refused = false;  // the last failure was RS-485 mode's: lastErrorText says so
    SerialIoctls m_ioctls = systemSerialIoctls();
    std::optional<int> m_savedSerialFlags;     // set while opening changed the low-latency flag
    std::optional<Rs485Saved> m_savedRs485;    // set while RS-485 mode is on
    struct IcountSnapshot {
        int frame = 0, parity = 0, overrun = 0, brk = 0;
    };
    std::mutex m_icountMutex;  // the watcher and the receive thread both take errors
    std::optional<IcountSnapshot> m_lastIcount;
    bool m_icountUnsupported = false;
};

}  // namespace platform
