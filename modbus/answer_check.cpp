/*
 * Validates a Modbus RTU answer against the request it follows, and predicts the answer's length
 * from its first bytes. expectedAnswerLength lets the receive path tell when a frame is complete.
 * checkAnswer then checks the address, CRC, function, exception code, length and, for writes, the
 * echo.
 */
#include "modbus/answer_check.h"

#include "modbus/crc16.h"

#include <cstring>

namespace {

constexpr std::uint8_t kReadHoldingRegisters = 0x03;
constexpr std::uint8_t kWriteSingleRegister = 0x06;
constexpr std::uint8_t kWriteMultipleRegisters = 0x10;
constexpr std::size_t kExceptionLength = 5;  // address, function, code, CRC
constexpr std::size_t kWriteAnswerLength = 8;
constexpr std::size_t kEchoBytes = 4;  // register and value, or start and count

std::size_t requestedRegisters(const std::uint8_t* pdu, std::size_t length) {
    // The request's register count sits in PDU bytes 3 and 4, after the function and start
    // address. A PDU shorter than 5 bytes yields 0, so a read answer carrying any data is
    // rejected.
    return length >= 5 ? static_cast<std::size_t>(pdu[3] << 8 | pdu[4]) : 0;
}

}  // namespace

unsigned expectedAnswerLength(const std::uint8_t* buffer, unsigned count, unsigned previous) {
    if (count < 2) return previous;
    switch (buffer[1]) {
    // A read answer's length needs its third byte: a byte count of 20 means 25 bytes, counting
    // address, function, byte count and CRC.
    case kReadHoldingRegisters: return count >= 3 ? buffer[2] + 5u : previous;
    case kWriteSingleRegister:
    case kWriteMultipleRegisters: return kWriteAnswerLength;
    // Other non-exception functions get 3 as a provisional length.
    default: return (buffer[1] & 0x80) ? kExceptionLength : 3;
    }
}

ModbusResult checkAnswer(std::uint8_t slave, const std::uint8_t* requestPdu, std::size_t requestLength,
                         const std::uint8_t* answer, std::size_t answerLength) {
    if (requestLength == 0 || answerLength < kExceptionLength || !modbusCheckFrame(slave, answer, answerLength))
        return BadResponse;
    const std::uint8_t function = requestPdu[0];
    // Bit 7 is masked off so that an exception answer to the same function goes on to the next
    // check.
    if ((answer[1] & 0x7F) != function) return BadResponse;
    if (answer[1] & 0x80) {
        // An exception code of 0 would read as success; no slave may send it.
        if (answerLength != kExceptionLength || answer[2] == 0) return BadResponse;
        return ModbusResult{answer[2]};
    }
    switch (function) {
    case kReadHoldingRegisters: {
        const std::size_t byteCount = answer[2];
        // A request for 10 registers allows at most 20 data bytes; fewer bytes pass.
        if (byteCount > 2 * requestedRegisters(requestPdu, requestLength)) return BadResponse;
        return answerLength == byteCount + 5 ? Success : BadResponse;
    }
    case kWriteSingleRegister:
    case kWriteMultipleRegisters:
        if (answerLength != kWriteAnswerLength || requestLength < 1 + kEchoBytes) return BadResponse;
        // Bytes 2 to 5 of the answer must equal bytes 1 to 4 of the request PDU.
        return std::memcmp(answer + 2, requestPdu + 1, kEchoBytes) == 0 ? Success : BadResponse;
    default:
        return Success;  // the identification request judges its own payload
    }
}
