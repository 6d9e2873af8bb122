#pragma once
// A POSIX serial device (a tty, a USB adapter or one side of a pseudo-terminal) opened
// exclusively, non-blocking, in raw mode. The file descriptor is atomic because one thread may
// close the device while others ask whether it is open.
#include "platform/serial_settings.h"

#include <atomic>
#include <mutex>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// Line errors counted by the kernel since the previous call (TIOCGICOUNT deltas).
struct LineErrors {
    bool supported = false;  // false on drivers without TIOCGICOUNT, pseudo-terminals among them
    unsigned frame = 0;
    unsigned parity = 0;
    unsigned overrun = 0;
    unsigned brk = 0;
    bool any() const { return frame || parity || overrun || brk; }
};

enum class WaitResult { Readable, Timeout, Woken, Hangup, Error };

struct ReadResult {
    std::size_t count = 0;
    bool hangup = false;  // the line is gone (EIO after a hang-up, a closed descriptor)
};

class SerialDevice {
public:
    SerialDevice() = default;
    ~SerialDevice();
    SerialDevice(const SerialDevice&) = delete;
    SerialDevice& operator=(const SerialDevice&) = delete;

    // Opens the path read/write, non-blocking, without becoming its controlling terminal, and
    // takes it exclusively (flock and TIOCEXCL). Fails if already open.
    bool open(const std::string& path);
    void close();
    // The errno of the last open or applySettings that failed (0 after a success), so a caller
    // can say why the device could not be used.
    int lastError() const { return m_lastError.load(); }
    bool isOpen() const { return m_fd.load() >= 0; }
    int fd() const { return m_fd.load(); }

    // Raw mode with the given speed, parity, data and stop bits. Speeds without a Bnnn constant
    // go through termios2/BOTHER.
    bool applySettings(const SerialSettings& settings);

    // Bytes waiting in the input queue, or -1.
    int inputQueueCount() const;
    LineErrors takeLineErrors();
    bool purge(bool input, bool output);
    bool raiseRts();
    // TIOCMGET bits, or nothing where the driver has no modem lines (pseudo-terminals).
    std::optional<int> modemStatus() const;

    // Waits until input is readable, the wake descriptor (if >= 0) is signalled, the peer hangs
    // up or the timeout (ms, -1 for none) passes.
    WaitResult waitReadable(int timeoutMs, int wakeFd = -1) const;
    // Reads what is there without blocking.
    ReadResult readAvailable(std::uint8_t* buffer, std::size_t capacity);
    // Writes all bytes, waiting at most timeoutMs in total for room in the output queue.
    bool writeAll(const std::uint8_t* data, std::size_t length, int timeoutMs);

private:
    std::atomic<int> m_fd{-1};
    std::atomic<int> m_lastError{0};
    struct IcountSnapshot {
        int frame = 0, parity = 0, overrun = 0, brk = 0;
    };
    std::mutex m_icountMutex;  // the watcher and the receive thread both take errors
    std::optional<IcountSnapshot> m_lastIcount;
    bool m_icountUnsupported = false;
};

}  // namespace platform
