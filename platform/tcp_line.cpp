#include "platform/tcp_line.h"

#include "platform/descriptor_io.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// A connection whose sent bytes stay unacknowledged this long is given up (a cable pulled at the
// server), so that it ends as a hang-up instead of retrying for a quarter of an hour.
constexpr unsigned kUnacknowledgedLimitMs = 10000;
// An idle connection is probed after this many seconds, so a dead server is noticed between polls too.
constexpr int kKeepAliveIdleSeconds = 10;
constexpr int kKeepAliveIntervalSeconds = 5;
constexpr int kKeepAliveProbes = 3;

std::string errnoText(int error) { return std::generic_category().message(error); }

struct AddrInfoDeleter {
    void operator()(addrinfo* list) const { ::freeaddrinfo(list); }
};

void setOption(int fd, int level, int name, int value) {
    ::setsockopt(fd, level, name, &value, sizeof value);
}

// Requests go out at once (they are small and each waits for its answer), and a connection that
// died without a word is noticed.
void tuneConnection(int fd) {
    setOption(fd, IPPROTO_TCP, TCP_NODELAY, 1);
    setOption(fd, SOL_SOCKET, SO_KEEPALIVE, 1);
    setOption(fd, IPPROTO_TCP, TCP_KEEPIDLE, kKeepAliveIdleSeconds);
    setOption(fd, IPPROTO_TCP, TCP_KEEPINTVL, kKeepAliveIntervalSeconds);
    setOption(fd, IPPROTO_TCP, TCP_KEEPCNT, kKeepAliveProbes);
    setOption(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, static_cast<int>(kUnacknowledgedLimitMs));
}

// One address: a non-blocking connect finished within the deadline. Returns the descriptor, or
// -1 with `error` set (ETIMEDOUT when the deadline passed).
int connectTo(const addrinfo& address, Clock::time_point deadline, int& error) {
    const int fd = ::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address.ai_protocol);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    if (::connect(fd, address.ai_addr, address.ai_addrlen) == 0) return fd;
    if (errno != EINPROGRESS) {
        error = errno;
        ::close(fd);
        return -1;
    }
    pollfd out{fd, POLLOUT, 0};
    int ready;
    do {
        ready = ::poll(&out, 1, remainingMs(deadline));
    } while (ready < 0 && errno == EINTR);
    int status = 0;
    socklen_t length = sizeof status;
    if (ready <= 0) {
        status = ready == 0 ? ETIMEDOUT : errno;
    } else if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &status, &length) != 0) {
        status = errno;
    }
    if (status == 0) return fd;
    error = status;
    ::close(fd);
    return -1;
}

}  // namespace

TcpLine::~TcpLine() { close(); }

bool TcpLine::open(const std::string& host, std::uint16_t port, int timeoutMs) {
    if (isOpen()) {
        setLastError(errnoText(EBUSY));
        return false;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const int lookup = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (lookup != 0) {
        setLastError(lookup == EAI_SYSTEM ? errnoText(errno) : std::string(::gai_strerror(lookup)));
        return false;
    }
    const std::unique_ptr<addrinfo, AddrInfoDeleter> addresses(found);
    int error = EHOSTUNREACH;
    for (const addrinfo* address = addresses.get(); address; address = address->ai_next) {
        const int fd = connectTo(*address, deadline, error);
        if (fd >= 0) {
            tuneConnection(fd);
            m_peerClosed = false;
            setLastError({});
            m_fd.store(fd);
            return true;
        }
        if (error == ETIMEDOUT) break;  // the time is spent; the next address would have none
    }
    setLastError(error == ETIMEDOUT ? "no connection within " + std::to_string(timeoutMs) + " ms (" + errnoText(error) + ")"
                                    : errnoText(error));
    return false;
}

void TcpLine::close() {
    const int fd = m_fd.exchange(-1);
    if (fd >= 0) ::close(fd);
}

std::string TcpLine::lastErrorText() const {
    std::lock_guard lock(m_errorMutex);
    return m_lastError;
}

void TcpLine::setLastError(std::string text) {
    std::lock_guard lock(m_errorMutex);
    m_lastError = std::move(text);
}

int TcpLine::inputQueueCount() const {
    int count = 0;
    return ::ioctl(m_fd.load(), FIONREAD, &count) == 0 ? count : -1;
}

// Input: what has arrived is read and dropped (the end of the stream is noted on the way).
// Bytes already sent cannot be called back, so output has nothing to drop.
bool TcpLine::purge(bool input, bool) {
    if (!input) return true;
    std::uint8_t scratch[512];
    for (;;) {
        const ReadResult read = receiveRaw(scratch, sizeof scratch);
        if (read.hangup) return false;
        if (read.count == 0) return true;
    }
}

ReadResult TcpLine::receiveRaw(std::uint8_t* buffer, std::size_t capacity) {
    ReadResult result;
    if (m_peerClosed) {
        result.hangup = true;
        return result;
    }
    if (capacity == 0) return result;
    for (;;) {
        const ssize_t n = ::recv(m_fd.load(), buffer, capacity, MSG_DONTWAIT);
        if (n > 0) {
            result.count = static_cast<std::size_t>(n);
        } else if (n == 0) {
            m_peerClosed = true;
            result.hangup = true;
            setLastError("the server closed the connection");
        } else if (errno == EINTR) {
            continue;
        } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
            result.hangup = true;  // reset, or timed out unacknowledged
            setLastError(errnoText(errno));
        }
        return result;
    }
}

ReadResult TcpLine::readAvailable(std::uint8_t* buffer, std::size_t capacity) { return receiveRaw(buffer, capacity); }

bool TcpLine::sendRaw(const std::uint8_t* data, std::size_t length, int timeoutMs) {
    return writeAllWithin(m_fd, DescriptorKind::Socket, data, length, timeoutMs);
}

bool TcpLine::writeAll(const std::uint8_t* data, std::size_t length, int timeoutMs) {
    return sendRaw(data, length, timeoutMs);
}

WaitResult TcpLine::waitForInput(int timeoutMs, int wakeFd) const {
    if (m_peerClosed) return WaitResult::Hangup;
    short revents = 0;
    const WaitResult waited = waitForEventsOrWake(m_fd.load(), POLLIN | POLLRDHUP, timeoutMs, wakeFd, revents);
    if (waited != WaitResult::Readable) return waited;
    // The server closing its end is a hang-up even while its last bytes wait to be read.
    if (revents & (POLLHUP | POLLERR | POLLRDHUP)) return WaitResult::Hangup;
    if (revents & POLLIN) return WaitResult::Readable;
    return WaitResult::Error;
}

}  // namespace platform
