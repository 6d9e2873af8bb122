/*
 * Frames Modbus TCP exchanges and keeps no state between calls. buildRequest puts the MBAP header
 * in front of a PDU. judgeStream reads the received stream's header to find where one answer ends
 * and whether it belongs to an earlier transaction. checkAnswer tests the header fields, then
 * turns the ADU into an RTU frame so the shared RTU answer rules and decoders apply.
 */
#include "modbus/tcp_framing.h"

#include "modbus/answer_check.h"
#include "modbus/crc16.h"

#include <cstring>

namespace modbus_tcp {
namespace {

constexpr std::size_t kLengthFieldEnd = 6;  // transaction id, protocol id, length
constexpr std::size_t kMinFollowing = 2;    // unit id and function code
// The length field counts from the unit id on, so at most 260 - 6 = 254 bytes may follow it.
constexpr std::size_t kMaxFollowing = kMaxAduLength - kLengthFieldEnd;

std::uint16_t word(const std::uint8_t* bytes) { return static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]); }

void putWord(std::uint8_t* bytes, std::size_t value) {
    bytes[0] = static_cast<std::uint8_t>(value >> 8);
    bytes[1] = static_cast<std::uint8_t>(value & 0xFF);
}

}  // namespace

std::size_t buildRequest(std::uint16_t transactionId, std::uint8_t unit, const std::uint8_t* pdu,
                         std::size_t pduLength, std::uint8_t* out) {
    putWord(out, transactionId);
    putWord(out + 2, 0);
    // The length field covers the unit id as well as the PDU, hence the +1.
    putWord(out + 4, pduLength + 1);
    out[6] = unit;
    std::memcpy(out + kHeaderLength, pdu, pduLength);
    return kHeaderLength + pduLength;
}

Judgement judgeStream(const std::uint8_t* bytes, std::size_t count, std::uint16_t transactionId) {
    if (count < kHeaderLength) return {};
    const std::size_t following = word(bytes + 4);
    // Not a Modbus header: the stream cannot be followed further; judge what is there.
    if (word(bytes + 2) != 0 || following < kMinFollowing || following > kMaxFollowing)
        return {Judgement::Answer, count};
    const std::size_t length = kLengthFieldEnd + following;
    if (count < length) return {};
    const std::uint16_t id = word(bytes);
    // The difference is modular: with current id 2 and answer id 0xFFFF, behind is 3, so
    // wraparound still counts as stale. Behind 0 is the current transaction and is judged as the
    // answer.
    const auto behind = static_cast<std::uint16_t>(transactionId - id);
    if (behind >= 1 && behind <= kStaleWindow) return {Judgement::Stale, length};
    return {Judgement::Answer, length};
}

ModbusResult checkAnswer(std::uint16_t transactionId, std::uint8_t unit, const std::uint8_t* requestPdu,
                         std::size_t requestLength, const std::uint8_t* adu, std::size_t aduLength) {
    if (aduLength < kHeaderLength + 1 || word(adu) != transactionId || word(adu + 2) != 0 ||
        word(adu + 4) + kLengthFieldEnd != aduLength || adu[6] != unit)
        return BadResponse;
    const std::vector<std::uint8_t> frame = toRtuFrame(adu, aduLength);
    return ::checkAnswer(unit, requestPdu, requestLength, frame.data(), frame.size());
}

std::vector<std::uint8_t> toRtuFrame(const std::uint8_t* adu, std::size_t aduLength) {
    if (aduLength < kHeaderLength) return {};
    // Starts one byte before the header's end so the unit id becomes the RTU slave address, then
    // adds two bytes for the CRC computed over everything before them.
    std::vector<std::uint8_t> frame(adu + kHeaderLength - 1, adu + aduLength);
    frame.resize(frame.size() + 2);
    appendModbusCrc(frame.data(), frame.size() - 2);
    return frame;
}

}  // namespace modbus_tcp
