/*
 * Tests CCommPort and platform::SerialDevice against a pseudo-terminal pair. Port number 9 is
 * mapped to the pair's slave path before each test and the mappings are cleared after it, so
 * opening a port by number reaches the slave. The checks cover the applied termios settings, the
 * accepted port numbers, repeated and competing opens, rejected settings, the watcher thread
 * reporting received bytes, and how reads and the watcher behave once the master side hangs up.
 */
#include "serial/comm_port.h"

#include "support/cpu_time.h"
#include "platform/port_names.h"
#include "support/pty_pair.h"

#include <gtest/gtest.h>

#include <atomic>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using testsupport::PtyPair;

constexpr unsigned kPort = 9;

class CommPortTest : public ::testing::Test {
protected:
    void SetUp() override { platform::mapPort(kPort, pty.slavePath()); }
    void TearDown() override { platform::clearPortMappings(); }
    PtyPair pty;
};

TEST_F(CommPortTest, OpensAppliesSettingsAndCloses) {
    CCommPort port;
    // Settings are speed, parity letter, data bits and stop bits: odd parity and two stop bits
    // here, hence the CSTOPB check.
    ASSERT_TRUE(port.open(kPort, "19200,o,8,2"));
    EXPECT_TRUE(port.isOpen());
    EXPECT_TRUE(port.watcherRunning());
    EXPECT_EQ(port.portName(), pty.slavePath());
    termios tio{};
    ASSERT_EQ(::tcgetattr(port.device().fd(), &tio), 0);
    EXPECT_EQ(::cfgetospeed(&tio), B19200);
    // A pseudo-terminal keeps no parity (its driver drops PARENB); speed and stop bits it keeps.
    EXPECT_TRUE(tio.c_cflag & CSTOPB);
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    // Raw mode: no line editing and no echo.
    EXPECT_FALSE(tio.c_lflag & (ICANON | ECHO));
    port.close();
    EXPECT_FALSE(port.isOpen());
    EXPECT_FALSE(port.watcherRunning());
    port.close();  // a second close is harmless
}

TEST_F(CommPortTest, PortNumbersOutsideTheRangeFail) {
    CCommPort port;
    // Ports 0 and 1025 fail, while 1024 succeeds once it is mapped.
    EXPECT_FALSE(port.open(0, "9600,e,8,1"));
    EXPECT_FALSE(port.open(1025, "9600,e,8,1"));
    platform::mapPort(1024, pty.slavePath());
    EXPECT_TRUE(port.open(1024, "9600,e,8,1"));
}

TEST_F(CommPortTest, OpenOnAnOpenPortFailsAndLeavesItOpen) {
    CCommPort port;
    ASSERT_TRUE(port.open(kPort, "9600,e,8,1"));
    const int fd = port.device().fd();
    EXPECT_FALSE(port.open(kPort, "9600,e,8,1"));
    EXPECT_TRUE(port.isOpen());
    // The same descriptor shows the failed second open did not reopen the device.
    EXPECT_EQ(port.device().fd(), fd);
}

TEST_F(CommPortTest, RejectedSettingsCloseThePortAgain) {
    CCommPort port;
    // 'q' is not a parity letter, so the settings are refused and the port ends closed with no
    // watcher running, yet a later open with valid settings works.
    EXPECT_FALSE(port.open(kPort, "9600,q,8,1"));
    EXPECT_FALSE(port.isOpen());
    EXPECT_FALSE(port.watcherRunning());
    EXPECT_TRUE(port.open(kPort, "9600,e,8,1"));
}

TEST_F(CommPortTest, SecondProgramCannotOpenTheSamePort) {
    CCommPort first, second;
    ASSERT_TRUE(first.open(kPort, "9600,e,8,1"));
    // While one CCommPort holds the device, another fails to open it; after the first closes, the
    // second succeeds.
    EXPECT_FALSE(second.open(kPort, "9600,e,8,1"));
    first.close();
    EXPECT_TRUE(second.open(kPort, "9600,e,8,1"));
}

TEST_F(CommPortTest, MissingDeviceFails) {
    platform::mapPort(kPort, "/dev/does-not-exist");
    CCommPort port;
    EXPECT_FALSE(port.open(kPort, "9600,e,8,1"));
    EXPECT_FALSE(port.isOpen());
}

TEST_F(CommPortTest, WatcherReportsReceivedCharactersToAnInstalledSink) {
    CCommPort port;
    std::atomic<int> receives{0};
    // The sink is installed before open so the watcher can report the first byte; the third
    // argument is not used here.
    port.setNotificationSink([&](CommNotification what, unsigned number, std::uint32_t) {
        if (what == CommNotification::Receive && number == kPort) ++receives;
    });
    ASSERT_TRUE(port.open(kPort, "9600,e,8,1"));
    const std::uint8_t byte = 0x55;
    ASSERT_EQ(::write(pty.masterFd(), &byte, 1), 1);
    // Waits up to 200 × 5 ms = 1 s for the watcher thread to notice the byte.
    for (int i = 0; i < 200 && receives == 0; ++i) std::this_thread::sleep_for(5ms);
    EXPECT_GE(receives.load(), 1);
}

TEST_F(CommPortTest, EmptyQueueReadsAsNoDataAndAHangUpAsAHangUp) {
    // In raw mode a read of an empty queue returns 0, as a read after a hang-up does: the read
    // cannot tell them apart (a thread that lost the race for the bytes sees the first), poll can.
    platform::SerialDevice device;
    ASSERT_TRUE(device.open(pty.slavePath()));
    ASSERT_TRUE(device.applySettings(*platform::parseSerialSettings("9600,n,8,1")));
    std::uint8_t buffer[8];
    const platform::ReadResult empty = device.readAvailable(buffer, sizeof buffer);
    EXPECT_EQ(empty.count, 0u);
    EXPECT_FALSE(empty.hangup);
    // An empty queue with the master still open times out instead of reporting a hang-up.
    EXPECT_EQ(device.waitReadable(0), platform::WaitResult::Timeout);
    pty.closeMaster();
    EXPECT_EQ(device.waitReadable(1000), platform::WaitResult::Hangup);
}

TEST_F(CommPortTest, SpeedsWithoutAConstantAreSet) {
    CCommPort port;
    // 250000 baud has no Bxxx constant, so the port must set it as a custom speed.
    ASSERT_TRUE(port.open(kPort, "250000,n,8,1"));
    termios tio{};
    ASSERT_EQ(::tcgetattr(port.device().fd(), &tio), 0);
    constexpr tcflag_t kBother = 0010000;  // the kernel's BOTHER: the speed is in c_ospeed
    EXPECT_EQ(tio.c_cflag & CBAUD, kBother);
}

TEST_F(CommPortTest, WatcherNeitherSpinsNorHangsWhenThePeerHangsUp) {
    CCommPort port;
    ASSERT_TRUE(port.open(kPort, "9600,e,8,1"));
    pty.closeMaster();
    const auto cpuBefore = processCpuTime();
    std::this_thread::sleep_for(300ms);
    // A spinning watcher would burn the whole 300 ms.
    EXPECT_LT((processCpuTime() - cpuBefore).count(), 100);
    // close must still return after a hang-up, so the watcher thread has to end.
    port.close();
    EXPECT_FALSE(port.isOpen());
}

}  // namespace
