// The frame log: every transaction's request and answer as they travelled, in CSV, from a master
// on a pseudo-terminal with a scripted peer; the same log fed from several threads at once; and a
// log the system stops taking (a full device, a file-size limit standing in for a full disk).
#include "modbus/frame_log.h"
#include "modbus/result_text.h"
#include "support/file_size_limit.h"
#include "support/master_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using testsupport::Bytes;
using testsupport::MasterOnPty;
using testsupport::withCrc;

struct LogLine {
    long long timeUs = 0;
    std::string direction;
    std::string frame;
    int result = -1;
    std::string resultText;
};

std::vector<std::string> split(const std::string& line, char separator) {
    std::vector<std::string> fields;
    std::istringstream stream(line);
    for (std::string field; std::getline(stream, field, separator);) fields.push_back(field);
    return fields;
}

std::string hex(const Bytes& bytes) { return FrameLog::hexBytes(bytes); }

class FrameLogFile {
public:
    FrameLogFile() {
        char name[] = "/tmp/qova-frame-log-test-XXXXXX";
        const int fd = ::mkstemp(name);
        if (fd >= 0) ::close(fd);
        m_path = name;
    }
    ~FrameLogFile() { std::remove(m_path.c_str()); }
    const std::string& path() const { return m_path; }
    off_t size() const {
        struct stat status {};
        return ::stat(m_path.c_str(), &status) == 0 ? status.st_size : -1;
    }

    // The header, then the lines parsed; a line without its five columns fails the test.
    std::vector<LogLine> read(std::string* header = nullptr) const {
        std::ifstream file(m_path);
        std::string line;
        std::getline(file, line);
        if (header) *header = line;
        std::vector<LogLine> lines;
        while (std::getline(file, line)) {
            const std::vector<std::string> fields = split(line, ',');
            EXPECT_EQ(fields.size(), 5u) << line;
            if (fields.size() != 5) continue;
            lines.push_back({std::stoll(fields[0]), fields[1], fields[2], std::stoi(fields[3]), fields[4]});
        }
        return lines;
    }

private:
    std::string m_path;
};

class FrameLogOnPty : public MasterOnPty {
protected:
    void SetUp() override {
        MasterOnPty::SetUp();
        std::string error;
        log = FrameLog::open(file.path(), error);
        ASSERT_TRUE(log) << error;
        master.setFrameObserver(log->observer());
    }
    // Closes the log (everything written out) and reads it back.
    std::vector<LogLine> closeAndRead(std::string* header = nullptr) {
        master.setFrameObserver(nullptr);
        log.reset();
        return file.read(header);
    }

    FrameLogFile file;
    std::unique_ptr<FrameLog> log;
};

// What a transaction leaves in the log, for one kind of answer each.
struct ExchangeCase {
    const char* what;
    Bytes answer;  // empty: the peer stays silent
    ModbusResult result;
};

void PrintTo(const ExchangeCase& c, std::ostream* os) { *os << c.what; }

class FrameLogExchange : public FrameLogOnPty, public testing::WithParamInterface<ExchangeCase> {};

TEST_P(FrameLogExchange, RequestThenAnswerWithTheResultOnBoth) {
    const ExchangeCase& c = GetParam();
    answerWith(c.answer);
    master.setTimeout(100);
    std::uint8_t data[2];
    unsigned capacity = sizeof data;
    ASSERT_EQ(master.readHoldingRegisters(1, 0x10, 1, data, &capacity), c.result);

    std::string header;
    const std::vector<LogLine> lines = closeAndRead(&header);
    EXPECT_EQ(header, "time_us,direction,frame,result,result_text");
    ASSERT_EQ(lines.size(), c.answer.empty() ? 1u : 2u);
    EXPECT_EQ(lines[0].direction, "request");
    EXPECT_EQ(lines[0].frame, "01 03 00 10 00 01 85 CF");
    EXPECT_EQ(lines[0].result, c.result);
    EXPECT_EQ(lines[0].resultText, modbusResultText(static_cast<unsigned>(c.result)));
    const long long now = std::chrono::duration_cast<std::chrono::microseconds>(
                              std::chrono::system_clock::now().time_since_epoch()).count();
    EXPECT_GT(lines[0].timeUs, now - 60'000'000);  // microseconds of today, not seconds or ms
    EXPECT_LE(lines[0].timeUs, now);
    if (c.answer.empty()) return;  // a time-out has no answer line
    EXPECT_EQ(lines[1].direction, "answer");
    EXPECT_EQ(lines[1].frame, hex(c.answer));
    EXPECT_EQ(lines[1].result, c.result);
    EXPECT_GE(lines[1].timeUs, lines[0].timeUs);
}

