/*
 * Wraps poll, read and write on the line descriptor for the serving thread. Every wait goes
 * through pollFor, which retries after a signal with the time still left. Each wait also watches
 * the wake descriptor, so a stop request ends it. writeToLine paces bytes by the character time
 * when one is given, and gives up when the line takes nothing for kWriteStallLimit.
 */
#include "sim/line_io.h"

#include <poll.h>
#include <unistd.h>
#include <algorithm>

#include <cerrno>

namespace sim {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::seconds kWriteStallLimit{1};

timespec toTimespec(std::chrono::microseconds duration) {
    // A deadline that has already passed becomes a zero wait, which makes ppoll only check once.
    if (duration.count() < 0) duration = std::chrono::microseconds{0};
    return timespec{static_cast<time_t>(duration.count() / 1'000'000),
                    static_cast<long>(duration.count() % 1'000'000) * 1000};
}

// ppoll that resumes after a signal with the time that is left.
int pollFor(pollfd* fds, nfds_t count, std::optional<std::chrono::microseconds> timeout) {
    // Without a timeout, ppoll gets a null pointer and waits indefinitely, and this maximum time
    // point is never read.
    const auto deadline = timeout ? Clock::now() + *timeout : Clock::time_point::max();
    for (;;) {
        timespec left{};
        // The remaining time is recomputed on each retry, so a signal does not lengthen the total
        // wait.
        if (timeout) left = toTimespec(std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()));
        const int ready = ppoll(fds, count, timeout ? &left : nullptr, nullptr);
        if (ready >= 0 || errno != EINTR) return ready;
    }
}

}  // namespace

LineEvent waitForLine(int lineFd, int wakeFd, std::optional<std::chrono::microseconds> timeout, int extraFd) {
    pollfd fds[3] = {{wakeFd, POLLIN, 0}, {lineFd, POLLIN, 0}, {extraFd, POLLIN, 0}};
    // The extra entry is watched only when extraFd is valid, by giving ppoll a count of 3 instead
    // of 2.
    const int ready = pollFor(fds, extraFd >= 0 ? 3 : 2, timeout);
    if (ready < 0) return LineEvent::Error;
    if (ready == 0) return LineEvent::Timeout;
    // The wake descriptor is checked first, so a stop request wins over any line activity.
    if (fds[0].revents) return LineEvent::Woken;
    if (fds[1].revents & POLLIN) return LineEvent::Readable;
    if (fds[1].revents & (POLLHUP | POLLERR)) return LineEvent::Hangup;
    if (fds[1].revents & POLLNVAL) return LineEvent::Error;
    // Any other ready descriptor can only be extraFd.
    return LineEvent::Extra;
}

bool sleepUnlessWoken(int wakeFd, std::chrono::microseconds duration) {
    pollfd fd{wakeFd, POLLIN, 0};
    // Only a full timeout returns true; being woken or a poll error returns false.
    return pollFor(&fd, 1, duration) == 0;
}

ReadOutcome readAvailable(int fd, std::uint8_t* buffer, std::size_t capacity) {
    for (;;) {
        const ssize_t count = ::read(fd, buffer, capacity);
        if (count > 0) return {static_cast<std::size_t>(count), false};
        if (count == 0) return {0, true};
        if (errno == EINTR) continue;
        // No data on a non-blocking descriptor is not a hang-up.
        if (errno == EAGAIN || errno == EWOULDBLOCK) return {0, false};
        return {0, true};  // EIO: the other side of a pseudo-terminal is closed
    }
}

namespace {

// Writes as much as the line takes now; waits for room (or the wake-up) when it takes nothing.
bool writeSome(int fd, int wakeFd, const std::uint8_t* data, std::size_t length, std::size_t& written) {
    const ssize_t count = ::write(fd, data, length);
    if (count > 0) {
        written = static_cast<std::size_t>(count);
        return true;
    }
    written = 0;
    // Interrupted writes and a full descriptor fall through to the wait; any other error ends the
    // write.
    if (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
    pollfd fds[2] = {{wakeFd, POLLIN, 0}, {fd, POLLOUT, 0}};
    const int ready = pollFor(fds, 2, std::chrono::microseconds{kWriteStallLimit});
    // This returns true with written at 0 once room appears, so the caller's loop retries the
    // write.
    return ready > 0 && !fds[0].revents && (fds[1].revents & POLLOUT);
}

}  // namespace

bool writeToLine(int fd, int wakeFd, const std::uint8_t* data, std::size_t length,
                 std::optional<std::chrono::microseconds> characterTime) {
    // In paced mode, each write sends one byte so that each byte can be timed.
    const std::size_t chunk = characterTime ? 1 : length;
    // On a real line a byte reaches the other end only once its whole character has been sent.
    auto nextByteAt = Clock::now() + (characterTime ? *characterTime : std::chrono::microseconds{0});
    std::size_t sent = 0;
    while (sent < length) {
        if (characterTime) {
            const auto wait = std::chrono::duration_cast<std::chrono::microseconds>(nextByteAt - Clock::now());
            if (wait.count() > 0 && !sleepUnlessWoken(wakeFd, wait)) return false;
        }
        std::size_t written = 0;
        if (!writeSome(fd, wakeFd, data + sent, std::min(chunk, length - sent), written)) return false;
        sent += written;
        // The next deadline moves on from the previous one rather than from now, so late wake-ups
        // do not lower the overall rate.
        if (characterTime) nextByteAt += *characterTime * static_cast<long>(written);
    }
    return true;
}

}  // namespace sim
