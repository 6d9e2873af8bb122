// RS-485 mode and the low-latency flag: what is asked of the kernel (through stand-in ioctls,
// since no machine here has such a UART), what is given back at close, and what a device that
// has neither (a pseudo-terminal) does: RS-485 fails with its reason, low latency is skipped.
#include "platform/port_names.h"
#include "platform/serial_device.h"
#include "platform/serial_tuning.h"
#include "serial/comm_port.h"
#include "support/pty_pair.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <linux/serial.h>
#include <linux/tty_flags.h>

namespace {

// The kernel side of one port, as the stand-in ioctls see it.
struct FakePort {
    bool hasRs485 = true;
    bool dropsRs485 = false;  // a driver that takes the request but cannot drive RTS so
    bool hasSerialInfo = true;
    serial_rs485 rs485{};
    serial_struct info{};
    int rs485Sets = 0;
    int serialSets = 0;
};

FakePort g_port;

int fakeGetRs485(int, serial_rs485* config) {
    if (!g_port.hasRs485) return errno = ENOTTY, -1;
    *config = g_port.rs485;
    return 0;
}

int fakeSetRs485(int, serial_rs485* config) {
    if (!g_port.hasRs485) return errno = ENOTTY, -1;
    ++g_port.rs485Sets;
    if (g_port.dropsRs485) config->flags &= ~static_cast<unsigned>(SER_RS485_ENABLED);
    g_port.rs485 = *config;
    return 0;
}

int fakeGetSerial(int, serial_struct* info) {
    if (!g_port.hasSerialInfo) return errno = ENOTTY, -1;
    *info = g_port.info;
    return 0;
}

int fakeSetSerial(int, serial_struct* info) {
    ++g_port.serialSets;
    g_port.info = *info;
    return 0;
}

const platform::SerialIoctls kFake{fakeGetRs485, fakeSetRs485, fakeGetSerial, fakeSetSerial};

class SerialTuning : public ::testing::Test {
protected:
    void SetUp() override { g_port = FakePort{}; }
};

TEST_F(SerialTuning, Rs485DrivesRtsWhileSendingWithThePortsOwnDelays) {
    g_port.rs485.flags = SER_RS485_RTS_AFTER_SEND | SER_RS485_TERMINATE_BUS;
    g_port.rs485.delay_rts_before_send = 2;
    g_port.rs485.delay_rts_after_send = 3;
    const auto saved = platform::enableRs485(5, kFake);
    ASSERT_TRUE(saved);
    EXPECT_EQ(g_port.rs485.flags, static_cast<unsigned>(SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND | SER_RS485_TERMINATE_BUS));
    EXPECT_EQ(g_port.rs485.delay_rts_before_send, 2u);
    EXPECT_EQ(g_port.rs485.delay_rts_after_send, 3u);

    platform::restoreRs485(5, *saved, kFake);
    EXPECT_EQ(g_port.rs485.flags, static_cast<unsigned>(SER_RS485_RTS_AFTER_SEND | SER_RS485_TERMINATE_BUS));
}

TEST_F(SerialTuning, Rs485OnAPortWithoutItFailsWithTheReason) {
    g_port.hasRs485 = false;
    errno = 0;
    EXPECT_FALSE(platform::enableRs485(5, kFake));
    EXPECT_EQ(errno, ENOTTY);
}

TEST_F(SerialTuning, Rs485ThatTheDriverDropsIsARefusalAndIsUndone) {
    g_port.dropsRs485 = true;
    errno = 0;
    EXPECT_FALSE(platform::enableRs485(5, kFake));
    EXPECT_EQ(errno, EOPNOTSUPP);
    EXPECT_EQ(g_port.rs485.flags, 0u);
}

TEST_F(SerialTuning, LowLatencyIsSetWhereOfferedAndGivenBack) {
    g_port.info.flags = ASYNC_SKIP_TEST;
    const auto previous = platform::requestLowLatency(5, kFake);
    ASSERT_TRUE(previous);
    EXPECT_EQ(g_port.info.flags, static_cast<int>(ASYNC_SKIP_TEST | ASYNC_LOW_LATENCY));
    platform::restoreSerialFlags(5, *previous, kFake);
    EXPECT_EQ(g_port.info.flags, static_cast<int>(ASYNC_SKIP_TEST));
}

TEST_F(SerialTuning, LowLatencyAlreadyOnOrNotOfferedIsLeftAlone) {
    g_port.info.flags = ASYNC_LOW_LATENCY;
    EXPECT_FALSE(platform::requestLowLatency(5, kFake));
    g_port.hasSerialInfo = false;
    EXPECT_FALSE(platform::requestLowLatency(5, kFake));
    EXPECT_EQ(g_port.serialSets, 0);
}

// The device asks for both on open (low latency) and on request (RS-485), and gives back what it
// changed when it closes.
TEST_F(SerialTuning, TheDeviceGivesBackWhatItChangedWhenItCloses) {
    testsupport::PtyPair pty;
    platform::SerialDevice device;
    device.setSerialIoctls(kFake);
    ASSERT_TRUE(device.open(pty.slavePath()));
    EXPECT_TRUE(device.lowLatencyRequested());
    EXPECT_TRUE(g_port.info.flags & ASYNC_LOW_LATENCY);
    ASSERT_TRUE(device.enableRs485());
    EXPECT_TRUE(g_port.rs485.flags & SER_RS485_ENABLED);
    device.close();
    EXPECT_FALSE(g_port.info.flags & ASYNC_LOW_LATENCY);
    EXPECT_FALSE(g_port.rs485.flags & SER_RS485_ENABLED);
}

TEST(SerialTuningOnAPseudoTerminal, LowLatencyIsSkippedQuietlyAndRs485FailsWithItsReason) {
    testsupport::PtyPair pty;
    platform::SerialDevice device;
    ASSERT_TRUE(device.open(pty.slavePath()));
    EXPECT_FALSE(device.lowLatencyRequested());
    EXPECT_EQ(device.lastErrorText(), "");
    EXPECT_FALSE(device.enableRs485());
    EXPECT_EQ(device.lastErrorText(), "no RS-485 mode on this device (Inappropriate ioctl for device)");
    EXPECT_TRUE(device.isOpen());
}

class Rs485Port : public ::testing::Test {
protected:
    static constexpr unsigned kPort = 11;
    void TearDown() override { platform::clearPortMappings(); }
    testsupport::PtyPair pty;
};

TEST_F(Rs485Port, APortAskedForRs485OnAPseudoTerminalStaysClosedAndSaysWhy) {
    platform::mapPort(kPort, pty.slavePath());
    CCommPort port;
    port.setRs485(true);
    EXPECT_FALSE(port.open(kPort, "9600,e,8,1"));
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(port.lastOpenError(), ENOTTY);
    EXPECT_EQ(port.lastOpenFailure(), "no RS-485 mode on this device (Inappropriate ioctl for device)");
    // Without it the same device opens: the failure was RS-485 mode's alone.
    port.setRs485(false);
    EXPECT_TRUE(port.open(kPort, "9600,e,8,1"));
    EXPECT_EQ(port.lastOpenFailure(), "");
}

TEST_F(Rs485Port, ANetworkLineRefusesRs485BeforeItConnects) {
    platform::mapPort(kPort, "socket://127.0.0.1:1");
    CCommPort port;
    port.setRs485(true);
    EXPECT_FALSE(port.open(kPort, "9600,e,8,1"));
    // Port 1 on the loopback refuses connections: the refusal of RS-485 mode came first.
    EXPECT_EQ(port.lastOpenFailure(), "RS-485 mode is for a local serial device; a serial server sets up its own line");
}

}  // namespace
