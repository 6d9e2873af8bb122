// libmodbus as the master: every register group, the SDO tunnel and the exception answers.
#include "driver/register_map.h"
#include "sim/object_dictionary.h"
#include "sim/simulated_driver.h"

#include <gtest/gtest.h>
#include <modbus.h>

#include <cerrno>
#include <vector>

namespace {

class Libmodbus : public ::testing::Test {
protected:
    // Starts the simulated driver on a pseudo-terminal, then opens a libmodbus RTU context on it
    // at 9600 baud, even parity, 8 data bits and 1 stop bit, for slave 1, with a 500 ms response
    // timeout.
    void SetUp() override {
        ASSERT_TRUE(m_sim.startOnPseudoTerminal());
        m_ctx = modbus_new_rtu(m_sim.slavePath().c_str(), 9600, 'E', 8, 1);
        ASSERT_NE(m_ctx, nullptr);
        modbus_set_slave(m_ctx, 1);
        modbus_set_response_timeout(m_ctx, 0, 500'000);
        ASSERT_EQ(modbus_connect(m_ctx), 0) << modbus_strerror(errno);
    }
    void TearDown() override {
        // A failed SetUp can leave the context null, so there is nothing to close.
        if (!m_ctx) return;
        modbus_close(m_ctx);
        modbus_free(m_ctx);
    }

    // One SDO exchange: the six-word request, then the six words of the reply.
    std::vector<std::uint16_t> sdo(std::uint16_t command, std::uint16_t index, std::uint16_t subindex,
                                   std::uint32_t data) {
        // The request words are the command, the index, the subindex, a zero word, then the data's
        // high half and low half.
        const std::uint16_t request[6] = {
            command, index, subindex, 0, static_cast<std::uint16_t>(data >> 16), static_cast<std::uint16_t>(data)};
        EXPECT_EQ(modbus_write_registers(m_ctx, driver::kSdoTunnelStart, 6, request), 6) << modbus_strerror(errno);
        std::vector<std::uint16_t> reply(6);
        EXPECT_EQ(modbus_read_registers(m_ctx, driver::kSdoTunnelStart, 6, reply.data()), 6) << modbus_strerror(errno);
        return reply;
    }

    // A raw request (address and PDU; libmodbus adds the CRC) and the answer's PDU.
    std::vector<std::uint8_t> raw(std::vector<std::uint8_t> request) {
        // modbus_send_raw_request adds the CRC. The received ADU is cut down to its PDU by
        // dropping the address byte and the two CRC bytes. Anything shorter than 3 bytes gives an
        // empty result.
        EXPECT_GT(modbus_send_raw_request(m_ctx, request.data(), static_cast<int>(request.size())), 0);
        std::vector<std::uint8_t> answer(MODBUS_RTU_MAX_ADU_LENGTH);
        const int length = modbus_receive_confirmation(m_ctx, answer.data());
        if (length < 3) return {};
        return {answer.begin() + 1, answer.begin() + length - 2};
    }

    sim::SimulatedDriver m_sim;
    modbus_t* m_ctx = nullptr;
};

TEST_F(Libmodbus, ReadsEveryGroupOfTheRegisterTable) {
    for (const driver::RegisterGroup* group : driver::allRegisterGroups()) {
        SCOPED_TRACE(std::string(group->name));
        std::vector<std::uint16_t> words(group->count);
        ASSERT_EQ(modbus_read_registers(m_ctx, group->start, group->count, words.data()), group->count)
            << modbus_strerror(errno);
        // The status block moves; the others must be exactly the image.
        if (group == &driver::kRealtimeStatus) continue;
        for (unsigned i = 0; i < group->count; ++i)
            EXPECT_EQ(words[i], m_sim.holdingRegister(static_cast<std::uint16_t>(group->start + i))) << i;
    }
}

TEST_F(Libmodbus, WritesAGroupAndReadsItBack) {
    const std::uint16_t words[4] = {1, 0, 1, 0};
    ASSERT_EQ(modbus_write_registers(m_ctx, driver::kGpioB.start, 4, words), 4) << modbus_strerror(errno);
    std::uint16_t back[4] = {};
    ASSERT_EQ(modbus_read_registers(m_ctx, driver::kGpioB.start, 4, back), 4);
    EXPECT_EQ(std::vector<std::uint16_t>(back, back + 4), std::vector<std::uint16_t>(words, words + 4));
}

TEST_F(Libmodbus, UploadsAnObjectThroughTheTunnel) {
    // 0x40 is an upload request and 0x43 its reply. The value comes back as two words, high half
    // first, and must match the object in the simulated dictionary.
    const auto reply = sdo(0x40, 0x1018, 1, 0);
    EXPECT_EQ(reply[0], 0x43);
    EXPECT_EQ(reply[1], 0x1018);
    EXPECT_EQ(reply[2], 1);
    EXPECT_EQ(std::uint32_t{reply[4]} << 16 | reply[5], m_sim.objectValue(0x1018, 1));
}

TEST_F(Libmodbus, DownloadsAndStoresThroughTheTunnel) {
    // 0x23 is a download, acknowledged with 0x60. Writing kStoreSignature to 0x1010 subindex 1
    // counts as one store. A download to 0x1000 is refused with 0x80 and the read-only abort code.
    EXPECT_EQ(sdo(0x23, 0x1006, 0, 1500)[0], 0x60);
    EXPECT_EQ(m_sim.objectValue(0x1006, 0), 1500u);
    EXPECT_EQ(sdo(0x23, 0x1010, 1, sim::kStoreSignature)[0], 0x60);
    EXPECT_EQ(m_sim.storeCount(), 1u);
    const auto abort = sdo(0x23, 0x1000, 0, 1);
    EXPECT_EQ(abort[0], 0x80);
    EXPECT_EQ(std::uint32_t{abort[4]} << 16 | abort[5], sim::abort_code::kReadOnly);
}

TEST_F(Libmodbus, SeesTheDriversExceptions) {
    std::uint16_t word = 0;
    // 0x0054 lies between the GPIO blocks, so libmodbus returns -1 and sets errno to its
    // illegal-data-address code. The raw requests check the other exception answers PDU by PDU.
    EXPECT_EQ(modbus_read_registers(m_ctx, 0x0054, 1, &word), -1);
    EXPECT_EQ(errno, EMBXILADD);
    EXPECT_EQ(raw({1, 0x03, 0x00, 0x10, 0x00, 126}), (std::vector<std::uint8_t>{0x83, 0x03}));
    EXPECT_EQ(raw({1, 0x04, 0x00, 0x10, 0x00, 0x01}), (std::vector<std::uint8_t>{0x84, 0x01}));
    EXPECT_EQ(raw({1, 0x10, 0x00, 0x60, 0x00, 0x00, 0x00}), (std::vector<std::uint8_t>{0x90, 0x03}));
    EXPECT_EQ(raw({1, 0x06, 0x00, 0x10, 0x00, 0x01}), (std::vector<std::uint8_t>{0x86, 0x02}));
}

}  // namespace
