#pragma once
// Modbus CRC-16 (reflected 0xA001, start 0xFFFF), table-driven with the two byte tables.
// The result is first byte * 256 + second byte; the first byte goes on the wire first.
#include <cstddef>
#include <cstdint>

std::uint16_t modbusCrc16(const std::uint8_t* data, std::size_t n, std::uint8_t* firstBytes = nullptr,
                          std::uint8_t* secondBytes = nullptr);

// Appends the two CRC bytes in sending order after the n bytes of frame.
void appendModbusCrc(std::uint8_t* frame, std::size_t n);

// True when length >= 4, frame[0] is the low byte of address and the last two bytes are the CRC
// of the bytes before them.
bool modbusCheckFrame(unsigned address, const std::uint8_t* frame, std::size_t length);
