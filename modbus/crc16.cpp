/*
 * Computes the Modbus CRC-16 one byte at a time from two compile-time tables, and uses it to
 * append or check the two trailing bytes of a frame. The running state is two bytes that both
 * start at 0xFF. The optional arrays record both bytes after each input byte.
 */
#include "modbus/crc16.h"

#include <array>

namespace {

// The two byte tables of the table-driven Modbus CRC: for each index, the byte to combine into
// the first (low) byte and the new second (high) byte.
struct CrcTables {
    std::array<std::uint8_t, 256> first{};
    std::array<std::uint8_t, 256> second{};
};

constexpr CrcTables makeTables() {
    CrcTables tables;
    for (unsigned index = 0; index < 256; ++index) {
        unsigned crc = index;
        // Eight shift steps of the reflected polynomial give the CRC of one byte on its own, which
        // is then split into a low table and a high table.
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xA001u : crc >> 1;
        tables.first[index] = static_cast<std::uint8_t>(crc & 0xFF);
        tables.second[index] = static_cast<std::uint8_t>(crc >> 8);
    }
    return tables;
}

constexpr CrcTables kTables = makeTables();
static_assert(kTables.first[1] == 0xC1 && kTables.second[1] == 0xC0, "standard Modbus CRC tables");

}  // namespace

std::uint16_t modbusCrc16(const std::uint8_t* data, std::size_t n, std::uint8_t* firstBytes,
                          std::uint8_t* secondBytes) {
    std::uint8_t first = 0xFF;
    std::uint8_t second = 0xFF;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t index = data[i] ^ first;
        // The new low byte is the old high byte combined with the table entry; the new high byte
        // comes from the table alone.
        first = second ^ kTables.first[index];
        second = kTables.second[index];
        if (firstBytes) firstBytes[i] = first;
        if (secondBytes) secondBytes[i] = second;
    }
    // first goes in the high half, so the result's high byte is the one sent first.
    return static_cast<std::uint16_t>(first << 8 | second);
}

void appendModbusCrc(std::uint8_t* frame, std::size_t n) {
    const std::uint16_t crc = modbusCrc16(frame, n);
    // The caller must provide room for n + 2 bytes.
    frame[n] = static_cast<std::uint8_t>(crc >> 8);
    frame[n + 1] = static_cast<std::uint8_t>(crc & 0xFF);
}

bool modbusCheckFrame(unsigned address, const std::uint8_t* frame, std::size_t length) {
    if (static_cast<std::uint16_t>(length) < 4 || frame[0] != (address & 0xFF)) return false;
    const std::uint16_t crc = modbusCrc16(frame, length - 2);
    // The received CRC must match in sending order, with the result's high byte first.
    return frame[length - 2] == (crc >> 8) && frame[length - 1] == (crc & 0xFF);
}
