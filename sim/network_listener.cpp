/*
 * Bridges a TCP client to the driver's serial line on one background thread. start opens and
 * configures the line, binds the listening socket and launches serve, which polls a wake
 * descriptor, the line and either the listening socket or the connected client. With a raw TCP
 * name, bytes are copied both ways as they arrive. With a Modbus TCP name, client bytes collect in
 * pendingRequest, and each whole ADU is turned into an RTU frame. exchangeOnLine waits for the
 * driver's answer, which goes back as an ADU. stop signals the wake descriptor, joins the thread
 * and only then closes the descriptors, so the thread never uses a closed one.
 */
#include "sim/network_listener.h"

#include "modbus/answer_check.h"
#include "modbus/crc16.h"
#include "modbus/tcp_framing.h"
#include "platform/descriptor_io.h"
#include "platform/serial_device.h"
#include "platform/wake_fd.h"
#include "sim/line_io.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace sim {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr int kListenBacklog = 4;
constexpr int kLineWriteTimeoutMs = 1000;
constexpr int kClientWriteTimeoutMs = 1000;
constexpr std::uint8_t kGatewayTargetFailed = 0x0B;

std::string errnoText(int error) { return std::generic_category().message(error); }

// Sends everything to the client's non-blocking socket, waiting for room at most the timeout;
// false when the client is gone.
bool sendAll(int fd, const std::uint8_t* data, std::size_t length) {
    // writeAllWithin takes the descriptor as an atomic, so a local one wraps the plain fd for this
    // single call.
    const std::atomic<int> client{fd};
    return platform::writeAllWithin(client, platform::DescriptorKind::Socket, data, length, kClientWriteTimeoutMs);
}

// Lets a unique_ptr own the getaddrinfo list, so it is freed on every return path.
struct AddrInfoDeleter {
    void operator()(addrinfo* list) const { ::freeaddrinfo(list); }
};

// A socket listening on the first address of host:port that takes it; -1 with `error` set.
int listenOn(const platform::LineName& name, std::string& error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // AI_NUMERICSERV fits the port, which is always passed as a decimal number; AI_PASSIVE asks
    // for addresses suited to bind.
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const int lookup = ::getaddrinfo(name.host.c_str(), std::to_string(name.port).c_str(), &hints, &found);
    if (lookup != 0) {
        // EAI_SYSTEM means the reason is in errno; every other code has its own gai_strerror text.
        error = lookup == EAI_SYSTEM ? errnoText(errno) : std::string(::gai_strerror(lookup));
        return -1;
    }
    const std::unique_ptr<addrinfo, AddrInfoDeleter> addresses(found);
    // Starts as EADDRNOTAVAIL so that an empty address list still yields a reason.
    int lastError = EADDRNOTAVAIL;
    for (const addrinfo* address = addresses.get(); address; address = address->ai_next) {
        // The socket is non-blocking, so accept4 in acceptClient returns at once when no
        // connection is waiting.
        const int fd = ::socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            lastError = errno;
            continue;
        }
        const int yes = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        // The first address that both binds and listens wins; on a failure errno is kept and the
        // next address is tried.
        if (::bind(fd, address->ai_addr, address->ai_addrlen) == 0 && ::listen(fd, kListenBacklog) == 0) return fd;
        lastError = errno;
        ::close(fd);
    }
    error = errnoText(lastError);
    return -1;
}

// Reports the port the socket is actually bound to, which is needed when port 0 let the system
// choose; returns 0 if getsockname fails.
std::uint16_t localPort(int fd) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
    if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
}

// The answer ADU for a request ADU's header with the PDU given.
Bytes answerAdu(const std::uint8_t* requestHeader, const std::uint8_t* pdu, std::size_t pduLength) {
    // The MBAP length field counts the unit id plus the PDU. A 5-byte PDU gives 6, written as 0x00
    // 0x06, and the ADU is the header plus those 5 bytes.
    Bytes adu(modbus_tcp::kHeaderLength + pduLength);
    std::memcpy(adu.data(), requestHeader, 4);  // transaction and protocol id
    adu[4] = static_cast<std::uint8_t>((pduLength + 1) >> 8);
    adu[5] = static_cast<std::uint8_t>((pduLength + 1) & 0xFF);
    // The unit id is copied from the request, so the client sees its answer under the unit it
    // addressed.
    adu[6] = requestHeader[6];
    std::memcpy(adu.data() + modbus_tcp::kHeaderLength, pdu, pduLength);
    return adu;
}

}  // namespace

// State shared by the owning object and the serving thread. listenFd and clientFd are touched by
// the thread only while it runs, and by stop only after the join.
struct NetworkListener::Impl {
    platform::LineName name;
    platform::SerialDevice line;
    platform::WakeFd wake;
    int listenFd = -1;
    int clientFd = -1;
    std::thread thread;
    // Atomic because running() reads it from another thread while the serving thread clears it on
    // exit.
    std::atomic<bool> serving{false};
    Bytes pendingRequest;  // modbus-tcp: bytes of a request ADU not complete yet

