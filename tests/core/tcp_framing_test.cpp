// Modbus TCP framing: the request ADU, the end of an answer in the stream, stale answers of
// earlier transactions, and the checks of an answer's header before its PDU is judged.
#include "modbus/tcp_framing.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Bytes = std::vector<std::uint8_t>;
using modbus_tcp::Judgement;

// Function 0x03 (read holding registers), starting at register 0x0010, for two registers.
// checkAnswer compares each answer against this request.
const Bytes kReadPdu = {0x03, 0x00, 0x10, 0x00, 0x02};

// An answer ADU of transaction `id` for unit 1 with the PDU given.
Bytes answer(std::uint16_t id, const Bytes& pdu, std::uint8_t unit = 1) {
    // The vector starts zeroed, so the protocol id in bytes 2 and 3 stays 0. The length field
    // counts the unit byte plus the PDU. For example, kReadAnswerPdu (6 bytes) gives length 7 and,
    // after the seven-byte header shown in TcpRequest, an ADU of 13 bytes.
    Bytes adu(modbus_tcp::kHeaderLength + pdu.size());
    adu[0] = static_cast<std::uint8_t>(id >> 8);
    adu[1] = static_cast<std::uint8_t>(id);
    adu[4] = static_cast<std::uint8_t>((pdu.size() + 1) >> 8);
    adu[5] = static_cast<std::uint8_t>(pdu.size() + 1);
    adu[6] = unit;
    std::copy(pdu.begin(), pdu.end(), adu.begin() + modbus_tcp::kHeaderLength);
    return adu;
}

// The answer to kReadPdu: function 0x03, byte count 4, then the two registers 0x002A and 0xFFFF.
const Bytes kReadAnswerPdu = {0x03, 0x04, 0x00, 0x2A, 0xFF, 0xFF};

TEST(TcpRequest, IsTheMbapHeaderAndThePdu) {
    std::uint8_t out[modbus_tcp::kMaxAduLength];
    // Transaction 0x1234 and unit 7. The length field is 6: the five PDU bytes plus the unit byte.
    const std::size_t length = modbus_tcp::buildRequest(0x1234, 7, kReadPdu.data(), kReadPdu.size(), out);
    EXPECT_EQ(Bytes(out, out + length), (Bytes{0x12, 0x34, 0x00, 0x00, 0x00, 0x06, 0x07, 0x03, 0x00, 0x10, 0x00, 0x02}));
}

TEST(TcpStream, AnAnswerIsCompleteWhenItsLengthIsIn) {
    const Bytes adu = answer(5, kReadAnswerPdu);
    // Every prefix must wait: no bytes, the header alone, and each length up to one byte short.
    // Only the full ADU is judged Answer, and its length is the ADU's size.
    for (std::size_t count = 0; count < adu.size(); ++count)
        EXPECT_EQ(modbus_tcp::judgeStream(adu.data(), count, 5).kind, Judgement::Incomplete) << count;
    const Judgement judged = modbus_tcp::judgeStream(adu.data(), adu.size(), 5);
    EXPECT_EQ(judged.kind, Judgement::Answer);
    EXPECT_EQ(judged.length, adu.size());
}

