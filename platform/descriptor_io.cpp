/*
 * Gives every kind of line deadline-bounded writes and a poll-based wait that a second descriptor
 * can interrupt. writeAllWithin turns its one timeout into a deadline and waits for room with only
 * the time left, so partial writes never stretch the total wait.
 */
#include "platform/descriptor_io.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

int remainingMs(std::chrono::steady_clock::time_point deadline) {
    // Rounding up keeps a deadline 0.4 ms away from becoming a 0 ms poll that returns at once.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

namespace {

ssize_t writeSome(int fd, DescriptorKind kind, const std::uint8_t* data, std::size_t length) {
    if (kind == DescriptorKind::Socket) return ::send(fd, data, length, MSG_NOSIGNAL | MSG_DONTWAIT);
    return ::write(fd, data, length);
}

}  // namespace

bool writeAllWithin(const std::atomic<int>& fd, DescriptorKind kind, const std::uint8_t* data,
                    std::size_t length, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::size_t sent = 0;
    while (sent < length) {
        const int current = fd.load();
        const ssize_t n = writeSome(current, kind, data + sent, length - sent);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        // A write of zero bytes, or EAGAIN, falls through to waiting for POLLOUT. Any other error
        // ends the write.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
        pollfd out{current, POLLOUT, 0};
        // Once the deadline has passed, remainingMs gives 0, poll returns 0 and the write fails as
        // a time-out.
        if (::poll(&out, 1, remainingMs(deadline)) <= 0 || (out.revents & (POLLERR | POLLHUP | POLLNVAL)))
            return false;
    }
    return true;
}

WaitResult waitForEventsOrWake(int fd, short events, int timeoutMs, int wakeFd, short& revents) {
    pollfd fds[2] = {{fd, events, 0}, {wakeFd, POLLIN, 0}};
    const nfds_t count = wakeFd >= 0 ? 2 : 1;
    int ready;
    do {
        ready = ::poll(fds, count, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    revents = fds[0].revents;
    if (ready < 0) return WaitResult::Error;
    if (ready == 0) return WaitResult::Timeout;
    // When both descriptors are ready the wake descriptor wins, so pending input never hides a
    // wake request.
    if (count == 2 && (fds[1].revents & POLLIN)) return WaitResult::Woken;
    return WaitResult::Readable;
}

}  // namespace platform
