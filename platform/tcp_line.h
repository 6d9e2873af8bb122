#pragma once
// A line over a TCP stream: the connection to a transparent serial server (ser2net's raw mode,
// an Ethernet serial server's "RTU over TCP" port) or to a Modbus TCP gateway. Bytes go through
// unchanged; the line has no settings or modem lines of its own, and the other end closing the
// connection is a hang-up, as a pulled USB adapter is for a local device.
#include "platform/line_device.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace platform {

class TcpLine : public LineDevice {
public:
    // How long a connect may take before it counts as failed.
    static constexpr int kDefaultConnectTimeoutMs = 3000;

    TcpLine() = default;
    ~TcpLine() override;

    // Resolves the host (a name, an IPv4 or an IPv6 address) and connects to the first of its
    // addresses that accepts, all within timeoutMs. False with the reason in lastErrorText().
    bool open(const std::string& host, std::uint16_t port, int timeoutMs = kDefaultConnectTimeoutMs);
    void close() override;
    bool isOpen() const override { return m_fd.load() >= 0; }
    int fd() const override { return m_fd.load(); }
    std::string lastErrorText() const override;

    // The server's serial side is set up on the server: any setting is taken as it is.
    bool applySettings(const SerialSettings&) override { return isOpen(); }
    int inputQueueCount() const override;
    LineErrors takeLineErrors() override { return {}; }
    bool purge(bool input, bool output) override;
    bool raiseRts() override { return false; }
    std::optional<int> modemStatus() const override { return std::nullopt; }
    ReadResult readAvailable(std::uint8_t* buffer, std::size_t capacity) override;
    bool writeAll(const std::uint8_t* data, std::size_t length, int timeoutMs) override;

    // Whether the other end has closed the connection (seen by a read).
    bool peerClosed() const { return m_peerClosed.load(); }

protected:
    WaitResult waitForInput(int timeoutMs, int wakeFd) const override;
    void setLastError(std::string text);
    // The stream's bytes as they come and go, for a protocol layered on them.
    ReadResult receiveRaw(std::uint8_t* buffer, std::size_t capacity);
    bool sendRaw(const std::uint8_t* data, std::size_t length, int timeoutMs);

private:
    std::atomic<int> m_fd{-1};
    std::atomic<bool> m_peerClosed{false};
    mutable std::mutex m_errorMutex;
    std::string m_lastError;  // guarded by m_errorMutex
};

}  // namespace platform