INSTANTIATE_TEST_SUITE_P(Answers, FrameLogExchange, testing::Values(
    ExchangeCase{"value", withCrc({0x01, 0x03, 0x02, 0x12, 0x34}), Success},
    ExchangeCase{"exception 2", withCrc({0x01, 0x83, 0x02}), 2},
    ExchangeCase{"answer of another function", withCrc({0x01, 0x06, 0x00, 0x10, 0x00, 0x01}), BadResponse},
    ExchangeCase{"time-out", Bytes{}, ResponseTimeout},
    // The bytes of an answer cut short are what a log is read for: they come with the time-out.
    ExchangeCase{"answer cut short", Bytes{0x01, 0x03, 0x02, 0x12}, ResponseTimeout}));

TEST_F(FrameLogOnPty, TransactionsAppearInTheOrderTheyWereSent) {
    answerWith(withCrc({0x01, 0x06, 0x00, 0x44, 0x00, 0x01}));
    ASSERT_EQ(master.writeSingleRegister(1, 0x44, 1), Success);
    answerWith(Bytes{});
    master.setTimeout(30);
    ASSERT_EQ(master.writeSingleRegister(2, 0x40, 0xFFFF), ResponseTimeout);
    const std::vector<LogLine> lines = closeAndRead();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].frame, hex(withCrc({0x01, 0x06, 0x00, 0x44, 0x00, 0x01})));
    EXPECT_EQ(lines[1].direction, "answer");
    EXPECT_EQ(lines[2].frame, hex(withCrc({0x02, 0x06, 0x00, 0x40, 0xFF, 0xFF})));
    EXPECT_EQ(lines[2].result, ResponseTimeout);
    EXPECT_GE(lines[2].timeUs, lines[1].timeUs);
}

// Threads that transact at once: every request line is followed at once by its own answer (each
// thread reads its own number of registers, which the answer's byte count repeats).
TEST_F(FrameLogOnPty, LinesOfConcurrentTransactionsStayTogether) {
    peer.setResponder([](const Bytes& request) {
        const std::uint8_t count = request.size() >= 6 ? request[5] : 0;
        Bytes answer = {request[0], 0x03, static_cast<std::uint8_t>(2 * count)};
        answer.resize(3 + 2u * count, 0x5A);
        return std::vector<testsupport::Chunk>{{0ms, withCrc(answer)}};
    });
    constexpr int kThreads = 4;
    constexpr int kReadsEach = 25;
    std::vector<std::thread> threads;
    for (int thread = 0; thread < kThreads; ++thread)
        threads.emplace_back([this, thread] {
            std::uint8_t data[16];
            for (int i = 0; i < kReadsEach; ++i) {
                unsigned capacity = sizeof data;
                master.readHoldingRegisters(1, 0x10, static_cast<std::uint16_t>(thread + 1), data, &capacity);
            }
        });
    for (std::thread& thread : threads) thread.join();

    const std::vector<LogLine> lines = closeAndRead();
    ASSERT_EQ(lines.size(), 2u * kThreads * kReadsEach);
    for (std::size_t i = 0; i < lines.size(); i += 2) {
        ASSERT_EQ(lines[i].direction, "request") << "line " << i;
        ASSERT_EQ(lines[i + 1].direction, "answer") << "line " << i + 1;
        EXPECT_EQ(lines[i].result, Success);
        const std::vector<std::string> request = split(lines[i].frame, ' ');
        const std::vector<std::string> answer = split(lines[i + 1].frame, ' ');
        ASSERT_EQ(request.size(), 8u);
        ASSERT_GE(answer.size(), 3u);
        EXPECT_EQ(std::stoi(answer[2], nullptr, 16), 2 * std::stoi(request[5], nullptr, 16)) << "line " << i;
    }
}

// Each transaction is in the file once it is over, not when a buffer fills or the log closes: a
// failed write shows up at the transaction that met it, and a killed program loses nothing.
TEST_F(FrameLogOnPty, EachTransactionIsInTheFileWhenItEnds) {
    answerWith(withCrc({0x01, 0x06, 0x00, 0x44, 0x00, 0x01}));
    ASSERT_EQ(master.writeSingleRegister(1, 0x44, 1), Success);
    ASSERT_EQ(file.read().size(), 2u);
    answerWith(withCrc({0x01, 0x06, 0x00, 0x40, 0x00, 0x05}));
    ASSERT_EQ(master.writeSingleRegister(1, 0x40, 5), Success);
    const std::vector<LogLine> lines = file.read();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[3].frame, hex(withCrc({0x01, 0x06, 0x00, 0x40, 0x00, 0x05})));
}

