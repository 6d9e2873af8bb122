#pragma once
// What the serial port and the Modbus layer need of a line, whatever carries it: a local serial
// device (SerialDevice) or a TCP stream to a serial server or gateway (TcpLine, Rfc2217Line).
// Every line has one descriptor to wait on; reads and writes never block longer than asked.
#include "platform/serial_settings.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// Line errors counted by the kernel since the previous call (TIOCGICOUNT deltas).
struct LineErrors {
    bool supported = false;  // false on drivers without TIOCGICOUNT, pseudo-terminals and TCP among them
    unsigned frame = 0;
    unsigned parity = 0;
    unsigned overrun = 0;
    unsigned brk = 0;
    bool any() const { return frame || parity || overrun || brk; }
};

enum class WaitResult { Readable, Timeout, Woken, Hangup, Error };

struct ReadResult {
    std::size_t count = 0;
    bool hangup = false;  // the line is gone (EIO after a hang-up, a closed connection)
};

class LineDevice {
public:
    LineDevice() = default;
    virtual ~LineDevice() = default;
    LineDevice(const LineDevice&) = delete;
    LineDevice& operator=(const LineDevice&) = delete;

    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // The descriptor to wait on for input and hang-ups.
    virtual int fd() const = 0;
    // Why the last open or applySettings failed ("Connection refused"), or why a network line
    // ended ("the server closed the connection"); empty after a successful open.
    virtual std::string lastErrorText() const = 0;

    // Speed, parity, data and stop bits of the line: the device's own, or those a serial server
    // is asked for. A line without settings of its own accepts any.
    virtual bool applySettings(const SerialSettings& settings) = 0;

    // Bytes waiting to be read, or -1.
    virtual int inputQueueCount() const = 0;
    virtual LineErrors takeLineErrors() = 0;
    // Drops what waits to be read (input) or to be sent (output).
    virtual bool purge(bool input, bool output) = 0;
    virtual bool raiseRts() = 0;
    // TIOCMGET bits, or nothing where the line has no modem lines (pseudo-terminals, TCP).
    virtual std::optional<int> modemStatus() const = 0;

    // Waits until input is readable, the wake descriptor (if >= 0) is signalled, the peer hangs
    // up or the timeout (ms, -1 for none) passes.
    WaitResult waitReadable(int timeoutMs, int wakeFd = -1) const { return waitForInput(timeoutMs, wakeFd); }
    // Reads what is there without blocking.
    virtual ReadResult readAvailable(std::uint8_t* buffer, std::size_t capacity) = 0;
    // Writes all bytes, waiting at most timeoutMs in total for room.
    virtual bool writeAll(const std::uint8_t* data, std::size_t length, int timeoutMs) = 0;

protected:
    virtual WaitResult waitForInput(int timeoutMs, int wakeFd) const = 0;
};

}  // namespace platform
