/*
 * Runs a scripted test server and the frame helpers that scripts use. The constructor binds a
 * listening socket on a port the system picks and starts one thread; its run loop accepts one
 * client at a time and hands it to serveClient. serveClient adds each read both to that
 * connection's pending buffer and to the shared received log, then calls a copy of the current
 * script and carries out its actions in order. The mutex guards the script, the received log and
 * the connection count, which the test thread reads, and the condition variable wakes
 * waitForBytes. A byte written to the self-pipe makes either poll loop return, which is how stop
 * ends the thread.
 */
#include "tcp_peer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace nettest {
namespace {

// A colon in the address selects IPv6. Storage is zeroed, so the bind asks for port 0 and the
// system picks one. Returns -1, with the socket closed, if any step fails.
int listenOn(const std::string& address, int backlog, std::uint16_t& port) {
    const bool v6 = address.find(':') != std::string::npos;
    const int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_storage storage{};
    socklen_t length;
    if (v6) {
        auto& in6 = reinterpret_cast<sockaddr_in6&>(storage);
        in6.sin6_family = AF_INET6;
        ::inet_pton(AF_INET6, address.c_str(), &in6.sin6_addr);
        length = sizeof in6;
    } else {
        auto& in4 = reinterpret_cast<sockaddr_in&>(storage);
        in4.sin_family = AF_INET;
        ::inet_pton(AF_INET, address.c_str(), &in4.sin_addr);
        length = sizeof in4;
    }
    // getsockname writes the bound address back over the request, so the port read below is the
    // one the system chose.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0 || ::listen(fd, backlog) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &length) != 0) {
        ::close(fd);
        return -1;
    }
    // The port arrives in network byte order, e.g. bytes 0x13 0x9C give 5020.
    port = ntohs(v6 ? reinterpret_cast<sockaddr_in6&>(storage).sin6_port : reinterpret_cast<sockaddr_in&>(storage).sin_port);
    return fd;
}

// Loops because send may take fewer bytes than offered. On an error it stops without reporting.
// MSG_NOSIGNAL keeps a send to a closed client from raising SIGPIPE.
void sendAll(int fd, const Bytes& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

}  // namespace

TcpPeer::TcpPeer(Script script, const std::string& address) : m_address(address), m_script(std::move(script)) {
    // The pipe is made first so that stop and the destructor always have both ends. Non-blocking,
    // so writing the wake byte cannot block.
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe failed");
    m_listenFd = listenOn(address, 4, m_port);
    // When listening failed no thread starts: valid() is false and stop returns at once because
    // the thread is not joinable.
    if (m_listenFd >= 0) m_thread = std::thread([this] { run(); });
}

// stop runs first so that the thread is no longer polling these descriptors when they are closed.
TcpPeer::~TcpPeer() {
    stop();
    if (m_listenFd >= 0) ::close(m_listenFd);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}

std::string TcpPeer::url(const std::string& scheme) const {
    const bool v6 = m_address.find(':') != std::string::npos;
    return scheme + "://" + (v6 ? "[" + m_address + "]" : m_address) + ":" + std::to_string(m_port);
}

// The wake byte is never read back. A second stop returns early because the thread was already
// joined.
void TcpPeer::stop() {
    if (!m_thread.joinable()) return;
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(m_wake[1], &byte, 1);
    m_thread.join();
}

// Takes effect at the next script call, since serveClient copies the script under the lock before
// each call.
void TcpPeer::setScript(Script script) {
    std::lock_guard lock(m_mutex);
    m_script = std::move(script);
}

Bytes TcpPeer::received() const {
    std::lock_guard lock(m_mutex);
    return m_received;
}

int TcpPeer::connections() const {
    std::lock_guard lock(m_mutex);
    return m_connections;
}

// The predicate is checked before any wait, so bytes already received return true at once. Returns
// false if the timeout passes first.
bool TcpPeer::waitForBytes(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return m_received.size() >= count; });
}

