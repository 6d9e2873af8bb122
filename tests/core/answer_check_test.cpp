// The judgement of an answer against its request: echoes of writes compared with what was asked,
// frames whose length disagrees with their byte count or function refused, exceptions read.
#include "modbus/answer_check.h"
#include "modbus/crc16.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Grows the frame by two bytes and passes appendModbusCrc the length without them, leaving the
// last two slots for the CRC of the original bytes.
Bytes framed(Bytes frame) {
    frame.resize(frame.size() + 2);
    appendModbusCrc(frame.data(), frame.size() - 2);
    return frame;
}

struct AnswerCase {
    const char* name;
    Bytes requestPdu;
    Bytes answer;  // without the CRC unless `crcGiven`
    ModbusResult expected;
    bool crcGiven = false;
};

class CheckAnswer : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(CheckAnswer, JudgesTheAnswer) {
    const AnswerCase& c = GetParam();
    // Only WrongCrc sets crcGiven, so its two trailing zero bytes are checked as its CRC instead
    // of being replaced by a computed one.
    const Bytes answer = c.crcGiven ? c.answer : framed(c.answer);
    // The request is given as a PDU with no address or CRC, while the answer is a whole frame for
    // slave 1.
    EXPECT_EQ(checkAnswer(1, c.requestPdu.data(), c.requestPdu.size(), answer.data(), answer.size()), c.expected);
}

// Function 06 writing the value 5 to register 0x0040.
const Bytes kWrite40 = {0x06, 0x00, 0x40, 0x00, 0x05};
// Function 16 writing two registers from 0x0060, with 4 data bytes holding 0x0000 and 0x03E8.
const Bytes kWriteMotion = {0x10, 0x00, 0x60, 0x00, 0x02, 0x04, 0x00, 0x00, 0x03, 0xE8};
// Function 03 reading two registers from 0x0010.
const Bytes kRead10 = {0x03, 0x00, 0x10, 0x00, 0x02};

// A write echo must repeat register and value (06) or start and count (16) exactly, and no extra
// byte may follow. A read may carry fewer registers than asked if its byte count matches its
// length, but never more. A nonzero exception code is returned as the result, while code 0 or a
// trailing byte is a bad response. The lambda names each case after its name field.
INSTANTIATE_TEST_SUITE_P(
    Table, CheckAnswer,
    ::testing::Values(
        AnswerCase{"WriteEchoed", kWrite40, {0x01, 0x06, 0x00, 0x40, 0x00, 0x05}, Success},
        AnswerCase{"WriteEchoOfAnotherRegister", kWrite40, {0x01, 0x06, 0x00, 0x41, 0x00, 0x05}, BadResponse},
        AnswerCase{"WriteEchoOfAnotherValue", kWrite40, {0x01, 0x06, 0x00, 0x40, 0x00, 0x04}, BadResponse},
        AnswerCase{"WriteEchoOfBoth", kWrite40, {0x01, 0x06, 0x00, 0x41, 0x00, 0x04}, BadResponse},
        AnswerCase{"WriteEchoTooLong", kWrite40, {0x01, 0x06, 0x00, 0x40, 0x00, 0x05, 0x00}, BadResponse},
        AnswerCase{"MultipleEchoed", kWriteMotion, {0x01, 0x10, 0x00, 0x60, 0x00, 0x02}, Success},
        AnswerCase{"MultipleEchoOfAnotherStart", kWriteMotion, {0x01, 0x10, 0x00, 0x61, 0x00, 0x02}, BadResponse},
        AnswerCase{"MultipleEchoOfAnotherCount", kWriteMotion, {0x01, 0x10, 0x00, 0x60, 0x00, 0x01}, BadResponse},
        AnswerCase{"ReadWhole", kRead10, {0x01, 0x03, 0x04, 0, 1, 0, 2}, Success},
        AnswerCase{"ReadShortButConsistent", kRead10, {0x01, 0x03, 0x02, 0, 1}, Success},
        AnswerCase{"ReadTwoBytesBeyondItsByteCount", kRead10, {0x01, 0x03, 0x02, 0, 1, 0, 2}, BadResponse},
        AnswerCase{"ReadMoreThanAsked", kRead10, {0x01, 0x03, 0x06, 0, 1, 0, 2, 0, 3}, BadResponse},
        AnswerCase{"Exception", kRead10, {0x01, 0x83, 0x02}, 2},
        AnswerCase{"ExceptionZero", kRead10, {0x01, 0x83, 0x00}, BadResponse},
        AnswerCase{"ExceptionTooLong", kRead10, {0x01, 0x83, 0x02, 0x00}, BadResponse},
        AnswerCase{"AnotherFunction", kRead10, {0x01, 0x04, 0x04, 0, 1, 0, 2}, BadResponse},
        AnswerCase{"AnotherSlave", kRead10, {0x02, 0x03, 0x04, 0, 1, 0, 2}, BadResponse},
        AnswerCase{"WrongCrc", kWrite40, {0x01, 0x06, 0x00, 0x40, 0x00, 0x05, 0x00, 0x00}, BadResponse, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ExpectedAnswerLength, FollowsTheFunctionAndByteCount) {
    const std::uint8_t read[] = {0x01, 0x03, 0x3C};
    // With only address and function received, the length of a read answer is not yet known, so
    // three bytes (up to the byte count) are asked for.
    EXPECT_EQ(expectedAnswerLength(read, 2, 3), 3u);  // the byte count has not come yet
    // Byte count 0x3C is 60, plus address, function and count (3) and CRC (2), giving 65.
    EXPECT_EQ(expectedAnswerLength(read, 3, 3), 65u);
    const std::uint8_t write[] = {0x01, 0x10};
    // A function 16 answer is address, function, two-byte start, two-byte count and CRC: 8 bytes.
    EXPECT_EQ(expectedAnswerLength(write, 2, 3), 8u);
    const std::uint8_t exception[] = {0x01, 0x90};
    // Function 0x90 has its high bit set, so this is an exception: address, function, code and CRC
    // make 5 bytes.
    EXPECT_EQ(expectedAnswerLength(exception, 2, 3), 5u);
}

}  // namespace
