#pragma once
// Waiting, reading and writing on the simulated driver's line descriptor (a pseudo-terminal
// master or a serial device). Every wait also watches a wake-up descriptor, so that the serving
// thread stops at once when asked.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace sim {

enum class LineEvent { Readable, Timeout, Woken, Hangup, Error, Extra };

// Waits for input on lineFd (or for extraFd to become readable, if >= 0), the wake descriptor or
// the timeout (none: wait for ever). Input still queued wins over a hang-up reported with it.
LineEvent waitForLine(int lineFd, int wakeFd, std::optional<std::chrono::microseconds> timeout, int extraFd = -1);

// Sleeps for the given time unless woken first; false when woken.
bool sleepUnlessWoken(int wakeFd, std::chrono::microseconds duration);

struct ReadOutcome {
    std::size_t count = 0;
    bool hangup = false;  // the other end is gone (end of file or EIO)
};
ReadOutcome readAvailable(int fd, std::uint8_t* buffer, std::size_t capacity);

// Writes all bytes; with a character time, one byte at a time at that pace, as a real line
// sends them. Gives up when woken or when the line takes no byte for a second.
bool writeToLine(int fd, int wakeFd, const std::uint8_t* data, std::size_t length,
                 std::optional<std::chrono::microseconds> characterTime);

}  // namespace sim