// Serves one client at a time: a second connect waits in the backlog until serveClient returns.
void TcpPeer::run() {
    for (;;) {
        pollfd fds[2] = {{m_listenFd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        // An interrupted poll leaves every revents at zero and loops; any other poll error ends
        // the thread.
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
        // Any event on the wake pipe ends the thread, even with a connection waiting.
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) continue;
        const int client = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        const int yes = 1;  // each action's bytes go out at once
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        {
            std::lock_guard lock(m_mutex);
            ++m_connections;
        }
        // Blocks this thread until the connection ends.
        serveClient(client);
        ::close(client);
    }
}

// Until the client closes, the script closes, or the peer stops.
void TcpPeer::serveClient(int clientFd) {
    // Bytes the script leaves untaken carry over between reads of this connection, but not to the
    // next client.
    Bytes pending;
    // Skipping the read on the first pass calls the script once with empty pending right after
    // accept.
    bool first = true;
    for (;;) {
        if (!first) {
            pollfd fds[2] = {{clientFd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
            if (fds[1].revents) return;
            std::uint8_t buffer[1024];
            const ssize_t n = ::recv(clientFd, buffer, sizeof buffer, 0);
            // Zero means the client closed and negative an error; either ends the connection.
            if (n <= 0) return;
            pending.insert(pending.end(), buffer, buffer + n);
            {
                std::lock_guard lock(m_mutex);
                m_received.insert(m_received.end(), buffer, buffer + n);
            }
            m_changed.notify_all();
        }
        first = false;
        // The copy lets the script run without the mutex held, so the script itself may call
        // received() or setScript without deadlocking.
        Script script;
        {
            std::lock_guard lock(m_mutex);
            script = m_script;
        }
        // Without a script the bytes only accumulate.
        if (!script) continue;
        for (const Action& action : script(pending)) {
            sendAll(clientFd, action.send);
            if (action.reset) {
                // A zero linger time makes the close in run send RST instead of FIN.
                const linger abort{1, 0};
                ::setsockopt(clientFd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
            }
            // Actions listed after a close or reset are not carried out.
            if (action.close || action.reset) return;
        }
    }
}

// The queued connection comes from this process and is never accepted, so the queue stays full for
// the object's life.
UnansweringServer::UnansweringServer() {
    // A queue of one (backlog 0) holding a connection nobody accepts: further connects wait.
    m_listenFd = listenOn("127.0.0.1", 0, m_port);
    if (m_listenFd < 0) throw std::runtime_error("listen failed");
    m_queuedFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(m_port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(m_queuedFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("connect failed");
}

UnansweringServer::~UnansweringServer() {
    ::close(m_queuedFd);
    ::close(m_listenFd);
}

// Binds a system-chosen port, then closes it so that nothing listens there.
std::uint16_t closedPort() {
    std::uint16_t port = 0;
    const int fd = listenOn("127.0.0.1", 1, port);
    ::close(fd);
    return port;
}

// Bytes 2 and 3, the protocol id, stay zero from construction. The length counts the unit byte
// plus the PDU, e.g. a 5-byte PDU gives length 6 and a 12-byte ADU.
Bytes adu(std::uint16_t transactionId, std::uint8_t unit, const Bytes& pdu) {
    Bytes bytes(7 + pdu.size());
    bytes[0] = static_cast<std::uint8_t>(transactionId >> 8);
    bytes[1] = static_cast<std::uint8_t>(transactionId);
    bytes[4] = static_cast<std::uint8_t>((pdu.size() + 1) >> 8);
    bytes[5] = static_cast<std::uint8_t>(pdu.size() + 1);
    bytes[6] = unit;
    std::memcpy(bytes.data() + 7, pdu.data(), pdu.size());
    return bytes;
}

std::optional<TcpRequest> takeTcpRequest(Bytes& pending) {
    if (pending.size() < 7) return std::nullopt;
    // The length field covers the unit and PDU, so the whole ADU is 6 bytes more, e.g. length 6
    // means 12 bytes.
    const std::size_t length = 6 + static_cast<std::size_t>(pending[4] << 8 | pending[5]);
    if (pending.size() < length) return std::nullopt;
    // A request split across reads waits here until complete; bytes of a following request stay
    // after the erase.
    TcpRequest request{static_cast<std::uint16_t>(pending[0] << 8 | pending[1]), pending[6],
                       Bytes(pending.begin() + 7, pending.begin() + static_cast<std::ptrdiff_t>(length))};
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(length));
    return request;
}

std::optional<Bytes> takeRtuRequest(Bytes& pending) {
    // Address, function, four bytes of fields and two of CRC.
    constexpr std::size_t kLength = 8;
    if (pending.size() < kLength) return std::nullopt;
    Bytes request(pending.begin(), pending.begin() + kLength);
    pending.erase(pending.begin(), pending.begin() + kLength);
    return request;
}

}  // namespace nettest
