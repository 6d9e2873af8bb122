// The program's own master (CModbusMaster) against the simulated driver: identification across
// continuations, the SDO tunnel, the register groups and a missing block B.
#include "driver/failure.h"
#include "driver/modbus_master.h"
#include "driver/register_map.h"
#include "driver/sdo.h"
#include "platform/port_names.h"
#include "sim/simulated_driver.h"

#include <gtest/gtest.h>

namespace {

// Port number under which platform::mapPort makes the simulator's pseudo-terminal reachable, so
// CModbusMaster opens it as it would open a numbered port.
constexpr unsigned kPort = 201;

class ProgramMaster : public ::testing::Test {
protected:
    // Called by each test rather than SetUp so that a test can pass its own SimOptions; it builds
    // a fresh simulator each time.
    void start(sim::SimOptions options = {}) {
        m_sim = std::make_unique<sim::SimulatedDriver>(options);
        ASSERT_TRUE(m_sim->startOnPseudoTerminal());
        platform::mapPort(kPort, m_sim->slavePath());
        ASSERT_TRUE(m_master.openPort(kPort, 9600, 2));
    }
    // The port is closed before the members are destroyed.
    void TearDown() override { m_master.closePort(); }

    std::unique_ptr<sim::SimulatedDriver> m_sim;
    CModbusMaster m_master;
};

TEST_F(ProgramMaster, ReadsAllIdentificationObjects) {
    start();
    std::string text;
    ASSERT_EQ(m_master.readIdentificationText(1, text), Success);
    EXPECT_EQ(text,
              "公司名称:QOVA驱动技术\r\n"
              "产品代码:QOVA-TK3\r\n"
              "主要修订版本:V1.03\r\n"
              "供应商网址:www.qova-drive.example\r\n"
              "产品名称:直流有刷电机驱动器\r\n"
              "模式名称:TK3-24V15A\r\n"
              "用户应用名称:Modbus RTU / CANopen");
    // Several received frames show the master followed the continuations instead of stopping after
    // the first answer.
    EXPECT_GE(m_sim->receivedFrames().size(), 3u) << "the objects come in several responses";
}

TEST_F(ProgramMaster, UploadsThroughTheTunnel) {
    start();
    SdoBlock reply;
    // 0x40 asks for an upload of object 0x1018, sub-index 0; the answer's command and data come
    // back in the SdoBlock.
    ASSERT_EQ(m_master.sdoTransfer(1, 0x40, 0x1018, 0, 0, reply), Success);
    EXPECT_EQ(reply.command, 0x4F);
    EXPECT_EQ(reply.data, 4u);
    ASSERT_EQ(m_master.sdoTransfer(1, 0x40, 0x2000, 0, 0, reply), Success);
    // 0x80 is an abort; the data then carries the abort code, turned into text by failureText.
    EXPECT_EQ(reply.command, 0x80);
    EXPECT_EQ(driver::failureText(driver::Failure::sdoAbort(reply.data)), "对象字典中对象不存在 (0x06020000)");
}

TEST_F(ProgramMaster, WritesAndReadsBackTheSystemBlock) {
    start();
    std::uint16_t words[driver::kMaxGroupWords] = {};
    ASSERT_EQ(m_master.readSystemParamsA(1, words), Success);
    words[0] = 3;
    words[15] = 25;
    ASSERT_EQ(m_master.writeSystemParamsA(1, words), Success);
    std::uint16_t back[driver::kMaxGroupWords] = {};
    ASSERT_EQ(m_master.readSystemParamsA(1, back), Success);
    EXPECT_EQ(back[0], 3);
    EXPECT_EQ(back[15], 25);
    // Word 15 of the block lands in register 0x008F, so the block starts at 0x0080.
    EXPECT_EQ(m_sim->holdingRegister(0x008F), 25);
}

TEST_F(ProgramMaster, ReadsThirtyTwoBitValuesOfTheCommunicationBlock) {
    sim::SimOptions options;
    options.line.baud = 115200;
    start(options);
    std::uint16_t words[10] = {};
    ASSERT_EQ(m_master.readCommParamsB(1, words), Success);
    // The configured baud is read back as the 32-bit value in words 4 and 5 of the communication
    // block.
    EXPECT_EQ(driver::u32FromWords(words + 4), 115200u);
}

TEST_F(ProgramMaster, ADriverWithoutBlockBAnswersException2) {
    sim::SimOptions options;
    options.noBlockB = true;
    start(options);
    std::uint16_t words[4] = {};
    // The result is the Modbus exception code itself, here 2, and afterwards system block A still
    // reads, so the failed group does not disturb the others.
    EXPECT_EQ(m_master.readSystemParamsB(1, words), 2);
    std::uint16_t system[driver::kMaxGroupWords] = {};
    EXPECT_EQ(m_master.readSystemParamsA(1, system), Success);
}

TEST_F(ProgramMaster, ASilentDriverTimesOut) {
    start();
    m_sim->setSilent(true);
    // A short timeout keeps the test from waiting long for the answer that never comes.
    m_master.setTimeout(200);
    std::uint16_t words[driver::kMaxGroupWords] = {};
    EXPECT_EQ(m_master.readRealtimeStatus(1, words), ResponseTimeout);
}

}  // namespace