    ~Impl() { closeSockets(); }

    void serve();
    void closeClient() {
        if (clientFd >= 0) ::close(clientFd);
        clientFd = -1;
        pendingRequest.clear();
    }
    void closeSockets() {
        closeClient();
        if (listenFd >= 0) ::close(listenFd);
        listenFd = -1;
    }
    void acceptClient();
    // False when the line is gone.
    bool fromLine();
    // False when the line is gone or a stop was asked for.
    bool fromClient();
    bool serveRequests();
    // The driver's answer to an RTU frame; nothing when it stays silent (or a stop is asked).
    std::optional<Bytes> exchangeOnLine(const Bytes& frame, bool& stopped);
};

void NetworkListener::Impl::acceptClient() {
    const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    // A failed accept is ignored; poll reports the listening socket again while a connection is
    // still queued.
    if (fd < 0) return;
    const int yes = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    clientFd = fd;
    line.purge(true, false);  // what the line said before belongs to nobody
}

bool NetworkListener::Impl::fromLine() {
    std::uint8_t buffer[512];
    const platform::ReadResult read = line.readAvailable(buffer, sizeof buffer);
    // A hangup ends serving. In Modbus TCP mode, bytes read here outside an exchange are dropped.
    if (read.hangup) return false;
    // A transparent server passes everything on; a gateway speaks only when asked.
    if (read.count > 0 && clientFd >= 0 && name.kind == platform::LineKind::RawTcp &&
        !sendAll(clientFd, buffer, read.count))
        closeClient();
    return true;
}

bool NetworkListener::Impl::fromClient() {
    std::uint8_t buffer[512];
    const ssize_t n = ::recv(clientFd, buffer, sizeof buffer, MSG_DONTWAIT);
    // Zero means the peer closed; any error other than would-block or EINTR also drops the client.
    // Both return true, so the listener keeps serving and can accept the next client.
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        closeClient();
        return true;
    }
    if (n < 0) return true;
    // In raw mode, a failed write to the line returns false, which ends serve.
    if (name.kind == platform::LineKind::RawTcp) return line.writeAll(buffer, static_cast<std::size_t>(n), kLineWriteTimeoutMs);
    pendingRequest.insert(pendingRequest.end(), buffer, buffer + n);
    return serveRequests();
}

// Every complete request ADU in turn: the RTU frame goes to the driver, its answer back as an ADU.
// A header that is not Modbus TCP ends the connection, as a gateway would.
bool NetworkListener::Impl::serveRequests() {
    while (clientFd >= 0 && pendingRequest.size() >= modbus_tcp::kHeaderLength) {
        // Bytes 4 and 5 count what follows the first six: the unit id plus the PDU. At least 2
        // (unit and function code) are required.
        const std::size_t following = static_cast<std::size_t>(pendingRequest[4] << 8 | pendingRequest[5]);
        if (pendingRequest[2] != 0 || pendingRequest[3] != 0 || following < 2 ||
            following > modbus_tcp::kMaxAduLength - 6) {
            closeClient();
            return true;
        }
        const std::size_t length = 6 + following;
        // An incomplete ADU stays in pendingRequest until more bytes arrive. For example,
        // following = 6 needs 12 bytes in total.
        if (pendingRequest.size() < length) return true;
        const Bytes adu(pendingRequest.begin(), pendingRequest.begin() + static_cast<std::ptrdiff_t>(length));
        pendingRequest.erase(pendingRequest.begin(), pendingRequest.begin() + static_cast<std::ptrdiff_t>(length));

        Bytes frame = modbus_tcp::toRtuFrame(adu.data(), adu.size());
        const std::uint8_t unit = adu[6];
        bool stopped = false;
        const std::optional<Bytes> answer = exchangeOnLine(frame, stopped);
        // A stop or a lost line inside the exchange ends serve at once; the rest of the pending
        // requests are dropped.
        if (stopped) return false;
        // A broadcast request is still written to the line, but the client gets no reply for it.
        if (unit == 0) continue;  // a broadcast is not answered
        Bytes reply;
        if (answer) {
            // Drops the RTU address byte in front and the two CRC bytes at the end, leaving just
            // the PDU.
            reply = answerAdu(adu.data(), answer->data() + 1, answer->size() - 3);
        } else {
            // The exception answer sets the high bit of the request's function code and carries
            // code 0x0B.
            const std::uint8_t exception[2] = {static_cast<std::uint8_t>(adu[7] | 0x80), kGatewayTargetFailed};
            reply = answerAdu(adu.data(), exception, sizeof exception);
        }
        if (!sendAll(clientFd, reply.data(), reply.size())) closeClient();
    }
    return true;
}

