#pragma once
// The master's end of the simulated driver's line in the tests: opens the path a master would
// open, sends raw frames and collects what comes back.
#include "support/scripted_peer.h"

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <string>

namespace simtest {

using testsupport::Bytes;
using namespace std::chrono_literals;

// A request frame for the slave: address, PDU bytes, CRC.
Bytes requestFrame(std::uint8_t address, std::initializer_list<std::uint8_t> pdu);
// True when the frame's last two bytes are the CRC of the bytes before them.
bool hasGoodCrc(const Bytes& frame);
// The 16-bit big-endian word at byte offset `at`.
std::uint16_t wordAt(const Bytes& frame, std::size_t at);

class LineClient {
public:
    explicit LineClient(const std::string& path);
    ~LineClient();
    LineClient(const LineClient&) = delete;
    LineClient& operator=(const LineClient&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    void close();

    void send(const Bytes& bytes);
    // What arrives: waits up to `timeout` for a first byte, then reads until the line has been
    // quiet for `gap`.
    Bytes receive(std::chrono::milliseconds timeout = 1000ms, std::chrono::milliseconds gap = 40ms);
    Bytes transact(const Bytes& request) {
        send(request);
        return receive();
    }

private:
    int m_fd = -1;
};

}  // namespace simtest
