// mbpoll, a Modbus master written by others, against the simulated driver on its pseudo-terminal.
#include "driver/register_map.h"
#include "sim/register_image.h"
#include "sim/simulated_driver.h"
#include "support/child_process.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>

namespace simtest {
namespace {

using testsupport::ProgramResult;
using testsupport::runProgram;

// Each test gets a simulator on its own pseudo-terminal and runs the external mbpoll program
// against the slave path, then checks the printed output or the simulator's registers.
class Mbpoll : public ::testing::Test {
protected:
    void SetUp() override {
        // QOVA_MBPOLL holds the program path; when it is empty the whole test is skipped rather
        // than failed.
        if (std::string(QOVA_MBPOLL).empty()) GTEST_SKIP() << "mbpoll is not installed";
        ASSERT_TRUE(m_sim.startOnPseudoTerminal());
    }

    // mbpoll in RTU mode at the simulator's 9600,e,8,1, PDU addressing, one poll; `values` are
    // written instead of read.
    ProgramResult run(const std::vector<std::string>& options, const std::vector<std::string>& values = {},
                      const std::string& address = "1") {
        // -o 0.5 keeps mbpoll's wait for an answer to half a second, which the no-answer test
        // relies on to finish quickly.
        std::vector<std::string> argv{QOVA_MBPOLL, "-m",   "rtu", "-a", address, "-b", "9600",
                                      "-P",        "even", "-0",  "-1", "-o",    "0.5"};
        argv.insert(argv.end(), options.begin(), options.end());
        // The device path follows the options and any write values come after it, because mbpoll
        // treats trailing values as data to write.
        argv.push_back(m_sim.slavePath());
        argv.insert(argv.end(), values.begin(), values.end());
        return runProgram(argv);
    }

    // The "[reference]: value" lines of a read.
    static std::map<unsigned, long> values(const std::string& out) {
        std::map<unsigned, long> result;
        // Matches lines such as "[16]: 240". The value may be negative, as for signed 32-bit
        // reads. A repeated reference keeps the last value.
        static const std::regex line(R"(\[(\d+)\]:\s+(-?\d+))");
        for (std::sregex_iterator it(out.begin(), out.end(), line), end; it != end; ++it)
            result[std::stoul((*it)[1])] = std::stol((*it)[2]);
        return result;
    }

    sim::SimulatedDriver m_sim;
};

TEST_F(Mbpoll, ReadsTheDeviceInformation) {
    // Type 4 selects holding registers; 14 of them from reference 0 are compared one by one with
    // the simulator's own image.
    const ProgramResult result = run({"-r", "0", "-c", "14", "-t", "4"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto read = values(result.out);
    ASSERT_EQ(read.size(), 14u) << result.out;
    for (const auto& [reference, value] : read)
        EXPECT_EQ(value, m_sim.holdingRegister(static_cast<std::uint16_t>(reference)));
    EXPECT_EQ(read.at(1), 0x0103);
}

TEST_F(Mbpoll, ReadsTheStatusBlock) {
    const std::uint16_t supply = sim::fieldRegister(driver::kRealtimeStatus, "supply-voltage");
    const ProgramResult result = run({"-r", "16", "-c", "30", "-t", "4"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto read = values(result.out);
    ASSERT_EQ(read.size(), 30u) << result.out;
    // The register of the supply-voltage field is looked up by name, so the check follows the
    // register map rather than a fixed offset.
    EXPECT_EQ(read.at(supply), 240);
}

TEST_F(Mbpoll, ReadsAThirtyTwoBitValueHighHalfFirst) {
    const std::uint16_t speed = sim::fieldRegister(driver::kRealtimeStatus, "motor-speed");
    m_sim.setHoldingRegister(speed, 0xFFFF);
    // 0xFFFF, 0xFA24 joined high word first is 0xFFFFFA24, which is -1500 as a 32-bit
    // two's-complement value.
    m_sim.setHoldingRegister(speed + 1, 0xFA24);  // -1500
    // 4:int with -c 1 reads one 32-bit value over two registers; -B asks for the high word first,
    // matching the order set above.
    const ProgramResult result = run({"-r", std::to_string(speed), "-c", "1", "-t", "4:int", "-B"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(values(result.out).at(speed), -1500) << result.out;
}

TEST_F(Mbpoll, WritesARegisterAndReadsItBack) {
    // A single trailing value makes mbpoll write one register at 0x86, which is then checked both
    // in the simulator and through a second mbpoll read.
    const ProgramResult written = run({"-r", "0x86", "-t", "4"}, {"456"});
    ASSERT_EQ(written.exitCode, 0) << written.err;
    EXPECT_NE(written.out.find("Written 1 references"), std::string::npos) << written.out;
    EXPECT_EQ(m_sim.holdingRegister(0x0086), 456);
    const ProgramResult read = run({"-r", "0x86", "-c", "1", "-t", "4"});
    ASSERT_EQ(read.exitCode, 0) << read.err;
    EXPECT_EQ(values(read.out).at(0x86), 456);
}

TEST_F(Mbpoll, WritesSeveralRegistersAtOnce) {
    // Three values go to three consecutive registers from 0x100 in one write.
    const ProgramResult written = run({"-r", "0x100", "-t", "4"}, {"90", "80", "310"});
    ASSERT_EQ(written.exitCode, 0) << written.err;
    EXPECT_EQ(m_sim.holdingRegister(0x0100), 90);
    EXPECT_EQ(m_sim.holdingRegister(0x0101), 80);
    EXPECT_EQ(m_sim.holdingRegister(0x0102), 310);
}

TEST_F(Mbpoll, AReadOutsideTheMapGetsIllegalDataAddress) {
    const ProgramResult result = run({"-r", "0x54", "-c", "1", "-t", "4"});
    EXPECT_NE(result.exitCode, 0);
    EXPECT_NE((result.out + result.err).find("Illegal data address"), std::string::npos) << result.err;
}

TEST_F(Mbpoll, AWriteToTheStatusBlockGetsIllegalDataAddress) {
    // Reference 0x10 is the start of the status block read in ReadsTheStatusBlock; writing there
    // is refused with the same exception text.
    const ProgramResult result = run({"-r", "0x10", "-t", "4"}, {"1"});
    EXPECT_NE((result.out + result.err).find("Illegal data address"), std::string::npos) << result.err;
}

TEST_F(Mbpoll, ReportSlaveIdIsAnIllegalFunction) {
    // -u asks for the slave ID, a function the simulator answers with the illegal-function
    // exception.
    const ProgramResult result = run({"-u"});
    EXPECT_NE((result.out + result.err).find("Illegal function"), std::string::npos) << result.out << result.err;
}

TEST_F(Mbpoll, AnotherSlaveAddressGetsNoAnswer) {
    const ProgramResult result = run({"-r", "0", "-c", "1", "-t", "4"}, {}, "2");
    EXPECT_NE((result.out + result.err).find("timed out"), std::string::npos) << result.out << result.err;
    ASSERT_FALSE(m_sim.receivedFrames().empty());
    // The simulator records the frame even though it stays silent, and its first byte is the slave
    // address 2 that was asked for.
    EXPECT_EQ(m_sim.receivedFrames().front().at(0), 2);
}

}  // namespace
}  // namespace simtest
