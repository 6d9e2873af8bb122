/*
 * Finds where a request frame ends. The header-based length lets a frame be taken before the
 * silence, and the character and silence times tell the caller how long to wait. FrameReader
 * buffers the bytes until one of its two take calls removes them.
 */
#include "sim/frame_reader.h"

#include "modbus/crc16.h"

namespace sim {

std::size_t requestLengthFromHeader(const std::uint8_t* frame, std::size_t count) {
    // The function code is byte 1, so no length can be known before it arrives.
    if (count < 2) return 0;
    switch (frame[1]) {
    case 0x03:
    case 0x06: return 8;                                          // address, function, two 16-bit fields, CRC
    // Byte 6 is the byte count of a write-multiple request, so a count of 4 gives 9 + 4 = 13
    // bytes.
    case 0x10: return count < 7 ? 0 : 9 + std::size_t{frame[6]};  // plus the byte count's data bytes
    case 0x2B: return 7;  // address, 0x2B, MEI type, device-id code, object id, CRC
    default: return 0;
    }
}

std::chrono::microseconds characterTime(const platform::SerialSettings& line) {
    // A zero baud rate is treated as 1, so the division below never divides by zero.
    const unsigned baud = line.baud == 0 ? 1 : line.baud;
    // Rounds up: at 9600 bit/s with 10 bits per character, (10 000 000 + 9599) / 9600 gives 1042
    // µs.
    return std::chrono::microseconds{(1'000'000ULL * line.bitsPerCharacter() + baud - 1) / baud};
}

std::chrono::microseconds interFrameSilence(const platform::SerialSettings& line) {
    if (line.baud > 19200) return std::chrono::microseconds{1750};
    // Seven halves, rounded up: 1042 µs gives 3647 µs.
    return std::chrono::microseconds{(characterTime(line).count() * 7 + 1) / 2};
}

void FrameReader::append(const std::uint8_t* data, std::size_t count) {
    if (m_overflow) return;
    // After an overflow, bytes are dropped until takeFrameOnSilence clears the flag.
    if (m_pending.size() + count > kMaxFrameLength) {
        m_pending.clear();
        m_overflow = true;
        return;
    }
    m_pending.insert(m_pending.end(), data, data + count);
}

std::optional<Bytes> FrameReader::takeFrameByLength() {
    const std::size_t length = requestLengthFromHeader(m_pending.data(), m_pending.size());
    if (length == 0 || m_pending.size() < length) return std::nullopt;
    // When the check fails, the bytes stay pending and are taken whole at the next silence.
    if (!modbusCheckFrame(m_pending[0], m_pending.data(), length)) return std::nullopt;
    Bytes frame(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(length));
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(length));
    return frame;
}

std::optional<Bytes> FrameReader::takeFrameOnSilence() {
    m_overflow = false;
    if (m_pending.empty()) return std::nullopt;
    Bytes frame;
    frame.swap(m_pending);
    return frame;
}

}  // namespace sim