// The first write that fails is reported once, with the system's reason; the log ends with the
// last whole transaction and takes nothing more, even once writing would work again. The
// transactions themselves go on.
TEST_F(FrameLogOnPty, TheFirstFailedWriteIsReportedOnceAndEndsTheLog) {
    std::vector<std::string> reasons;
    log->setFailureHandler([&reasons](const std::string& reason) { reasons.push_back(reason); });
    peer.setResponder([](const Bytes& request) {
        return std::vector<testsupport::Chunk>{{0ms, withCrc(Bytes(request.begin(), request.begin() + 6))}};
    });
    ASSERT_EQ(master.writeSingleRegister(1, 0x44, 1), Success);
    const off_t logged = file.size();
    {
        // Room for part of the next transaction's lines, not for all of them.
        testsupport::FileSizeLimit limit(static_cast<rlim_t>(logged + 20));
        ASSERT_TRUE(limit.active());
        for (std::uint16_t value = 0; value < 3; ++value) EXPECT_EQ(master.writeSingleRegister(1, 0x40, value), Success);
    }
    ASSERT_EQ(reasons.size(), 1u);
    EXPECT_EQ(reasons[0], std::generic_category().message(EFBIG));
    EXPECT_TRUE(log->failed());
    EXPECT_EQ(log->writeFailureText(reasons[0]), "cannot write the frame log '" + file.path() + "': File too large");

    EXPECT_EQ(master.writeSingleRegister(1, 0x40, 7), Success);
    EXPECT_EQ(reasons.size(), 1u);
    EXPECT_EQ(file.size(), logged);
    const std::vector<LogLine> lines = file.read();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].frame, hex(withCrc({0x01, 0x06, 0x00, 0x44, 0x00, 0x01})));
}

// Threads that all meet the failure at once: one report between them.
TEST_F(FrameLogOnPty, AFailureMetByConcurrentTransactionsIsReportedOnce) {
    std::atomic<int> reports{0};
    log->setFailureHandler([&reports](const std::string&) { ++reports; });
    peer.setResponder([](const Bytes& request) {
        return std::vector<testsupport::Chunk>{{0ms, withCrc({request[0], 0x03, 0x02, 0x00, 0x00})}};
    });
    testsupport::FileSizeLimit limit(static_cast<rlim_t>(file.size()));
    ASSERT_TRUE(limit.active());
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 4; ++thread)
        threads.emplace_back([this] {
            std::uint8_t data[2];
            for (int i = 0; i < 10; ++i) {
                unsigned capacity = sizeof data;
                master.readHoldingRegisters(1, 0x10, 1, data, &capacity);
            }
        });
    for (std::thread& thread : threads) thread.join();
    limit.lift();
    EXPECT_EQ(reports.load(), 1);
    EXPECT_TRUE(file.read().empty());
}

// A file that takes no header (a device that is always full) is refused as one that cannot be
// opened is, before any frame is sent.
TEST(FrameLog, FileThatTakesNoHeaderIsRefusedWithTheReason) {
    std::string error;
    EXPECT_EQ(FrameLog::open("/dev/full", error), nullptr);
    EXPECT_EQ(error, "cannot write the frame log '/dev/full': No space left on device");
}

// The window keeps such a log as one that has failed: the first handler set hears of it, once.
TEST(FrameLog, FileThatTakesNoHeaderIsKeptAsFailedWhenTheCallerAsks) {
    std::string error;
    const std::unique_ptr<FrameLog> log = FrameLog::open("/dev/full", error, FrameLog::HeaderFailure::KeepFailed);
    ASSERT_NE(log, nullptr) << error;
    EXPECT_TRUE(log->failed());
    std::vector<std::string> reasons;
    log->setFailureHandler([&reasons](const std::string& reason) { reasons.push_back(reason); });
    EXPECT_EQ(reasons, std::vector<std::string>{"No space left on device"});
    log->setFailureHandler([&reasons](const std::string& reason) { reasons.push_back("again: " + reason); });
    EXPECT_FALSE(log->record(CModbusRtu::FrameExchange{{0x01, 0x03}, {}, Success, {}, {}}));
    EXPECT_EQ(reasons.size(), 1u);
}

TEST(FrameLog, FileThatCannotBeOpenedNamesItselfAndTheReason) {
    std::string error;
    EXPECT_EQ(FrameLog::open("/nonexistent-directory/frames.csv", error), nullptr);
    EXPECT_EQ(error, "cannot open the frame log '/nonexistent-directory/frames.csv': No such file or directory");
    EXPECT_EQ(FrameLog::open("/", error), nullptr);
    EXPECT_EQ(error, "cannot open the frame log '/': Is a directory");
}

TEST(FrameLog, HexBytesAreUpperCaseAndSpaced) {
    EXPECT_EQ(FrameLog::hexBytes({}), "");
    EXPECT_EQ(FrameLog::hexBytes({0x01, 0xAB, 0x0F, 0xF0}), "01 AB 0F F0");
}

}  // namespace
