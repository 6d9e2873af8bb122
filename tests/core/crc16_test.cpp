/*
 * Checks CModbusRtu's Modbus CRC-16 against a bit-by-bit reference over random data. It also
 * checks the byte order that appendModbusCrc writes, the running per-byte values crc16 can report,
 * and how checkFrame accepts or refuses a frame. crc16 keeps the byte sent first in its high half,
 * so the reference value is byte-swapped before the two are compared.
 */
#include "modbus/crc16.h"
#include "modbus/modbus_rtu.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// The arithmetic form of the Modbus CRC, bit by bit, as the reference.
std::uint16_t bitwiseCrc(const std::vector<std::uint8_t>& data) {
    // Starts at 0xFFFF and shifts right, XORing 0xA001 whenever a 1 bit falls out; the low byte of
    // the result is the one sent first.
    std::uint16_t crc = 0xFFFF;
    for (std::uint8_t byte : data) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    return crc;
}

TEST(Crc16, MatchesBitwiseCrcOverRandomData) {
    // A fixed seed makes a failing length repeat from run to run.
    std::mt19937 random(20261212);
    for (int round = 0; round < 500; ++round) {
        // Lengths run from 0 to 299, so the empty input is covered; with no bytes, both forms
        // leave their start value unchanged.
        std::vector<std::uint8_t> data(random() % 300);
        for (auto& byte : data) byte = static_cast<std::uint8_t>(random());
        const std::uint16_t arithmetic = bitwiseCrc(data);
        // The table form's first byte is the arithmetic value's low byte: the byte sent first.
        const std::uint16_t expected = static_cast<std::uint16_t>((arithmetic & 0xFF) << 8 | arithmetic >> 8);
        ASSERT_EQ(CModbusRtu::crc16(data.data(), data.size()), expected) << "length " << data.size();
    }
}

TEST(Crc16, KnownFrameSendsCrcBytes840A) {
    std::uint8_t frame[8] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x01};
    EXPECT_EQ(CModbusRtu::crc16(frame, 6), 0x840A);
    // appendModbusCrc writes frame[6] and frame[7], which is why the array holds 8 bytes.
    appendModbusCrc(frame, 6);
    EXPECT_EQ(frame[6], 0x84);
    EXPECT_EQ(frame[7], 0x0A);
}

TEST(Crc16, RunningBytesEndWithTheResult) {
    const std::uint8_t data[] = {0x01, 0x03, 0x00, 0x10, 0x00, 0x1E};
    std::uint8_t first[6] = {}, second[6] = {};
    // This overload fills first and second with the high and low byte of the running CRC after
    // each input byte, so the last entries hold the final result.
    const std::uint16_t crc = CModbusRtu::crc16(data, 6, first, second);
    EXPECT_EQ(first[5], crc >> 8);
    EXPECT_EQ(second[5], crc & 0xFF);
    // The running value after the first byte is the CRC of that byte alone.
    EXPECT_EQ(first[0] << 8 | second[0], CModbusRtu::crc16(data, 1));
}

struct CheckFrameCase {
    const char* what;
    unsigned address;
    std::vector<std::uint8_t> frame;
    bool expected;
};

TEST(CheckFrame, Cases) {
    const std::vector<std::uint8_t> good = {0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A};
    std::vector<std::uint8_t> badCrc = good;
    // Flipping one bit of the second CRC byte leaves the frame the right length but with a wrong
    // checksum.
    badCrc[7] ^= 1;
    const CheckFrameCase cases[] = {
        {"valid", 1, good, true},
        {"only the low byte of the address counts", 0x101, good, true},
        {"other address", 2, good, false},
        {"wrong CRC", 1, badCrc, false},
        {"shorter than 4 bytes", 1, {0x01, 0x84, 0x0A}, false},
    };
    // The address 0x101 case passes because only its low byte, 1, is compared with the frame's
    // first byte.
    for (const auto& c : cases)
        EXPECT_EQ(CModbusRtu::checkFrame(c.address, c.frame.data(), c.frame.size()), c.expected) << c.what;
}

}  // namespace
