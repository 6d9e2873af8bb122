// The simulated driver on a pseudo-terminal, driven through the path a master opens: frame ends
// on the line, reopening, the fault switches, pacing and stopping.
#include "sim/simulated_driver.h"
#include "driver/register_map.h"
#include "line_client.h"
#include "platform/line_settings.h"
#include "sim/frame_reader.h"
#include "sim/register_image.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <thread>

namespace simtest {
namespace {

using Clock = std::chrono::steady_clock;

// Reads 14 (0x0E) holding registers from address 0 of node 1. The answer is 5 + 2 × 14 = 33 bytes:
// address, function, count, 28 data bytes and 2 of CRC.
const Bytes kReadDeviceInfo = requestFrame(1, {0x03, 0x00, 0x00, 0x00, 0x0E});

class SimOnPty : public ::testing::Test {
protected:
    // Each test starts its own driver with the given options and opens a master on the driver's
    // slave path.
    void start(sim::SimOptions options = {}) {
        m_sim = std::make_unique<sim::SimulatedDriver>(options);
        ASSERT_TRUE(m_sim->startOnPseudoTerminal());
        ASSERT_TRUE(m_sim->running());
        m_client = std::make_unique<LineClient>(m_sim->slavePath());
        ASSERT_TRUE(m_client->isOpen());
    }
    // Nothing comes back within a time a real answer would have taken many times over.
    bool noAnswerTo(const Bytes& request) {
        m_client->send(request);
        return m_client->receive(300ms).empty();
    }
    // A character is 10 bits here (start, 8 data, stop), so at 1200 bit/s it lasts about 8.3 ms.
    // This makes the end-of-frame silence long enough to step inside or across with sleeps.
    static sim::SimOptions at1200Baud() {
        sim::SimOptions options;
        options.line = {1200, platform::Parity::None, 8, platform::StopBits::One};  // 3.5 characters = 29 ms
        return options;
    }

