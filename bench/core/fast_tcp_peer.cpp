/*
 * Listens on a loopback port chosen by the kernel and answers function 03 reads from one thread.
 * `run` accepts one client at a time and hands it to `serve`, which answers until the client
 * closes or the wake pipe fires. Each answer is either RTU (address, PDU, CRC) or a Modbus TCP ADU
 * (MBAP header, PDU). The destructor's write to the wake pipe ends both loops before the join.
 * `url` gives masters the address to open.
 */
#include "fast_tcp_peer.h"

#include "modbus/crc16.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The registers asked for by a read PDU (function, start, count): 0, 1, 2 ...
Bytes readAnswerPdu(const std::uint8_t* pdu) {
    // The count is PDU bytes 3-4, big-endian, just after the function code and start address.
    const unsigned count = pdu[3] << 8 | pdu[4];
    Bytes answer = {0x03, static_cast<std::uint8_t>(2 * count)};
    for (unsigned i = 0; i < count; ++i) {
        answer.push_back(0x00);
        answer.push_back(static_cast<std::uint8_t>(i));
    }
    return answer;
}

}  // namespace

FastTcpPeer::FastTcpPeer(Framing framing) : m_framing(framing) {
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // `sin_port` is left at 0, so `bind` takes a free port, and `getsockname` below reads back
    // which one it was.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(m_listen, 1) != 0 || ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::pipe(m_wake) != 0)
        throw std::runtime_error("cannot listen");
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { run(); });
}

FastTcpPeer::~FastTcpPeer() {
    const char byte = 0;
    [[maybe_unused]] ssize_t n = ::write(m_wake[1], &byte, 1);
    m_thread.join();
    for (int fd : {m_listen, m_wake[0], m_wake[1]}) ::close(fd);
}

std::string FastTcpPeer::url() const {
    // Any framing other than `Rtu` yields the modbus-tcp scheme.
    return std::string(m_framing == Framing::Rtu ? "socket" : "modbus-tcp") + "://127.0.0.1:" + std::to_string(m_port);
}

void FastTcpPeer::run() {
    while (true) {
        pollfd fds[2] = {{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN)) return;
        // A failed accept is skipped, and the loop goes back to polling.
        const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        const int yes = 1;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        // `serve` blocks, so a second client waits in the listen backlog of one until the first
        // one ends.
        serve(client);
        ::close(client);
    }
}

void FastTcpPeer::serve(int client) {
    Bytes pending;
    while (true) {
        pollfd fds[2] = {{client, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN)) return;
        std::uint8_t buffer[512];
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        // Zero means the client closed and a negative value is an error; either way control
        // returns to `accept`.
        if (n <= 0) return;
        pending.insert(pending.end(), buffer, buffer + n);
        // Every request here is a read: 8 bytes as RTU, 12 as an ADU.
        const std::size_t requestLength = m_framing == Framing::Rtu ? 8 : 12;
        while (pending.size() >= requestLength) {
            Bytes answer;
            if (m_framing == Framing::Rtu) {
                answer = {pending[0]};
                const Bytes pdu = readAnswerPdu(pending.data() + 1);
                answer.insert(answer.end(), pdu.begin(), pdu.end());
                answer.resize(answer.size() + 2);
                appendModbusCrc(answer.data(), answer.size() - 2);
            } else {
                const Bytes pdu = readAnswerPdu(pending.data() + 7);
                // The transaction id (bytes 0-1) and unit id (byte 6) are copied, and the protocol
                // id is 0. The length counts the unit id plus the PDU: for 30 registers the PDU is
                // 62 bytes, so the length is 63.
                answer = {pending[0], pending[1], 0, 0, 0, static_cast<std::uint8_t>(pdu.size() + 1), pending[6]};
                answer.insert(answer.end(), pdu.begin(), pdu.end());
            }
            [[maybe_unused]] ssize_t sent = ::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
            // Only whole requests are consumed; any trailing partial request waits for the next
            // `recv`.
            pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(requestLength));
        }
    }
}
