#pragma once
// The waiting and writing every kind of line does on its one descriptor: a local serial device,
// a TCP stream to a serial server or gateway, and the simulated driver's clients.
#include "platform/line_device.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace platform {

// Milliseconds left until the deadline, rounded up, 0 once it has passed.
int remainingMs(std::chrono::steady_clock::time_point deadline);

enum class DescriptorKind {
    Device,  // write(): a serial device or pseudo-terminal
    Socket,  // send() without SIGPIPE: a connection the peer closed fails the write, never kills the program
};

// Writes all of data to a non-blocking descriptor, waiting for room while the timeout lasts.
// The descriptor is read again before every attempt, so a line closed by another thread fails
// the write instead of writing to whatever reuses the number. False on error, hang-up or time-out.
bool writeAllWithin(const std::atomic<int>& fd, DescriptorKind kind, const std::uint8_t* data,
                    std::size_t length, int timeoutMs);

// Waits up to timeoutMs for `events` on fd, or for wakeFd (when >= 0) to become readable,
// retrying after signals. Readable means fd reported something; what it reported is in revents.
WaitResult waitForEventsOrWake(int fd, short events, int timeoutMs, int wakeFd, short& revents);

}  // namespace platform
