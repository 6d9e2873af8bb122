/*
 * Drives the Modbus RTU master against a peer on a pseudo-terminal pair set up by the MasterOnPty
 * fixture. The peer records each request frame and replays scripted answers, possibly in delayed
 * chunks. The tests check the exact request bytes, how answer data reaches the caller's buffer,
 * and which result each kind of answer yields. LineErrorTest feeds frame-error counts in through
 * the master's line-error source, since a pty reports none. The rest covers closing and reopening,
 * transactions from two threads, parity settings, CPU use when idle or after a hang-up, answer
 * checks and the frame observer.
 */
#include "support/cpu_time.h"
#include "support/master_fixture.h"

#include <atomic>
#include <memory>
#include <termios.h>
#include <thread>
#include <utility>

namespace {

using namespace std::chrono_literals;
using testsupport::Bytes;
using testsupport::Chunk;
using testsupport::MasterOnPty;
using testsupport::withCrc;

using ModbusRtuTest = MasterOnPty;

// Each case sends one request, then waits until the peer has seen one more frame. The peer's copy
// and master.lastRequest() must both equal the expected bytes. The last case passes slave address
// 0x1FF, and only 0xFF reaches the frame.
TEST_F(ModbusRtuTest, RequestFramesOfEachFunction) {
    answerWith(Bytes{});  // silent: only the request matters here
    // A short timeout, because every transaction here goes unanswered and only its request is
    // checked.
    master.setTimeout(20);
    // The words for function 16. The expected frame carries byte count 0x0C (6 words × 2) and each
    // word high byte first, e.g. 0x1234 goes as 0x12 0x34.
    const std::uint16_t words[6] = {0x0040, 0x1000, 0, 0, 0x1234, 0x5678};
    struct Case {
        const char* what;
        std::function<void()> call;
        Bytes expected;
    } cases[] = {
        {"03, 30 registers from 0x10", [&] { master.readHoldingRegisters(1, 0x10, 30, nullptr, nullptr); },
         withCrc({0x01, 0x03, 0x00, 0x10, 0x00, 0x1E})},
        {"06 to 0x44", [&] { master.writeSingleRegister(1, 0x44, 1); },
         withCrc({0x01, 0x06, 0x00, 0x44, 0x00, 0x01})},
        {"16 of six words", [&] { master.writeMultipleRegisters(2, 0x200, words, 6); },
         withCrc({0x02, 0x10, 0x02, 0x00, 0x00, 0x06, 0x0C, 0x00, 0x40, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00,
                  0x12, 0x34, 0x56, 0x78})},
        {"2B/0E", [&] { master.readDeviceIdentification(1, 1, 4, nullptr, nullptr); },
         withCrc({0x01, 0x2B, 0x0E, 0x01, 0x04})},
        {"only the low byte of the address", [&] { master.writeSingleRegister(0x1FF, 0x40, 0xFFFF); },
         withCrc({0xFF, 0x06, 0x00, 0x40, 0xFF, 0xFF})},
    };
    // Running total of requests the peer should have; waitForRequests(++sent) waits for that
    // total, not for one new frame.
    std::size_t sent = 0;
    for (const auto& c : cases) {
        c.call();
        ASSERT_TRUE(peer.waitForRequests(++sent, 1s)) << c.what;
        EXPECT_EQ(peer.requests().back(), c.expected) << c.what;
        EXPECT_EQ(master.lastRequest(), c.expected) << c.what;
    }
}

// Byte count 4 for two registers. The data bytes land in the buffer in wire order with no byte
// swapping, and capacity is set to the number copied.
TEST_F(ModbusRtuTest, ReadCopiesTheDataBytesAsOnTheWire) {
    const Bytes response = withCrc({0x01, 0x03, 0x04, 0x00, 0x0A, 0xFF, 0xFE});
    answerWith(response);
    std::uint8_t buffer[4] = {};
    unsigned capacity = sizeof buffer;
    ASSERT_EQ(master.readHoldingRegisters(1, 0, 2, buffer, &capacity), Success);
    EXPECT_EQ(capacity, 4u);
    EXPECT_EQ(Bytes(buffer, buffer + 4), (Bytes{0x00, 0x0A, 0xFF, 0xFE}));
    EXPECT_EQ(master.lastResponse(), response);
}

// Byte count 4 but room for 2: only 0x11 0x22 are copied, the rest of the buffer stays zero, and
// capacity reports 2.
TEST_F(ModbusRtuTest, CapacitySmallerThanTheByteCountCopiesOnlyTheCapacity) {
    answerWith(withCrc({0x01, 0x03, 0x04, 0x11, 0x22, 0x33, 0x44}));
    std::uint8_t buffer[4] = {};
    unsigned capacity = 2;
    ASSERT_EQ(master.readHoldingRegisters(1, 0, 2, buffer, &capacity), Success);
    EXPECT_EQ(capacity, 2u);
    EXPECT_EQ(Bytes(buffer, buffer + 4), (Bytes{0x11, 0x22, 0x00, 0x00}));
}

// A byte count of 2 for a two-register read is accepted, and capacity is cut to the 2 bytes that
// came.
TEST_F(ModbusRtuTest, FewerDataBytesThanAskedStillSucceed) {
    answerWith(withCrc({0x01, 0x03, 0x02, 0xAB, 0xCD}));
    std::uint8_t buffer[4] = {};
    unsigned capacity = sizeof buffer;
    EXPECT_EQ(master.readHoldingRegisters(1, 0, 2, buffer, &capacity), Success);
    EXPECT_EQ(capacity, 2u);
}

// Byte count 4 for a one-register read is more than was asked for, so the answer is refused.
TEST_F(ModbusRtuTest, MoreDataBytesThanAskedIsABadResponse) {
    answerWith(withCrc({0x01, 0x03, 0x04, 0x11, 0x22, 0x33, 0x44}));
    std::uint8_t buffer[2] = {};
    unsigned capacity = sizeof buffer;
    EXPECT_EQ(master.readHoldingRegisters(1, 0, 1, buffer, &capacity), BadResponse);
}

// One scripted answer: the chunks the peer sends, each with its delay, and the result the read
// must give.
struct ResponseCase {
    const char* what;
    std::vector<Chunk> answer;
    ModbusResult expected;
};

TEST_F(ModbusRtuTest, ResponseRules) {
    const Bytes good = withCrc({0x01, 0x03, 0x02, 0x12, 0x34});
    Bytes badCrc = good;
    // Flipping every bit of the last CRC byte makes the frame fail its check.
    badCrc.back() ^= 0xFF;
    // Two bytes beyond its byte count, the CRC over all of them: whole, and with the CRC-less
    // first part arriving on its own, judged as it comes.
    const Bytes longer = withCrc({0x01, 0x03, 0x02, 0x12, 0x34, 0x56, 0x78});
    // Frames for another slave or with a bad CRC count as not heard, so the read runs out its
    // time. Well-formed frames with the wrong function, an exception for another function, extra
    // bytes or exception code 0 give BadResponse. An exception for function 3 (0x83) returns its
    // code as the result: 2 gives 2, 0x40 gives 64. The split answer of seven bytes comes as 2, 2
    // and 3 bytes.
    const ResponseCase cases[] = {
        {"longer than its byte count", {{0ms, longer}}, BadResponse},
        {"longer than its byte count, in two pieces",
         {{0ms, Bytes(longer.begin(), longer.begin() + 7)}, {30ms, Bytes(longer.begin() + 7, longer.end())}},
         BadResponse},
        {"answer", {{0ms, good}}, Success},
        {"exception 2", {{0ms, withCrc({0x01, 0x83, 0x02})}}, 2},
        {"exception 0x40", {{0ms, withCrc({0x01, 0x83, 0x40})}}, 64},
        {"exception code 0 is no success", {{0ms, withCrc({0x01, 0x83, 0x00})}}, BadResponse},
        {"other slave address", {{0ms, withCrc({0x02, 0x03, 0x02, 0x12, 0x34})}}, ResponseTimeout},
        {"bad CRC", {{0ms, badCrc}}, ResponseTimeout},
        {"wrong function code", {{0ms, withCrc({0x01, 0x04, 0x02, 0x12, 0x34})}}, BadResponse},
        {"exception of another function", {{0ms, withCrc({0x01, 0x86, 0x02})}}, BadResponse},
        {"split into pieces",
         {{0ms, Bytes(good.begin(), good.begin() + 2)},
          {30ms, Bytes(good.begin() + 2, good.begin() + 4)},
          {30ms, Bytes(good.begin() + 4, good.end())}},
         Success},
        {"too late", {{std::chrono::milliseconds(kTestTimeoutMs + 100), good}}, ResponseTimeout},
        {"silence", {}, ResponseTimeout},
    };
    // Each case reads one register into a two-byte buffer, so the expected byte count is 2.
    for (const auto& c : cases) {
        answerWith(c.answer);
        std::uint8_t buffer[2] = {};
        unsigned capacity = sizeof buffer;
        EXPECT_EQ(master.readHoldingRegisters(1, 0, 1, buffer, &capacity), c.expected) << c.what;
        std::this_thread::sleep_for(150ms);  // let a late answer land before the next case
    }
}

TEST_F(ModbusRtuTest, LateAnswerToAnEarlierRequestIsNotTakenAsTheNextAnswer) {
    // The first read (two registers) times out; its answer arrives while the second read (one
    // register) is waiting and must not be taken for it.
    answerWith({{std::chrono::milliseconds(kTestTimeoutMs + 50), withCrc({0x01, 0x03, 0x04, 1, 2, 3, 4})}});
    std::uint8_t buffer[4] = {};
    unsigned capacity = sizeof buffer;
    EXPECT_EQ(master.readHoldingRegisters(1, 0, 2, buffer, &capacity), ResponseTimeout);
    answerWith(withCrc({0x01, 0x03, 0x02, 0x56, 0x78}));
    capacity = 2;
    // While this one-register read waits, the late answer of the first read (byte count 4)
    // arrives. The result must be BadResponse, not a success built on the earlier request's data.
    EXPECT_EQ(master.readHoldingRegisters(1, 0, 1, buffer, &capacity), BadResponse);
    // Gives the remaining traffic time to end before the third read.
    std::this_thread::sleep_for(100ms);
    capacity = 2;
    // The third read gets its own fresh answer from the responder still in place, and the buffer
    // holds its two data bytes.
    ASSERT_EQ(master.readHoldingRegisters(1, 0, 1, buffer, &capacity), Success);
    EXPECT_EQ(buffer[0], 0x56);
    EXPECT_EQ(buffer[1], 0x78);
}

// Line errors as the kernel would count them; a pseudo-terminal counts none, so the test injects
// them: each one set before some bytes are sent is reported with those bytes.
class LineErrorTest : public MasterOnPty {
protected:
    // The installed source reports a supported counter and hands over the pending frame errors
    // with exchange(0). Each injected error is therefore seen by one query only.
    void SetUp() override {
        MasterOnPty::SetUp();
        master.setLineErrorSource([this] {
            platform::LineErrors errors;
            errors.supported = true;
            errors.frame = m_pendingFrameErrors.exchange(0);
            return errors;
        });
    }

