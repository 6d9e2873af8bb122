#pragma once
// A line through a Telnet COM port server (RFC 2217): a TCP stream whose data has 0xFF doubled,
// and whose server is given the line's speed, data bits, parity and stop bits. A server that
// refuses the option, sets another value than asked, or does not answer in time fails the
// settings with the reason.
#include "platform/tcp_line.h"
#include "platform/telnet_codec.h"

#include <mutex>

namespace platform {

class Rfc2217Line : public TcpLine {
public:
    // Connects and opens the Telnet negotiation. timeoutMs also bounds the wait for the server's
    // answers to the settings.
    bool open(const std::string& host, std::uint16_t port, int timeoutMs = kDefaultConnectTimeoutMs);
    void close() override;

    // Sends the settings and waits until the server has confirmed each of them.
    bool applySettings(const SerialSettings& settings) override;
    // Input: what has arrived goes through the decoder (its negotiation is answered), its data is dropped.
    bool purge(bool input, bool output) override;
    ReadResult readAvailable(std::uint8_t* buffer, std::size_t capacity) override;
    bool writeAll(const std::uint8_t* data, std::size_t length, int timeoutMs) override;

private:
    // Reads at most rawCapacity bytes of what has arrived through the Telnet decoder and answers
    // its negotiation; the data is appended to `data`. With m_readMutex held.
    struct Received {
        std::size_t raw = 0;  // bytes of the stream taken, commands included
        bool hangup = false;
    };
    Received receiveDecoded(std::vector<std::uint8_t>& data, std::size_t rawCapacity);
    // Takes everything that has arrived, until the stream has no more or has ended.
    Received drainDecoded(std::vector<std::uint8_t>& data);
    bool sendLocked(const std::vector<std::uint8_t>& bytes, int timeoutMs);
    // Waits for the server's word on the option and its answers to the settings.
    bool awaitSettings(const SerialSettings& settings);
    std::optional<std::string> settingsMismatch(const SerialSettings& settings) const;

    int m_timeoutMs = kDefaultConnectTimeoutMs;
    std::mutex m_readMutex;   // guards m_stream
    std::mutex m_writeMutex;  // a negotiation answer never splits a request
    telnet::Stream m_stream;
};

}  // namespace platform
