/*
 * Runs a thread on the master side of a pseudo-terminal that answers each 8-byte request with a
 * function 03 reply: address, byte count, then registers valued 0, 1, 2 and so on, followed by a
 * CRC. The constructor opens the terminal and the wake pipe before it starts the thread. The
 * destructor writes one byte to the pipe so that `poll` returns, joins the thread, and only then
 * closes all four descriptors.
 */
#include "fast_peer.h"

#include "modbus/crc16.h"

#include <cstdint>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>
#include <vector>

FastPeer::FastPeer() {
    char name[256] = {};
    if (::openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0 || ::pipe(m_wake) != 0)
        throw std::runtime_error("openpty failed");
    // Raw mode lets bytes pass through both directions unchanged, with no echo or line
    // translation.
    termios tio{};
    ::tcgetattr(m_slave, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(m_slave, TCSANOW, &tio);
    m_slavePath = name;
    m_thread = std::thread([this] { run(); });
}

FastPeer::~FastPeer() {
    const char byte = 0;
    [[maybe_unused]] ssize_t n = ::write(m_wake[1], &byte, 1);
    m_thread.join();
    for (int fd : {m_master, m_slave, m_wake[0], m_wake[1]}) ::close(fd);
}

void FastPeer::run() {
    std::vector<std::uint8_t> pending;
    while (true) {
        pollfd fds[2] = {{m_master, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        // A readable wake pipe or a `poll` error ends the thread.
        if (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN)) return;
        std::uint8_t buffer[256];
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n <= 0) continue;
        pending.insert(pending.end(), buffer, buffer + n);
        while (pending.size() >= 8) {  // every request here is an 8-byte read
            // The register count is request bytes 4-5, big-endian. For example, 00 1E gives 30
            // registers, a byte count of 60 and a 65-byte answer. Register values carry only the
            // low byte of `i`.
            const unsigned count = pending[4] << 8 | pending[5];
            std::vector<std::uint8_t> answer = {pending[0], 0x03, static_cast<std::uint8_t>(2 * count)};
            for (unsigned i = 0; i < count; ++i) {
                answer.push_back(0x00);
                answer.push_back(static_cast<std::uint8_t>(i));
            }
            answer.resize(answer.size() + 2);
            appendModbusCrc(answer.data(), answer.size() - 2);
            [[maybe_unused]] ssize_t written = ::write(m_master, answer.data(), answer.size());
            // A partial request stays in `pending` until the rest of it arrives. Several queued
            // requests are answered in order.
            pending.erase(pending.begin(), pending.begin() + 8);
        }
    }
}