    std::unique_ptr<sim::SimulatedDriver> m_sim;
    std::unique_ptr<LineClient> m_client;
};

// Byte 28 is the byte count; the word at byte 5 is register 1, because register 0 starts at byte
// 3. The test checks it against the driver's own register.
TEST_F(SimOnPty, AnswersAReadOfTheDeviceInformation) {
    start();
    const Bytes answer = m_client->transact(kReadDeviceInfo);
    ASSERT_EQ(answer.size(), 5u + 2 * 14);
    EXPECT_TRUE(hasGoodCrc(answer));
    EXPECT_EQ((Bytes{answer.begin(), answer.begin() + 3}), (Bytes{0x01, 0x03, 28}));
    EXPECT_EQ(wordAt(answer, 5), 0x0103);
    EXPECT_EQ(wordAt(answer, 5), m_sim->holdingRegister(0x0001));
}

// A 5 ms gap is well below the 29 ms silence, so both pieces form one frame, and exactly that
// frame is recorded.
TEST_F(SimOnPty, JoinsARequestSentInPiecesWithinTheSilence) {
    start(at1200Baud());
    m_client->send(Bytes(kReadDeviceInfo.begin(), kReadDeviceInfo.begin() + 3));
    std::this_thread::sleep_for(5ms);
    m_client->send(Bytes(kReadDeviceInfo.begin() + 3, kReadDeviceInfo.end()));
    const Bytes answer = m_client->receive();
    EXPECT_EQ(answer.size(), 33u);
    EXPECT_EQ(m_sim->receivedFrames(), std::vector<Bytes>{kReadDeviceInfo});
}

// A 100 ms gap exceeds the silence, so the request is cut into two frames with bad CRCs. Neither
// frame is answered, and both are recorded.
TEST_F(SimOnPty, ASilenceInsideARequestSplitsItIntoTwoBadFrames) {
    start(at1200Baud());
    m_client->send(Bytes(kReadDeviceInfo.begin(), kReadDeviceInfo.begin() + 3));
    std::this_thread::sleep_for(100ms);
    m_client->send(Bytes(kReadDeviceInfo.begin() + 3, kReadDeviceInfo.end()));
    EXPECT_TRUE(m_client->receive(300ms).empty());
    const std::vector<Bytes> expected{{kReadDeviceInfo.begin(), kReadDeviceInfo.begin() + 3},
                                      {kReadDeviceInfo.begin() + 3, kReadDeviceInfo.end()}};
    EXPECT_EQ(m_sim->receivedFrames(), expected);
}

// Function 0x11 has no length the reader can tell from its bytes, so only the silence ends the
// frame. The answer is exception 0x91 (0x11 | 0x80) with code 01.
TEST_F(SimOnPty, EndsAFrameOfUnknownLengthBySilenceAndRefusesTheFunction) {
    start();
    const Bytes answer = m_client->transact(requestFrame(1, {0x11}));
    EXPECT_EQ(answer, requestFrame(1, {0x91, 0x01}));
}

// Two frames with no gap must be split by the length each function implies. The write-single
// answer echoes its 8-byte request, so it is compared with the request itself.
TEST_F(SimOnPty, AnswersTwoRequestsSentBackToBack) {
    start();
    Bytes both = kReadDeviceInfo;
    const Bytes write = requestFrame(1, {0x06, 0x00, 0x86, 0x01, 0x23});
    both.insert(both.end(), write.begin(), write.end());
    m_client->send(both);
    const Bytes answers = m_client->receive();
    ASSERT_EQ(answers.size(), 33u + 8u);
    EXPECT_EQ(Bytes(answers.begin() + 33, answers.end()), write);
}

// Three close-and-reopen rounds; the 20 ms pause gives the driver time to see the close before
// running() is checked.
TEST_F(SimOnPty, StillAnswersAfterTheMasterClosesAndReopens) {
    start();
    ASSERT_FALSE(m_client->transact(kReadDeviceInfo).empty());
    for (int round = 0; round < 3; ++round) {
        m_client->close();
        std::this_thread::sleep_for(20ms);
        EXPECT_TRUE(m_sim->running());
        m_client = std::make_unique<LineClient>(m_sim->slavePath());
        ASSERT_TRUE(m_client->isOpen());
        EXPECT_EQ(m_client->transact(kReadDeviceInfo).size(), 33u);
    }
}

// A master that takes the port exclusively (TIOCEXCL) as an unprivileged user must be able to
// open it again after closing it, though the terminal itself stays open in the driver.
TEST_F(SimOnPty, AnUnprivilegedMasterThatTookThePortExclusivelyCanReopenIt) {
    // As root, the slave is opened up for everyone and the child changes to the unprivileged user,
    // since root can open a port that is held exclusively anyway.
    start();
    m_client->close();
    const std::string path = m_sim->slavePath();
    const passwd* nobody = getpwnam("nobody");
    if (geteuid() == 0) {
        if (!nobody) GTEST_SKIP() << "no unprivileged user to test with";
        ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    }
    // Only async-signal-safe calls in the child: the test process has threads.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0 && setuid(nobody->pw_uid) != 0) _exit(10);
        int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
        if (fd < 0) _exit(11);
        if (ioctl(fd, TIOCEXCL) != 0) _exit(12);
        close(fd);
        // 100 attempts 10 ms apart give the driver about a second to make the port openable again.
        for (int attempt = 0; attempt < 100; ++attempt) {
            fd = open(path.c_str(), O_RDWR | O_NOCTTY);
            if (fd >= 0) _exit(0);
            const timespec pause{0, 10'000'000};
            nanosleep(&pause, nullptr);
        }
        _exit(13);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // The child's exit code tells which step failed; WIFEXITED is asserted first so that a child
    // killed by a signal fails clearly.
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10 setuid, 11 first open, 12 TIOCEXCL, 13 reopen refused";
}

// A silent driver still records the write of 7 to 0x0086, but does not apply it or answer it. Once
// silence is switched off, it answers again.
TEST_F(SimOnPty, ASilentDriverNeitherAnswersNorActs) {
    start();
    m_sim->setSilent(true);
    EXPECT_TRUE(noAnswerTo(requestFrame(1, {0x06, 0x00, 0x86, 0x00, 0x07})));
    EXPECT_EQ(m_sim->receivedFrames().size(), 1u);
    EXPECT_NE(m_sim->holdingRegister(0x0086), 7);
    m_sim->setSilent(false);
    EXPECT_EQ(m_client->transact(kReadDeviceInfo).size(), 33u);
}

// Silence set in the options holds from the first frame onward.
TEST_F(SimOnPty, ASilentStartStaysSilent) {
    sim::SimOptions options;
    options.silent = true;
    start(options);
    EXPECT_TRUE(noAnswerTo(kReadDeviceInfo));
}

// The answer arrives no sooner than 150 ms after the request and is still whole.
TEST_F(SimOnPty, ADelayedAnswerComesNoSoonerThanTheDelay) {
    start();
    m_sim->setDelayMs(150);
    const auto sent = Clock::now();
    m_client->send(kReadDeviceInfo);
    const Bytes answer = m_client->receive(2000ms);
    EXPECT_GE(Clock::now() - sent, 150ms);
    EXPECT_EQ(answer.size(), 33u);
}

// With badCrcEvery 2, counting starts at the first answer, so answers 2 and 4 carry a wrong CRC
// and 1 and 3 are good.
TEST_F(SimOnPty, EverySecondAnswerCarriesAWrongCrc) {
    sim::SimOptions options;
    options.badCrcEvery = 2;
    start(options);
    std::vector<bool> good;
    for (int i = 0; i < 4; ++i) {
        const Bytes answer = m_client->transact(kReadDeviceInfo);
        ASSERT_EQ(answer.size(), 33u);
        good.push_back(hasGoodCrc(answer));
    }
    EXPECT_EQ(good, (std::vector<bool>{true, false, true, false}));
}

// At 8.3 ms a character, 32 character times come to about 267 ms, far more than an unpaced answer
// takes.
TEST_F(SimOnPty, PacingSpreadsTheAnswerOverItsCharacterTimes) {
    sim::SimOptions options = at1200Baud();
    options.pace = true;
    start(options);
    const auto sent = Clock::now();
    m_client->send(kReadDeviceInfo);
    const Bytes answer = m_client->receive(2000ms, 100ms);
    const auto took = Clock::now() - sent;
    ASSERT_EQ(answer.size(), 33u);
    EXPECT_TRUE(hasGoodCrc(answer));
    // 33 characters of 10 bits at 1200 bit/s: the last one cannot leave before 32 character times.
    EXPECT_GE(took, sim::characterTime(options.line) * 32);
}

// A 60 s delay is pending when stop is called. stop must return at once, clear the slave path and
// leave the master without an answer.
TEST_F(SimOnPty, StopEndsADelayedAnswerAtOnce) {
    start();
    m_sim->setDelayMs(60'000);
    m_client->send(kReadDeviceInfo);
    std::this_thread::sleep_for(50ms);
    m_sim->stop();  // a hang here fails the test by its time-out
    EXPECT_FALSE(m_sim->running());
    EXPECT_EQ(m_sim->slavePath(), "");
    EXPECT_TRUE(m_client->receive(100ms).empty());
}

// A stopped driver can start on a new pseudo-terminal, but a start while it is already serving
// returns false.
TEST_F(SimOnPty, CanStartAgainAfterStopping) {
    start();
    m_sim->stop();
    ASSERT_TRUE(m_sim->startOnPseudoTerminal());
    LineClient again(m_sim->slavePath());
    EXPECT_EQ(again.transact(kReadDeviceInfo).size(), 33u);
    EXPECT_FALSE(m_sim->startOnPseudoTerminal()) << "already serving";
}

// The frame to node 9 gets no answer but is recorded. Frames are kept in arrival order until the
// test clears them.
TEST_F(SimOnPty, RecordsEveryFrameUntilCleared) {
    start();
    const Bytes other = requestFrame(9, {0x03, 0x00, 0x00, 0x00, 0x01});
    EXPECT_TRUE(noAnswerTo(other));
    EXPECT_FALSE(m_client->transact(kReadDeviceInfo).empty());
    EXPECT_EQ(m_sim->receivedFrames(), (std::vector<Bytes>{other, kReadDeviceInfo}));
    m_sim->clearReceivedFrames();
    EXPECT_TRUE(m_sim->receivedFrames().empty());
}

// Sets register 0x0080 to 3 and register 0x0040 to 600 (0x0258), waits, then reads 30 registers
// from 0x0010. The offset computation assumes the status block starts at 0x0010. The speed is two
// words, high first, read as signed and expected between 0 and the 600 requested; the block's
// first word is also read as signed.
TEST_F(SimOnPty, TheStatusBlockMovesWhileTheMotorRuns) {
    start();
    const std::uint16_t speedHigh = sim::fieldRegister(driver::kRealtimeStatus, "motor-speed");
    ASSERT_FALSE(m_client->transact(requestFrame(1, {0x06, 0x00, 0x80, 0x00, 0x03})).empty());  // RPM mode
    ASSERT_FALSE(m_client->transact(requestFrame(1, {0x06, 0x00, 0x40, 0x02, 0x58})).empty());  // 600 RPM
    std::this_thread::sleep_for(200ms);
    const Bytes status = m_client->transact(requestFrame(1, {0x03, 0x00, 0x10, 0x00, 0x1E}));
    ASSERT_EQ(status.size(), 5u + 60);
    const unsigned at = 3 + 2 * (speedHigh - driver::kRealtimeStatus.start);
    const auto speed = static_cast<std::int32_t>(std::uint32_t{wordAt(status, at)} << 16 | wordAt(status, at + 2));
    EXPECT_GT(speed, 0);
    EXPECT_LE(speed, 600);
    EXPECT_GT(static_cast<std::int16_t>(wordAt(status, 3)), 0) << "output PWM";
}

// The register number goes into the request as its low byte with a high byte of 0, so the field
// must lie below 0x0100.
TEST_F(SimOnPty, ARegisterSetByTheTestIsWhatTheMasterReads) {
    start();
    const std::uint16_t error = sim::fieldRegister(driver::kRealtimeStatus, "error-state");
    m_sim->setHoldingRegister(error, 2);
    const Bytes answer =
        m_client->transact(requestFrame(1, {0x03, 0x00, static_cast<std::uint8_t>(error), 0x00, 0x01}));
    ASSERT_EQ(answer.size(), 7u);
    EXPECT_EQ(wordAt(answer, 3), 2);
}

// The pseudo-terminal carries the line's speed as its label for a master that asks; a speed that
// has no Bnnn constant reads as 9600.
struct SpeedLabel {
    unsigned baud;
    speed_t label;
};

class PseudoTerminalSpeed : public ::testing::TestWithParam<SpeedLabel> {};

// The slave is opened nonblocking and closed before the assertion, so a failed tcgetattr does not
// leave the descriptor open. Input and output speeds must both carry the label.
TEST_P(PseudoTerminalSpeed, IsTheLineSpeedWhereTermiosNamesIt) {
    sim::SimOptions options;
    options.line.baud = GetParam().baud;
    sim::SimulatedDriver driver(options);
    ASSERT_TRUE(driver.startOnPseudoTerminal());
    const int fd = ::open(driver.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    termios settings{};
    const bool read = ::tcgetattr(fd, &settings) == 0;
    ::close(fd);
    ASSERT_TRUE(read);
    EXPECT_EQ(cfgetispeed(&settings), GetParam().label);
    EXPECT_EQ(cfgetospeed(&settings), GetParam().label);
}

INSTANTIATE_TEST_SUITE_P(Table, PseudoTerminalSpeed,
                         ::testing::Values(SpeedLabel{1200, B1200}, SpeedLabel{19200, B19200},
                                           SpeedLabel{115200, B115200}, SpeedLabel{460800, B460800},
                                           SpeedLabel{921600, B921600}, SpeedLabel{250000, B9600}),
                         [](const auto& info) { return "Baud" + std::to_string(info.param.baud); });

// With matchLine the driver takes only a master at its own speed, parity and stop bits, as a
// real line garbles the others; without it a pseudo-terminal carries any.
struct LineMatchCase {
    // One case: the settings the master puts on its end, whether the driver must match its own
    // line, and whether an answer is expected.
    const char* what;
    platform::SerialSettings master;
    bool matchLine;
    bool answered;
};

// Gives gtest the case's description when it prints a parameter in a failure message.
void PrintTo(const LineMatchCase& c, std::ostream* os) { *os << c.what; }

// Combines the fixture with a parameter, so each case can use start() and the fixture's client.
class LineMatch : public SimOnPty, public ::testing::WithParamInterface<LineMatchCase> {};

TEST_P(LineMatch, AnswersOnlyAMasterAtItsSettings) {
    sim::SimOptions options;
    options.line = {19200, platform::Parity::Odd, 8, platform::StopBits::One};
    options.matchLine = GetParam().matchLine;
    start(options);
    // The master's settings are applied to the client's descriptor after the driver has started
    // and before the request is sent.
    ASSERT_TRUE(platform::detail::applyLineSettings(m_client->fd(), GetParam().master));
    if (GetParam().answered)
        EXPECT_EQ(m_client->transact(kReadDeviceInfo).size(), 5u + 2 * 14);
    else
        EXPECT_TRUE(noAnswerTo(kReadDeviceInfo));
    EXPECT_EQ(m_sim->receivedFrames().size(), 1u);  // received either way
}

// Without matchLine, a master at a different speed, parity and stop bits is answered. 14400 has no
// Bnnn constant, so it cannot match 19200.
INSTANTIATE_TEST_SUITE_P(Table, LineMatch, ::testing::Values(
    LineMatchCase{"same settings", {19200, platform::Parity::Odd, 8, platform::StopBits::One}, true, true},
    LineMatchCase{"other speed", {9600, platform::Parity::Odd, 8, platform::StopBits::One}, true, false},
    LineMatchCase{"other parity", {19200, platform::Parity::Even, 8, platform::StopBits::One}, true, false},
    LineMatchCase{"other stop bits", {19200, platform::Parity::Odd, 8, platform::StopBits::Two}, true, false},
    LineMatchCase{"speed without a Bnnn constant", {14400, platform::Parity::Odd, 8, platform::StopBits::One},
                  true, false},
    LineMatchCase{"other speed, not matching", {9600, platform::Parity::None, 8, platform::StopBits::Two}, false,
                  true},
    // A pseudo-terminal drops the parity-enable bit: no parity is odd's only look-alike it can tell.
    LineMatchCase{"no parity", {19200, platform::Parity::None, 8, platform::StopBits::One}, true, false}));

// A device that cannot be opened makes startOnDevice return false, and the driver stays stopped.
TEST(SimulatedDriver, RefusesADeviceThatCannotBeOpened) {
    sim::SimulatedDriver driver;
    EXPECT_FALSE(driver.startOnDevice("/nonexistent/ttyQOVA"));
    EXPECT_FALSE(driver.running());
}

// The identity object reports four entries, 0x2000 has no value, and a new driver has stored
// nothing.
TEST(SimulatedDriver, ObjectValuesAndStoresAreVisibleToTests) {
    sim::SimulatedDriver driver;
    EXPECT_EQ(driver.objectValue(0x1018, 0), 4u);
    EXPECT_FALSE(driver.objectValue(0x2000, 0));
    EXPECT_EQ(driver.storeCount(), 0u);
}

}  // namespace
}  // namespace simtest
