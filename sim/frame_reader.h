#pragma once
// Splits the bytes a slave receives into request frames the way a real slave does: a frame ends
// when the line has been quiet for 3.5 character times, or as soon as the bytes present form a
// request whose length its header fixes and whose CRC is right (so a master that leaves too short
// a pause between two requests is still understood).
#include "platform/serial_settings.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace sim {

using Bytes = std::vector<std::uint8_t>;

// The length of the request frame (CRC included) whose first `count` bytes are given, or 0 when
// its function code does not fix one or the bytes that fix it have not arrived yet.
std::size_t requestLengthFromHeader(const std::uint8_t* frame, std::size_t count);

// The time one character takes on the line.
std::chrono::microseconds characterTime(const platform::SerialSettings& line);
// 3.5 character times; above 19200 bit/s the fixed 1750 µs of the Modbus serial line rules.
std::chrono::microseconds interFrameSilence(const platform::SerialSettings& line);

class FrameReader {
public:
    // The longest RTU frame; a run of bytes beyond it is noise and is dropped up to the next silence.
    static constexpr std::size_t kMaxFrameLength = 256;

    void append(const std::uint8_t* data, std::size_t count);
    // A request completed by its length with a correct CRC, taken off the front of the pending bytes.
    std::optional<Bytes> takeFrameByLength();
    // Called after the silence: all pending bytes as one frame (which may still fail its CRC).
    std::optional<Bytes> takeFrameOnSilence();
    bool hasPending() const { return !m_pending.empty() || m_overflow; }

private:
    Bytes m_pending;
    bool m_overflow = false;
};

}  // namespace sim