    // Sends the bytes to the waiting transaction, with a frame error counted for them or not.
    void sendToMaster(const Bytes& bytes, bool frameError) {
        // Set before the bytes go out, so the error is counted with them.
        if (frameError) m_pendingFrameErrors = 1;
        peer.send(bytes);
        std::this_thread::sleep_for(30ms);  // read by the master before the next bytes come
    }

    // Reads one register in a thread of its own, while the test plays the line.
    void startRead() {
        m_capacity = sizeof m_buffer;
        // The read runs on its own thread so the test can play the line while it waits. m_requests
        // makes waitForRequests wait for this read's request, not an earlier one.
        m_read = std::thread([this] { m_result = master.readHoldingRegisters(1, 0, 1, m_buffer, &m_capacity); });
        ASSERT_TRUE(peer.waitForRequests(++m_requests, 1s));
    }
    // join() must come before m_result is read, because the worker thread writes it.
    ModbusResult finishRead() {
        m_read.join();
        return m_result;
    }

    const Bytes m_answer = withCrc({0x01, 0x03, 0x02, 0x12, 0x34});
    std::uint8_t m_buffer[2] = {};
    unsigned m_capacity = 0;

private:
    // Atomic because the error source may be queried on another thread than the one that sets it.
    std::atomic<unsigned> m_pendingFrameErrors{0};
    std::thread m_read;
    ModbusResult m_result = Success;
    std::size_t m_requests = 0;
};

// The frame that carries an error is dropped, so the read times out. The second read succeeds
// because the first query already reset the count.
TEST_F(LineErrorTest, AFrameWithALineErrorIsDropped) {
    startRead();
    sendToMaster(m_answer, true);
    EXPECT_EQ(finishRead(), ResponseTimeout);

    startRead();
    sendToMaster(m_answer, false);
    EXPECT_EQ(finishRead(), Success) << "the error was counted once";
}

// The first three bytes arrive clean and the last four with an error. The whole partial frame is
// thrown away, so the resent four bytes alone cannot complete it.
TEST_F(LineErrorTest, AnErrorInTheSecondHalfDropsTheFirstHalfToo) {
    startRead();
    sendToMaster(Bytes(m_answer.begin(), m_answer.begin() + 3), false);
    sendToMaster(Bytes(m_answer.begin() + 3, m_answer.end()), true);
    sendToMaster(Bytes(m_answer.begin() + 3, m_answer.end()), false);  // the rest again, without error
    EXPECT_EQ(finishRead(), ResponseTimeout);
}

// Only the valid answer after the noise is taken: both the buffer and lastResponse() hold it
// without any noise bytes.
TEST_F(LineErrorTest, TheNextValidAnswerAfterANoiseBurstIsTaken) {
    startRead();
    // Noise whose first bytes are read before their errors are counted, as when the counters
    // move between the error check and the read.
    sendToMaster({0x55, 0xAA, 0x13}, false);
    sendToMaster({0xFF, 0x00, 0xF0}, true);
    sendToMaster(m_answer, false);
    ASSERT_EQ(finishRead(), Success);
    EXPECT_EQ(Bytes(m_buffer, m_buffer + m_capacity), (Bytes{0x12, 0x34}));
    EXPECT_EQ(master.lastResponse(), m_answer);
}

TEST_F(LineErrorTest, ErrorsCountedBeforeTheRequestDoNotSpoilItsAnswer) {
    // Errors of the idle line are taken when the next request starts.
    peer.setResponder([this](const Bytes&) { return std::vector<Chunk>{{0ms, m_answer}}; });
    // The count sits behind a shared_ptr because the lambda is not mutable. It yields one frame
    // error on the first query and zero afterwards, and leaves supported at its default.
    master.setLineErrorSource([errors = std::make_shared<int>(1)] {
        platform::LineErrors counted;
        counted.frame = static_cast<unsigned>(std::exchange(*errors, 0));
        return counted;
    });
    std::uint8_t buffer[2] = {};
    unsigned capacity = sizeof buffer;
    // The error counted on the idle line is taken when the request starts, so it does not spoil
    // the answer that follows.
    EXPECT_EQ(master.readHoldingRegisters(1, 0, 1, buffer, &capacity), Success);
}

// Write acknowledgements are unpacked into the optional out-parameters: register and value for
// function 6, start and count for function 16.
TEST_F(ModbusRtuTest, WriteEchoesAreReturned) {
    answerWith(withCrc({0x01, 0x06, 0x00, 0x44, 0x00, 0x01}));
    std::uint16_t reg = 0, value = 0;
    ASSERT_EQ(master.writeSingleRegister(1, 0x44, 1, &reg, &value), Success);
    EXPECT_EQ(reg, 0x44);
    EXPECT_EQ(value, 1);
    answerWith(withCrc({0x01, 0x10, 0x02, 0x00, 0x00, 0x06}));
    const std::uint16_t words[6] = {};
    std::uint16_t start = 0, count = 0;
    ASSERT_EQ(master.writeMultipleRegisters(1, 0x200, words, 6, &start, &count), Success);
    EXPECT_EQ(start, 0x200);
    EXPECT_EQ(count, 6);
}

// 27 registers make a 63-byte frame: address, function, start (2), count (2), byte count, 54 data
// bytes and CRC (2). 28 registers are refused, and so is a null data pointer.
TEST_F(ModbusRtuTest, WriteMultipleLimitIs27Registers) {
    answerWith(withCrc({0x01, 0x10, 0x00, 0x00, 0x00, 0x1B}));
    std::uint16_t words[28] = {};
    ASSERT_EQ(master.writeMultipleRegisters(1, 0, words, 27), Success);
    ASSERT_TRUE(peer.waitForRequests(1, 1s));
    EXPECT_EQ(peer.requests()[0].size(), 63u);
    EXPECT_EQ(master.writeMultipleRegisters(1, 0, words, 28), RequestTooLong);
    EXPECT_EQ(master.writeMultipleRegisters(1, 0, nullptr, 1), RequestTooLong);
    // Leaves time for any frame sent by mistake to reach the peer before the count is checked.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(peer.requests().size(), 1u) << "nothing is sent for a refused request";
}

// All four functions return PortNotOpen on a closed port. After a pause the peer must still have
// received nothing.
TEST_F(ModbusRtuTest, ClosedPortAnswersAtOnceWithoutSending) {
    master.closePort();
    EXPECT_FALSE(master.isOpen());
    EXPECT_EQ(master.readHoldingRegisters(1, 0, 1, nullptr, nullptr), PortNotOpen);
    EXPECT_EQ(master.writeSingleRegister(1, 0, 0), PortNotOpen);
    const std::uint16_t word = 0;
    EXPECT_EQ(master.writeMultipleRegisters(1, 0, &word, 1), PortNotOpen);
    EXPECT_EQ(master.readDeviceIdentification(1, 1, 0, nullptr, nullptr), PortNotOpen);
    std::this_thread::sleep_for(30ms);
    EXPECT_TRUE(peer.requests().empty());
}

TEST_F(ModbusRtuTest, CloseWaitsForATransactionOfAnotherThread) {
    answerWith(Bytes{});
    // Starts at -1 so a result the worker never wrote would show.
    ModbusResult inFlight = -1;
    std::thread worker([&] { inFlight = master.readHoldingRegisters(1, 0, 1, nullptr, nullptr); });
    ASSERT_TRUE(peer.waitForRequests(1, 1s));
    master.closePort();  // returns once the worker's transaction has ended
    worker.join();
    EXPECT_EQ(inFlight, ResponseTimeout);
    // After closePort() the next call fails at once instead of waiting.
    EXPECT_EQ(master.readHoldingRegisters(1, 0, 1, nullptr, nullptr), PortNotOpen);
}

TEST_F(ModbusRtuTest, TransactionsOfTwoThreadsNeverInterleave) {
    // A single function-3 request is 8 bytes, so any other size means two requests ran together.
    // The answer echoes the register's low byte (request[3]) as data, so each thread can tell it
    // got its own answer.
    peer.setResponder([](const Bytes& request) -> std::vector<Chunk> {
        if (request.size() != 8) return {};  // two requests run together: stay silent
        return {{5ms, withCrc({request[0], 0x03, 0x02, 0x00, request[3]})}};
    });
    // A long timeout, so that only a real mix-up, and not a slow answer, counts as a failure.
    master.setTimeout(1000);
    auto reader = [&](std::uint8_t reg, int& failures) {
        for (int i = 0; i < 20; ++i) {
            std::uint8_t buffer[2] = {};
            unsigned capacity = 2;
            // A call fails if the result is not Success or the data is not the register the thread
            // asked for.
            if (master.readHoldingRegisters(1, reg, 1, buffer, &capacity) != Success || buffer[1] != reg) ++failures;
        }
    };
    int failuresA = 0, failuresB = 0;
    std::thread a(reader, 0x11, std::ref(failuresA));
    std::thread b(reader, 0x22, std::ref(failuresB));
    a.join();
    b.join();
    EXPECT_EQ(failuresA, 0);
    EXPECT_EQ(failuresB, 0);
}

// Three rounds of close, reopen and write. Each write must succeed on the freshly opened port.
TEST_F(ModbusRtuTest, ReopenAfterCloseWorks) {
    answerWith(withCrc({0x01, 0x06, 0x00, 0x40, 0x00, 0x05}));
    for (int round = 0; round < 3; ++round) {
        master.closePort();
        ASSERT_TRUE(master.openPort(kPort, 9600, 2)) << round;
        EXPECT_EQ(master.writeSingleRegister(1, 0x40, 5), Success) << round;
    }
}

// settingsString maps choice 0 to no parity with two stop bits, 1 to odd and 2 to even. Choice 3
// and unknown choices such as 5 or -1 give n,8,1.
TEST_F(ModbusRtuTest, ParityChoices) {
    const std::pair<int, const char*> settings[] = {
        {0, "9600,n,8,2"}, {1, "9600,o,8,1"}, {2, "9600,e,8,1"}, {3, "9600,n,8,1"}, {5, "9600,n,8,1"},
        {-1, "9600,n,8,1"}};
    for (const auto& [choice, text] : settings) EXPECT_EQ(CModbusMaster::settingsString(9600, choice), text);

    // On the line: choice 0 takes two stop bits, choice 5 one (a pseudo-terminal keeps no parity).
    const std::pair<int, bool> stopBits[] = {{0, true}, {5, false}};
    for (const auto& [choice, twoStopBits] : stopBits) {
        master.closePort();
        ASSERT_TRUE(master.openPort(kPort, 115200, choice));
        termios tio{};
        // Reads the line settings straight from the device descriptor to see what openPort()
        // applied.
        ASSERT_EQ(::tcgetattr(master.port().device().fd(), &tio), 0);
        EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, twoStopBits) << choice;
        EXPECT_EQ(::cfgetospeed(&tio), B115200);
    }
}

