// The master through ser2net, Debian's serial server, in front of the simulated driver's
// pseudo-terminal: raw TCP carries the RTU frames as they are (socket://), and Telnet with
// RFC 2217 (rfc2217://) also sets the server's line, which the simulated driver checks from its
// side of the pseudo-terminal before it answers.
#include "driver/modbus_master.h"
#include "platform/port_names.h"
#include "ser2net_process.h"
#include "sim/simulated_driver.h"

#include <gtest/gtest.h>

#include <array>

namespace nettest {
namespace {

constexpr unsigned kPort = 25;
constexpr int kOddParity = 1;
constexpr int kEvenParity = 2;

class ThroughSer2net : public ::testing::Test {
protected:
    // ser2net is installed by scripts/setup: its absence is a failure, not a reason to skip.
    void start(Ser2netProcess::Mode mode, sim::SimOptions options = {}) {
        m_sim = std::make_unique<sim::SimulatedDriver>(options);
        ASSERT_TRUE(m_sim->startOnPseudoTerminal());
        m_server = std::make_unique<Ser2netProcess>(m_sim->slavePath(), mode);
        ASSERT_TRUE(m_server->ready()) << m_server->failure();
        platform::mapPort(kPort, m_server->url());
    }
    void TearDown() override {
        m_master.closePort();
        m_server.reset();
        m_sim.reset();
        platform::clearPortMappings();
    }

    std::unique_ptr<sim::SimulatedDriver> m_sim;
    std::unique_ptr<Ser2netProcess> m_server;
    CModbusMaster m_master;
};

TEST_F(ThroughSer2net, RawModeCarriesReadsWritesAndIdentification) {
    start(Ser2netProcess::Mode::Raw);
    ASSERT_TRUE(m_master.openPort(kPort, 9600, kEvenParity)) << m_master.port().lastOpenFailure();
    std::array<std::uint16_t, 32> words{};
    ASSERT_EQ(m_master.readDeviceInfo(1, words.data()), Success);
    EXPECT_EQ(words[1], 0x0103);  // the firmware version

    ASSERT_EQ(m_master.writeSingleRegister(1, 0x0060, 0xFFFF), Success);
    EXPECT_EQ(m_sim->holdingRegister(0x0060), 0xFFFF);

    std::string text;
    ASSERT_EQ(m_master.readIdentificationText(1, text), Success);
    EXPECT_NE(text.find("QOVA-TK3"), std::string::npos) << text;
}

// The driver answers only a line at its own 19200 baud and odd parity, as it reads them on its
// side of the pseudo-terminal: the settings reached ser2net's serial device.
TEST_F(ThroughSer2net, Rfc2217SetsTheServersLine) {
    sim::SimOptions options;
    options.line = {19200, platform::Parity::Odd, 8, platform::StopBits::One};
    options.matchLine = true;
    start(Ser2netProcess::Mode::Rfc2217, options);

    // ser2net's own line is 9600n81 until told otherwise: the driver hears noise.
    ASSERT_TRUE(m_master.openPort(kPort, 9600, kEvenParity)) << m_master.port().lastOpenFailure();
    m_master.setTimeout(300);
    std::array<std::uint16_t, 32> words{};
    EXPECT_EQ(m_master.readDeviceInfo(1, words.data()), ResponseTimeout);
    m_master.closePort();

    ASSERT_TRUE(m_master.openPort(kPort, 19200, kOddParity)) << m_master.port().lastOpenFailure();
    m_master.setTimeout(CModbusMaster::kResponseTimeoutMs);
    ASSERT_EQ(m_master.readDeviceInfo(1, words.data()), Success);
    EXPECT_EQ(words[1], 0x0103);
}

// 0xFFFF in a request and in its echo: Telnet doubles every 0xFF both ways.
TEST_F(ThroughSer2net, Rfc2217CarriesFramesFullOfFF) {
    start(Ser2netProcess::Mode::Rfc2217);
    ASSERT_TRUE(m_master.openPort(kPort, 9600, kEvenParity)) << m_master.port().lastOpenFailure();
    const std::uint16_t words[2] = {0xFFFF, 0xFFFF};
    ASSERT_EQ(m_master.writeMultipleRegisters(1, 0x0060, words, 2), Success);
    EXPECT_EQ(m_sim->holdingRegister(0x0060), 0xFFFF);
    EXPECT_EQ(m_sim->holdingRegister(0x0061), 0xFFFF);
    std::array<std::uint8_t, 4> bytes{};
    unsigned capacity = bytes.size();
    ASSERT_EQ(m_master.readHoldingRegisters(1, 0x0060, 2, bytes.data(), &capacity), Success);
    EXPECT_EQ(bytes, (std::array<std::uint8_t, 4>{0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST_F(ThroughSer2net, Rfc2217ToARawPortFailsWithTheReason) {
    start(Ser2netProcess::Mode::Raw);
    const std::string raw = m_server->url();
    platform::mapPort(kPort, "rfc2217" + raw.substr(raw.find("://")));
    m_master.setConnectTimeout(300);
    EXPECT_FALSE(m_master.openPort(kPort, 9600, kEvenParity));
    EXPECT_EQ(m_master.port().lastOpenFailure(), "no RFC 2217 answer within 300 ms (is it a Telnet COM port server?)");
}

// The server going away is a line that hung up, as a pulled adapter is.
TEST_F(ThroughSer2net, TheServerEndingIsAHangUp) {
    start(Ser2netProcess::Mode::Raw);
    ASSERT_TRUE(m_master.openPort(kPort, 9600, kEvenParity)) << m_master.port().lastOpenFailure();
    std::array<std::uint16_t, 32> words{};
    ASSERT_EQ(m_master.readDeviceInfo(1, words.data()), Success);
    m_server->stop();
    EXPECT_EQ(m_master.readDeviceInfo(1, words.data()), ResponseTimeout);
    EXPECT_EQ(m_master.port().device().waitReadable(0), platform::WaitResult::Hangup);
}

}  // namespace
}  // namespace nettest