std::optional<Bytes> NetworkListener::Impl::exchangeOnLine(const Bytes& frame, bool& stopped) {
    // Input is purged before writing, so stale line bytes cannot be taken as the start of the
    // answer.
    line.purge(true, false);
    // Address 0 is a broadcast, for which the driver gives no answer, so nothing is waited for
    // after writing it.
    if (!line.writeAll(frame.data(), frame.size(), kLineWriteTimeoutMs) || frame[0] == 0) return std::nullopt;
    const auto deadline = Clock::now() + kGatewayTimeout;
    Bytes answer;
    // expectedAnswerLength refines this running length estimate as bytes arrive, starting from the
    // 3 bytes the first check needs.
    unsigned expected = 3;
    std::uint8_t buffer[512];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
        if (left.count() <= 0) return std::nullopt;
        // The wait can be cut short by the wake descriptor, so a stop never waits out the full
        // gateway timeout.
        switch (waitForLine(line.fd(), wake.fd(), left)) {
        case LineEvent::Woken: stopped = true; return std::nullopt;
        case LineEvent::Readable: break;
        case LineEvent::Timeout: return std::nullopt;
        default: stopped = true; return std::nullopt;  // the line is gone
        }
        const platform::ReadResult read = line.readAvailable(buffer, sizeof buffer);
        if (read.hangup) {
            stopped = true;
            return std::nullopt;
        }
        answer.insert(answer.end(), buffer, buffer + read.count);
        if (answer.size() > modbus_tcp::kMaxAduLength) return std::nullopt;  // noise, not an answer
        const auto count = static_cast<unsigned>(answer.size());
        expected = expectedAnswerLength(answer.data(), count, expected);
        // The answer is complete only when it has reached the expected length and modbusCheckFrame
        // accepts it for the request's address; otherwise reading continues until the deadline.
        if (count >= expected && modbusCheckFrame(frame[0], answer.data(), count)) return answer;
    }
}

void NetworkListener::Impl::serve() {
    for (;;) {
        // While a client is connected, the listening socket is not polled, so a second connection
        // waits in the backlog until this one closes.
        pollfd fds[3] = {{wake.fd(), POLLIN, 0}, {line.fd(), POLLIN, 0}, {clientFd >= 0 ? clientFd : listenFd, POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Any event on the wake descriptor is a stop request and is checked before the other two.
        if (fds[0].revents) return;
        // POLLHUP and POLLERR also go to fromLine, whose read reports the hangup that ends
        // serving.
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            if (!fromLine()) return;
        }
        if (fds[2].revents) {
            if (clientFd < 0) {
                acceptClient();
            } else if (!fromClient()) {
                return;
            }
        }
    }
}

NetworkListener::NetworkListener() : m_impl(std::make_unique<Impl>()) {}

NetworkListener::~NetworkListener() { stop(); }

bool NetworkListener::start(const platform::LineName& name, const std::string& linePath,
                            const platform::SerialSettings& line, std::string& error) {
    Impl& impl = *m_impl;
    // The same message covers an unusable wake descriptor. After the thread ends by itself, start
    // keeps refusing until stop has joined it.
    if (impl.thread.joinable() || !impl.wake.valid()) {
        error = "already serving";
        return false;
    }
    // The line is closed on any failure, so a later start begins from a closed line.
    if (!impl.line.open(linePath) || !impl.line.applySettings(line)) {
        error = linePath + ": " + impl.line.lastErrorText();
        impl.line.close();
        return false;
    }
    impl.name = name;
    impl.listenFd = listenOn(name, error);
    if (impl.listenFd < 0) {
        error = platform::formatLineName(name) + ": " + error;
        impl.line.close();
        return false;
    }
    // Replaces a requested port 0 with the port the system chose, so boundName gives one a master
    // can connect to.
    impl.name.port = localPort(impl.listenFd);
    // Clears a wake signal left from an earlier stop, which would otherwise end the new serve loop
    // at once.
    impl.wake.drain();
    // Set before the thread starts, so running() is already true when start returns; the thread
    // clears it when serve returns for any reason.
    impl.serving = true;
    // Capturing impl by reference relies on m_impl outliving the thread; the destructor calls
    // stop, which joins first.
    impl.thread = std::thread([&impl] {
        impl.serve();
        impl.serving = false;
    });
    return true;
}

void NetworkListener::stop() {
    Impl& impl = *m_impl;
    if (!impl.thread.joinable()) return;
    impl.wake.signal();
    impl.thread.join();
    impl.wake.drain();
    impl.closeSockets();
    impl.line.close();
}

bool NetworkListener::running() const { return m_impl->serving; }

std::string NetworkListener::boundName() const { return platform::formatLineName(m_impl->name); }

}  // namespace sim