// Over 300 ms of idling, the process CPU time must stay below 100 units of the duration
// processCpuTime() returns.
TEST_F(ModbusRtuTest, IdleOpenPortCostsNoCpu) {
    const auto before = processCpuTime();
    std::this_thread::sleep_for(300ms);
    EXPECT_LT((processCpuTime() - before).count(), 100) << "a receive thread that polls without blocking";
}

// Stopping the peer and closing the pty's master side hangs up the line. The read must fail with
// ResponseTimeout in under 900 ms, despite the 1000 ms timeout, without burning CPU, and the port
// must still close.
TEST_F(ModbusRtuTest, PeerHangingUpFailsTransactionsWithoutSpinning) {
    master.setTimeout(1000);
    peer.stop();
    pty.closeMaster();
    const auto before = processCpuTime();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(master.readHoldingRegisters(1, 0, 1, nullptr, nullptr), ResponseTimeout);
    std::this_thread::sleep_for(300ms);
    EXPECT_LT((processCpuTime() - before).count(), 100);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 900ms) << "no need to sit out the time-out";
    master.closePort();
    EXPECT_FALSE(master.isOpen());
}

}  // namespace

namespace {

using namespace std::chrono_literals;
using testsupport::Bytes;
using testsupport::MasterOnPty;
using testsupport::withCrc;

using AnswerChecks = MasterOnPty;

// A write acknowledged for another register or value did something else, or belongs to another
// request: it is no success. So is a read answer two bytes longer than its byte count says.
TEST_F(AnswerChecks, AcknowledgementsAndLengthsAreCheckedOnTheLine) {
    // The acknowledgement names register 0x41 and value 4 for a write of 5 to 0x40, so it is
    // refused.
    answerWith(withCrc({0x01, 0x06, 0x00, 0x41, 0x00, 0x04}));
    EXPECT_EQ(master.writeSingleRegister(1, 0x40, 5), BadResponse);
    // The acknowledgement's start 0x61 differs from the requested 0x60.
    answerWith(withCrc({0x01, 0x10, 0x00, 0x61, 0x00, 0x02}));
    const std::uint16_t words[2] = {0, 1000};
    EXPECT_EQ(master.writeMultipleRegisters(1, 0x60, words, 2), BadResponse);
    answerWith(withCrc({0x01, 0x03, 0x02, 0x00, 0x07, 0x00, 0x08}));
    std::uint8_t data[4] = {};
    unsigned capacity = sizeof data;
    EXPECT_EQ(master.readHoldingRegisters(1, 0x10, 2, data, &capacity), BadResponse);
    // A matching acknowledgement still succeeds, so the refusals before it left the master usable.
    answerWith(withCrc({0x01, 0x06, 0x00, 0x40, 0x00, 0x05}));
    EXPECT_EQ(master.writeSingleRegister(1, 0x40, 5), Success);
}

// The frame log sees each transaction that reached the line: its request, its answer, its result.
TEST_F(AnswerChecks, TheFrameObserverSeesEveryExchange) {
    std::vector<CModbusRtu::FrameExchange> seen;
    // The observer gets every completed exchange by reference; each is copied into seen.
    master.setFrameObserver([&seen](const CModbusRtu::FrameExchange& exchange) { seen.push_back(exchange); });
    const Bytes answer = withCrc({0x01, 0x06, 0x00, 0x40, 0x00, 0x05});
    answerWith(answer);
    ASSERT_EQ(master.writeSingleRegister(1, 0x40, 5), Success);
    answerWith(Bytes{});
    master.setTimeout(30);
    ASSERT_EQ(master.writeSingleRegister(1, 0x42, 9), ResponseTimeout);
    // Passing an empty function removes the observer, so the third write is not recorded and seen
    // holds two entries.
    master.setFrameObserver({});
    answerWith(answer);
    master.writeSingleRegister(1, 0x40, 5);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].request, withCrc({0x01, 0x06, 0x00, 0x40, 0x00, 0x05}));
    EXPECT_EQ(seen[0].answer, answer);
    EXPECT_EQ(seen[0].result, Success);
    // The send time must not be later than the answer time.
    EXPECT_LE(seen[0].sent, seen[0].answered);
    EXPECT_EQ(seen[1].request, withCrc({0x01, 0x06, 0x00, 0x42, 0x00, 0x09}));
    EXPECT_TRUE(seen[1].answer.empty());
    EXPECT_EQ(seen[1].result, ResponseTimeout);
}

}  // namespace
