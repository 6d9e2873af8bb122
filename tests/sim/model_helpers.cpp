/*
 * Lets tests talk to a DriverModel in whole Modbus frames without any line. Request PDUs for
 * functions 3 and 16 are built here, given an address and a CRC, and passed to handleFrame. The
 * answer is checked for CRC and address and stripped back to its PDU. sdoExchange layers the SDO
 * tunnel on top: a six-word write, then a read of the tunnel, unpacked into an SdoBlock.
 */
#include "model_helpers.h"

#include "driver/register_map.h"

#include <gtest/gtest.h>

namespace simtest {

std::optional<Bytes> answerPdu(sim::DriverModel& model, const Bytes& pdu, std::uint8_t address) {
    Bytes frame{address};
    frame.insert(frame.end(), pdu.begin(), pdu.end());
    const auto answer = model.handleFrame(testsupport::withCrc(frame));
    // A silent model gives nullopt, passed on unchanged so callers can test for no answer.
    if (!answer) return std::nullopt;
    EXPECT_TRUE(hasGoodCrc(*answer));
    EXPECT_EQ(answer->at(0), address);
    // Drops the address byte at the front and the two CRC bytes at the end.
    return Bytes(answer->begin() + 1, answer->end() - 2);
}

Bytes readRequest(std::uint16_t start, std::uint16_t count) {
    return {0x03, static_cast<std::uint8_t>(start >> 8), static_cast<std::uint8_t>(start),
            static_cast<std::uint8_t>(count >> 8), static_cast<std::uint8_t>(count)};
}

// Function 16 layout: start, word count, then a byte count of twice the count, then each word high
// byte first.
Bytes writeRequest(std::uint16_t start, const std::vector<std::uint16_t>& words) {
    Bytes pdu{0x10,
              static_cast<std::uint8_t>(start >> 8),
              static_cast<std::uint8_t>(start),
              static_cast<std::uint8_t>(words.size() >> 8),
              static_cast<std::uint8_t>(words.size()),
              static_cast<std::uint8_t>(2 * words.size())};
    for (std::uint16_t word : words) {
        pdu.push_back(static_cast<std::uint8_t>(word >> 8));
        pdu.push_back(static_cast<std::uint8_t>(word));
    }
    return pdu;
}

SdoBlock sdoExchange(sim::DriverModel& model, std::uint8_t command, std::uint16_t index, std::uint8_t subindex,
                     std::uint32_t data, std::uint16_t word3) {
    // Tunnel word order: command, index, subindex, word3, then the 32-bit data high word first.
    const auto written = answerPdu(model, writeRequest(driver::kSdoTunnelStart, {command, index, subindex, word3,
                                                                                 static_cast<std::uint16_t>(data >> 16),
                                                                                 static_cast<std::uint16_t>(data)}));
    // A function-16 answer echoes start and quantity, so this also pins the tunnel at 0x0200 and
    // six words.
    EXPECT_EQ(written, (Bytes{0x10, 0x02, 0x00, 0x00, 0x06}));
    const auto read = answerPdu(model, readRequest(driver::kSdoTunnelStart, driver::kSdoTunnelWords));
    SdoBlock reply;
    // A six-word read answer is 14 bytes: function code, byte count and twelve data bytes;
    // anything else yields a default SdoBlock after recording the failure.
    if (!read || read->size() != 14) {
        ADD_FAILURE() << "no read-back of the tunnel";
        return reply;
    }
    // Offset 2 skips the function code and byte count; each later field is two bytes further.
    reply.command = wordAt(*read, 2);
    reply.index = wordAt(*read, 4);
    reply.subindex = wordAt(*read, 6);
    reply.reserved = wordAt(*read, 8);
    reply.data = std::uint32_t{wordAt(*read, 10)} << 16 | wordAt(*read, 12);
    return reply;
}

}  // namespace simtest