struct StreamCase {
    const char* name;
    std::uint16_t answerId;
    std::uint16_t currentId;
    Judgement::Kind expected;
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

class TransactionIds : public ::testing::TestWithParam<StreamCase> {};

TEST_P(TransactionIds, TellStaleAnswersFromTheAnswer) {
    const Bytes adu = answer(GetParam().answerId, kReadAnswerPdu);
    EXPECT_EQ(modbus_tcp::judgeStream(adu.data(), adu.size(), GetParam().currentId).kind, GetParam().expected);
}

// Ids from current minus kStaleWindow up to current minus one are Stale, counted modulo 2^16, so
// 0xFFFF is the id before 0. An id ahead of the current one, one farther back than the window, or
// one never sent is judged Answer.
INSTANTIATE_TEST_SUITE_P(
    Ids, TransactionIds,
    ::testing::Values(StreamCase{"same", 9, 9, Judgement::Answer},
                      StreamCase{"previous", 8, 9, Judgement::Stale},
                      StreamCase{"oldest_stale", 100 - modbus_tcp::kStaleWindow, 100, Judgement::Stale},
                      StreamCase{"older_than_the_window", 100 - modbus_tcp::kStaleWindow - 1, 100, Judgement::Answer},
                      StreamCase{"previous_across_the_wrap", 0xFFFF, 0, Judgement::Stale},
                      StreamCase{"ahead", 10, 9, Judgement::Answer},
                      StreamCase{"never_sent", 0x7777, 9, Judgement::Answer}),
    [](const auto& info) { return std::string(info.param.name); });

// Each of these three headers is judged Answer from its header alone: a nonzero protocol id, a
// length of 1 with no function code, and a length of 256 with only seven bytes in hand. For the
// checkAnswer cases below, another_protocol and header_only come out BadResponse.
TEST(TcpStream, AHeaderThatIsNotModbusIsJudgedAsItStands) {
    Bytes adu = answer(5, kReadAnswerPdu);
    adu[2] = 0x01;  // protocol id 0x0100
    EXPECT_EQ(modbus_tcp::judgeStream(adu.data(), adu.size(), 5).kind, Judgement::Answer);
    Bytes tooShort = {0x00, 0x05, 0x00, 0x00, 0x00, 0x01, 0x01};  // length 1: no function code
    EXPECT_EQ(modbus_tcp::judgeStream(tooShort.data(), tooShort.size(), 5).kind, Judgement::Answer);
    Bytes tooLong = {0x00, 0x05, 0x00, 0x00, 0x01, 0x00, 0x01};  // 256 bytes would follow
    EXPECT_EQ(modbus_tcp::judgeStream(tooLong.data(), tooLong.size(), 5).kind, Judgement::Answer);
}

struct CheckCase {
    const char* name;
    Bytes adu;
    ModbusResult expected;
};

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class TcpAnswerCheck : public ::testing::TestWithParam<CheckCase> {};

// Transaction 9 and unit 1, with kReadPdu as the request the answer must match.
TEST_P(TcpAnswerCheck, JudgesHeaderThenPdu) {
    const Bytes& adu = GetParam().adu;
    EXPECT_EQ(modbus_tcp::checkAnswer(9, 1, kReadPdu.data(), kReadPdu.size(), adu.data(), adu.size()),
              GetParam().expected);
}

// Sets the protocol id's low byte, so the protocol id is no longer 0.
Bytes withProtocol(Bytes adu, std::uint8_t protocolLow) {
    adu[3] = protocolLow;
    return adu;
}

// Appends one byte that the length field does not count.
Bytes longer(Bytes adu) {
    adu.push_back(0x00);
    return adu;
}

// An exception PDU (0x83, the function with bit 7 set) returns its exception code as the result: 2
// or 11. A different transaction, unit, protocol, a trailing byte, another function, or a byte
// count of 6 (three registers where two were asked) gives BadResponse, as does a header whose
// length holds only the unit byte.
INSTANTIATE_TEST_SUITE_P(
    Answers, TcpAnswerCheck,
    ::testing::Values(CheckCase{"good", answer(9, kReadAnswerPdu), Success},
                      CheckCase{"exception", answer(9, {0x83, 0x02}), 2},
                      CheckCase{"gateway_exception", answer(9, {0x83, 0x0B}), 11},
                      CheckCase{"another_transaction", answer(10, kReadAnswerPdu), BadResponse},
                      CheckCase{"another_unit", answer(9, kReadAnswerPdu, 2), BadResponse},
                      CheckCase{"another_protocol", withProtocol(answer(9, kReadAnswerPdu), 1), BadResponse},
                      CheckCase{"bytes_beyond_its_length", longer(answer(9, kReadAnswerPdu)), BadResponse},
                      CheckCase{"another_function", answer(9, {0x04, 0x02, 0x00, 0x00}), BadResponse},
                      CheckCase{"more_registers_than_asked", answer(9, {0x03, 0x06, 0, 1, 0, 2, 0, 3}), BadResponse},
                      CheckCase{"header_only", Bytes{0x00, 0x09, 0x00, 0x00, 0x00, 0x01, 0x01}, BadResponse}),
    [](const auto& info) { return std::string(info.param.name); });

// The frame is the unit id followed by the PDU, with the MBAP header dropped and two CRC bytes
// appended.
TEST(TcpAnswer, ReadsAsTheRtuFrameOfTheSameContent) {
    const Bytes adu = answer(9, kReadAnswerPdu);
    const Bytes frame = modbus_tcp::toRtuFrame(adu.data(), adu.size());
    // 01 03 04 00 2A FF FF and the CRC of those bytes, low byte first.
    EXPECT_EQ(frame, (Bytes{0x01, 0x03, 0x04, 0x00, 0x2A, 0xFF, 0xFF, 0xDA, 0x4B}));
}

}  // namespace
