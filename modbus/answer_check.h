#pragma once
// Whether an answer frame answers the request it follows. Pure, so that every rule is tested and
// fuzzed without a line.
#include "modbus/modbus_result.h"

#include <cstddef>
#include <cstdint>

// The length the answer being received will have, as far as its first `count` bytes tell
// (`previous` while they do not tell yet): a read's byte count + 5, 8 for a write, 5 for an
// exception. The receive path judges a frame once that many bytes are in and the CRC is right.
unsigned expectedAnswerLength(const std::uint8_t* buffer, unsigned count, unsigned previous);

// The answer (address to CRC) to a request PDU (function code first) sent to `slave`:
// - the slave's address and a good CRC, else BadResponse;
// - the request's function, or it with bit 7 and a non-zero exception code (the result is then
//   that code); an exception frame is 5 bytes;
// - exactly the length its own byte count or function gives: a read's byte count + 5 (never more
//   data than asked for), 8 bytes for a write;
// - for a write, the echo of what was asked: register and value (06), start and count (16). A
//   different echo means the slave did something else, or the answer belongs to another request.
// Anything else is BadResponse. A read answer with fewer registers than asked for passes: the
// register operations decide what a short answer means.
ModbusResult checkAnswer(std::uint8_t slave, const std::uint8_t* requestPdu, std::size_t requestLength,
                         const std::uint8_t* answer, std::size_t answerLength);
