/*
 * Gives tests the master's side of a serial line. Free functions build request frames with their
 * CRC, check the CRC of an answer and read big-endian words from it. LineClient owns one
 * descriptor, opened in raw, non-blocking mode, writes frames to it and gathers answers by
 * polling. The descriptor is -1 after a failed open or a close, which is what isOpen reports.
 */
#include "line_client.h"

#include "modbus/crc16.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <array>

namespace simtest {

Bytes requestFrame(std::uint8_t address, std::initializer_list<std::uint8_t> pdu) {
    Bytes frame{address};
    frame.insert(frame.end(), pdu.begin(), pdu.end());
    return testsupport::withCrc(frame);
}

bool hasGoodCrc(const Bytes& frame) {
    // Four bytes is the shortest frame worth checking: address, function code and two CRC bytes.
    // Anything shorter is false without calling the checker.
    return frame.size() >= 4 && modbusCheckFrame(frame[0], frame.data(), frame.size());
}

std::uint16_t wordAt(const Bytes& frame, std::size_t at) {
    // at() throws std::out_of_range unless two bytes exist from `at` on; bytes 0x12, 0x34 give
    // 0x1234.
    return static_cast<std::uint16_t>(frame.at(at) << 8 | frame.at(at + 1));
}

LineClient::LineClient(const std::string& path) {
    // O_NONBLOCK keeps open from waiting on the line. On failure m_fd stays negative and the
    // terminal setup is skipped.
    m_fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) return;
    // Raw mode stops line editing and byte translation so binary frames pass unchanged; the flush
    // then drops bytes queued before the client existed.
    termios settings{};
    ::tcgetattr(m_fd, &settings);
    ::cfmakeraw(&settings);
    ::tcsetattr(m_fd, TCSANOW, &settings);
    ::tcflush(m_fd, TCIOFLUSH);
}

LineClient::~LineClient() {
    close();
}

void LineClient::close() {
    // Resetting to -1 lets the destructor run after an explicit close without closing the number
    // twice.
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

void LineClient::send(const Bytes& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t count = ::write(m_fd, bytes.data() + sent, bytes.size() - sent);
        // Partial writes continue from where they stopped; a write returning zero or -1 ends the
        // send with the rest unsent.
        if (count <= 0) return;
        sent += static_cast<std::size_t>(count);
    }
}

Bytes LineClient::receive(std::chrono::milliseconds timeout, std::chrono::milliseconds gap) {
    Bytes received;
    std::chrono::milliseconds wait = timeout;
    for (;;) {
        pollfd fd{m_fd, POLLIN, 0};
        // Only the first poll waits the full timeout; after each chunk the wait becomes `gap`.
        // With the defaults an answer must start within 1000 ms and counts as ended after 40 ms of
        // quiet. A timeout, a poll error or no readable data returns what has arrived so far.
        if (::poll(&fd, 1, static_cast<int>(wait.count())) <= 0 || !(fd.revents & POLLIN)) return received;
        std::array<std::uint8_t, 512> buffer;
        const ssize_t count = ::read(m_fd, buffer.data(), buffer.size());
        if (count <= 0) return received;
        received.insert(received.end(), buffer.begin(), buffer.begin() + count);
        wait = gap;
    }
}

}  // namespace simtest
