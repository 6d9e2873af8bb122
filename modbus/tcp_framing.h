#pragma once
// Modbus TCP framing: a request is the MBAP header (transaction id, protocol id 0, the length of
// what follows, the unit id) and the PDU, without a CRC; an answer is found in the stream by the
// length its header gives. The unit id is the slave address. Pure, so every rule is tested and
// fuzzed without a connection.
#include "modbus/modbus_result.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace modbus_tcp {

inline constexpr std::size_t kHeaderLength = 7;      // up to and with the unit id
inline constexpr std::size_t kMaxAduLength = 260;    // the header and the longest PDU (253)
// An answer whose transaction id is one of the last this many before the current one answers a
// request that had already timed out: it is dropped and the wait goes on.
inline constexpr std::uint16_t kStaleWindow = 16;

// Writes the request ADU into `out` (room for kMaxAduLength) and returns its length.
std::size_t buildRequest(std::uint16_t transactionId, std::uint8_t unit, const std::uint8_t* pdu,
                         std::size_t pduLength, std::uint8_t* out);

// What the first bytes of the stream received since the request are.
struct Judgement {
    enum Kind {
        Incomplete,  // its header or its PDU is not all there yet
        Answer,      // `length` bytes to judge as the answer (a header that makes no sense too)
        Stale,       // a complete answer of an earlier transaction: drop `length` bytes
    } kind = Incomplete;
    std::size_t length = 0;
};
Judgement judgeStream(const std::uint8_t* bytes, std::size_t count, std::uint16_t transactionId);

// The answer ADU to a request PDU of transaction `transactionId` for unit `unit`: the same
// transaction id, protocol 0, a length that matches the bytes, the same unit, and then the PDU
// rules of an RTU answer (checkAnswer). Anything else is BadResponse.
ModbusResult checkAnswer(std::uint16_t transactionId, std::uint8_t unit, const std::uint8_t* requestPdu,
                         std::size_t requestLength, const std::uint8_t* adu, std::size_t aduLength);

// The RTU frame with the same content (unit id, PDU, CRC), which the decoders of the answers read.
std::vector<std::uint8_t> toRtuFrame(const std::uint8_t* adu, std::size_t aduLength);

}  // namespace modbus_tcp
