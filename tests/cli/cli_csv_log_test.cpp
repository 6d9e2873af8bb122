// status --csv and --frame-log end to end, against the simulator program on a pseudo-terminal:
// the CSV parses back to the values `read status` gives, and the frame log holds exactly the
// frames the commands sent, each followed by its answer. An output that cannot be written (a
// full standard output, a log that fills up) ends the command there with status 7.
#include "cli_run.h"
#include "simulator_process.h"

#include "driver/register_map.h"
#include "support/scripted_peer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string_view>

namespace {

using clitest::Args;
using clitest::describe;
using clitest::lines;
using clitest::runCli;
using clitest::SimulatorProcess;
using testsupport::Bytes;
using testsupport::ProgramResult;
using testsupport::withCrc;
using Json = nlohmann::ordered_json;

constexpr int kExitOk = 0;
constexpr int kExitBadArguments = 2;
constexpr int kExitModbusFailure = 3;
constexpr int kExitWriteFailed = 7;

// The tool started by the shell, which first sends its standard output to /dev/full: every
// write there fails with ENOSPC, as on a full disk.
Args withStandardOutputToFullDevice(const Args& args) {
    Args argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" >/dev/full", QOVA_CLI_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

// The tool started with the files it writes limited to `bytes`: a write past the limit fails
// with EFBIG as a write to a full disk fails, part-way through a run. SIGXFSZ, which would end
// the tool instead, is ignored, and an ignored signal stays ignored across exec.
Args withFileSizeLimit(std::size_t bytes, const Args& args) {
    Args argv = {"/bin/sh", "-c", "trap '' XFSZ; exec prlimit --fsize=" + std::to_string(bytes) + " -- \"$0\" \"$@\"",
                 QOVA_CLI_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

constexpr const char* kLogHeader = "time_us,direction,frame,result,result_text\n";

std::vector<std::string> split(const std::string& line, char separator) {
    std::vector<std::string> fields;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t end = line.find(separator, begin);
        fields.push_back(line.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
        if (end == std::string::npos) return fields;
        begin = end + 1;
    }
}

bool isNumber(const std::string& text) {
    if (text.empty()) return false;
    char* end = nullptr;
    std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size();
}

class CliWithSimulator : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_simulator.ready()) << m_simulator.startupOutput(); }

    Args withDevice(const Args& args) const {
        Args all = {"--device", m_simulator.devicePath()};
        all.insert(all.end(), args.begin(), args.end());
        return all;
    }
    ProgramResult cli(const Args& args) { return runCli(withDevice(args)); }
    std::string ok(const Args& args) {
        const ProgramResult result = cli(args);
        EXPECT_EQ(result.exitCode, kExitOk) << describe(result);
        return result.out;
    }

    SimulatorProcess m_simulator;
};

// ---- status --csv ----

// The CSV's header and lines: the time, then every field of the status block as a number.
void expectStatusCsv(const std::vector<std::string>& csv) {
    ASSERT_GE(csv.size(), 2u);
    std::vector<std::string> expectedHeader = {"time"};
    for (const driver::FieldSpec& field : driver::kRealtimeStatus.fields) expectedHeader.emplace_back(field.name);
    EXPECT_EQ(split(csv[0], ','), expectedHeader);
    std::string previousTime;
    for (std::size_t i = 1; i < csv.size(); ++i) {
        const std::vector<std::string> fields = split(csv[i], ',');
        ASSERT_EQ(fields.size(), expectedHeader.size()) << csv[i];
        EXPECT_TRUE(std::regex_match(fields[0], std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)"))) << fields[0];
        EXPECT_GE(fields[0], previousTime);  // ISO 8601 times sort as text
        previousTime = fields[0];
        for (std::size_t f = 1; f < fields.size(); ++f)
            EXPECT_TRUE(isNumber(fields[f])) << expectedHeader[f] << " = '" << fields[f] << "' in " << csv[i];
    }
}

// The fields of a driver at rest that do not move between two reads (the temperature, the
// voltages and the currents drift).
const char* const kSteadyFields[] = {"output-pwm", "commutation-frequency", "stall-direction", "error-state",
                                     "sq1-level", "sq2-level", "in3-level", "motor-speed"};

TEST_F(CliWithSimulator, StatusWatchCsvParsesBackToTheValuesOfReadStatus) {
    ok({"lock", "500"});  // a PWM that is not 0, held with the motor standing
    testsupport::ChildProcess watch(clitest::cliArgs(withDevice({"status", "--watch", "--csv"})));
    ASSERT_TRUE(watch.waitForLines(4, std::chrono::seconds(10))) << watch.outputSoFar();
    watch.sendSignal(SIGINT);
    const ProgramResult result = watch.finish(std::chrono::seconds(5));
    EXPECT_EQ(result.exitCode, kExitOk) << describe(result);
    EXPECT_EQ(result.err, "");
    const std::vector<std::string> csv = lines(result.out);
    expectStatusCsv(csv);

    const Json status = Json::parse(ok({"read", "status", "--json"}), nullptr, false)["values"];
    ASSERT_TRUE(status.is_object());
    EXPECT_EQ(status["output-pwm"], 500);
    const std::vector<std::string> header = split(csv[0], ',');
    for (std::size_t i = 1; i < csv.size(); ++i) {
        const std::vector<std::string> fields = split(csv[i], ',');
        for (const char* name : kSteadyFields) {
            const auto column = std::find(header.begin(), header.end(), name) - header.begin();
            ASSERT_LT(static_cast<std::size_t>(column), header.size()) << name;
            EXPECT_EQ(fields[static_cast<std::size_t>(column)], status[name].dump()) << name << " in line " << i;
        }
    }
}

TEST_F(CliWithSimulator, StatusCsvWithoutWatchPrintsTheHeaderAndOneLine) {
    const std::vector<std::string> csv = lines(ok({"status", "--csv"}));
    ASSERT_EQ(csv.size(), 2u);
    expectStatusCsv(csv);
}

TEST(CliCsv, CsvWithJsonIsABadArgument) {
    for (const Args& args : {Args{"--json", "status", "--csv"}, Args{"status", "--csv", "--watch", "--json"}}) {
        Args all = {"--device", "/nonexistent/qova-tty"};
        all.insert(all.end(), args.begin(), args.end());
        const ProgramResult result = runCli(all);
        EXPECT_EQ(result.exitCode, kExitBadArguments) << describe(result);
        EXPECT_EQ(result.err, "--csv and --json cannot be used together\n");
    }
}

// ---- --frame-log ----

struct LogLine {
    std::string direction;
    std::string frame;
    int result;
    std::string resultText;
};

std::vector<LogLine> readLog(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    EXPECT_EQ(line, "time_us,direction,frame,result,result_text");
    std::vector<LogLine> entries;
    long long previousTime = 0;
    while (std::getline(file, line)) {
        const std::vector<std::string> fields = split(line, ',');
        EXPECT_EQ(fields.size(), 5u) << line;
        if (fields.size() != 5) continue;
        EXPECT_GE(std::stoll(fields[0]), previousTime) << line;
        previousTime = std::stoll(fields[0]);
        entries.push_back({fields[1], fields[2], std::stoi(fields[3]), fields[4]});
    }
    return entries;
}

std::string hex(const Bytes& bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (std::uint8_t byte : bytes) {
        if (!text.empty()) text += ' ';
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

class FrameLogOfCli : public CliWithSimulator {
protected:
    void TearDown() override { std::remove(m_log.c_str()); }
    ProgramResult logged(const Args& args) {
        Args all = {"--frame-log", m_log};
        all.insert(all.end(), args.begin(), args.end());
        return cli(all);
    }
    const std::string m_log = testing::TempDir() + "qova-cli-frames-" + std::to_string(::getpid()) + ".csv";
};

struct LoggedCommand {
    Args command;
    std::vector<Bytes> requests;  // without their CRC
};

void PrintTo(const LoggedCommand& c, std::ostream* os) {
    for (const std::string& arg : c.command) *os << arg << " ";
}

class FrameLogRequests : public FrameLogOfCli, public testing::WithParamInterface<LoggedCommand> {};

TEST_P(FrameLogRequests, AreTheFramesSentInOrderEachFollowedByItsAnswer) {
    const ProgramResult result = logged(GetParam().command);
    ASSERT_EQ(result.exitCode, kExitOk) << describe(result);
    const std::vector<LogLine> log = readLog(m_log);
    ASSERT_EQ(log.size(), 2 * GetParam().requests.size());
    for (std::size_t i = 0; i < GetParam().requests.size(); ++i) {
        const LogLine& request = log[2 * i];
        const LogLine& answer = log[2 * i + 1];
        EXPECT_EQ(request.direction, "request");
        EXPECT_EQ(request.frame, hex(withCrc(GetParam().requests[i])));
        EXPECT_EQ(answer.direction, "answer");
        EXPECT_EQ(answer.frame.substr(0, 5), request.frame.substr(0, 5)) << "address and function";
        EXPECT_EQ(request.result, 0);
        EXPECT_EQ(answer.result, 0);
        EXPECT_EQ(answer.resultText, "操作成功");
    }
}

INSTANTIATE_TEST_SUITE_P(Table, FrameLogRequests, testing::Values(
    LoggedCommand{{"reg", "read", "0x10"}, {{0x01, 0x03, 0x00, 0x10, 0x00, 0x01}}},
    LoggedCommand{{"--address", "1", "read", "status"}, {{0x01, 0x03, 0x00, 0x10, 0x00, 0x1E}}},
    LoggedCommand{{"info"}, {{0x01, 0x03, 0x00, 0x00, 0x00, 0x0E}}},
    LoggedCommand{{"run", "500"}, {{0x01, 0x06, 0x00, 0x40, 0x01, 0xF4}}},
    LoggedCommand{{"release"}, {{0x01, 0x06, 0x00, 0x44, 0x00, 0x01}}},
    LoggedCommand{{"reg", "write", "0x90", "1.5", "--type", "f32"},
                  {{0x01, 0x10, 0x00, 0x90, 0x00, 0x02, 0x04, 0x3F, 0xC0, 0x00, 0x00}}}));

TEST_F(FrameLogOfCli, TheAnswerLineHoldsTheBytesTheValueWasReadFrom) {
    ok({"lock", "500"});  // the output PWM (register 0x10) then reads 500
    const ProgramResult result = logged({"reg", "read", "0x10"});
    ASSERT_EQ(result.exitCode, kExitOk) << describe(result);
    const std::vector<LogLine> log = readLog(m_log);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].frame, "01 03 00 10 00 01 85 CF");
    const std::vector<std::string> answer = split(log[1].frame, ' ');
    ASSERT_EQ(answer.size(), 7u) << log[1].frame;
    EXPECT_EQ(answer[2], "02");
    EXPECT_EQ(result.out, "0x" + answer[3] + answer[4] + " 500\n");
}

// A driver that does not answer: the request with the time-out's result, and no answer line.
TEST_F(FrameLogOfCli, ATimeOutIsARequestWithResult130AndNoAnswer) {
    const ProgramResult result = logged({"--address", "5", "reg", "read", "0x10"});
    ASSERT_EQ(result.exitCode, kExitModbusFailure) << describe(result);
    const std::vector<LogLine> log = readLog(m_log);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].direction, "request");
    EXPECT_EQ(log[0].frame, hex(withCrc({0x05, 0x03, 0x00, 0x10, 0x00, 0x01})));
    EXPECT_EQ(log[0].result, 130);
    EXPECT_EQ(log[0].resultText, "通讯超时");
}

// A watch stopped by SIGINT writes out the whole log: as many answered transactions as polls
// printed (and perhaps one more, taken just before the signal).
TEST_F(FrameLogOfCli, IsCompleteAfterAWatchIsStoppedBySignal) {
    testsupport::ChildProcess watch(
        clitest::cliArgs(withDevice({"--frame-log", m_log, "status", "--watch", "--csv"})));
    ASSERT_TRUE(watch.waitForLines(4, std::chrono::seconds(10))) << watch.outputSoFar();
    watch.sendSignal(SIGINT);
    const ProgramResult result = watch.finish(std::chrono::seconds(5));
    ASSERT_EQ(result.exitCode, kExitOk) << describe(result);
    const std::size_t polls = lines(result.out).size() - 1;
    const std::vector<LogLine> log = readLog(m_log);
    ASSERT_GE(log.size(), 2 * polls);
    ASSERT_LE(log.size(), 2 * polls + 2);
    for (std::size_t i = 0; i < log.size(); ++i)
        EXPECT_EQ(log[i].direction, i % 2 == 0 ? "request" : "answer") << "line " << i;
}

// Ctrl-C during a one-shot command takes effect once its transaction is over, after the log is
// written out: the program still ends by the signal.
TEST_F(FrameLogOfCli, ASignalDuringAOneShotCommandEndsItAfterTheLogIsWritten) {
    SimulatorProcess silent({"--silent"});
    ASSERT_TRUE(silent.ready());
    testsupport::ChildProcess info(
        clitest::cliArgs({"--device", silent.devicePath(), "--frame-log", m_log, "info"}));
    // The header is in the file once the log is open, and by then the signals are held.
    bool opened = false;
    for (int attempt = 0; attempt < 100 && !opened; ++attempt) {
        std::ifstream file(m_log);
        std::string header;
        opened = std::getline(file, header) && header == "time_us,direction,frame,result,result_text";
        if (!opened) info.waitForLines(1, std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(opened);
    info.sendSignal(SIGINT);
    const ProgramResult result = info.finish(std::chrono::seconds(5));
    EXPECT_EQ(result.termSignal, SIGINT) << describe(result);
    const std::vector<LogLine> log = readLog(m_log);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].frame, hex(withCrc({0x01, 0x03, 0x00, 0x00, 0x00, 0x0E})));
    EXPECT_EQ(log[0].result, 130);
}

struct UnusableLog {
    const char* path;
    const char* error;
};

void PrintTo(const UnusableLog& c, std::ostream* os) { *os << c.path; }

class UnusableFrameLog : public CliWithSimulator, public testing::WithParamInterface<UnusableLog> {};

// A log that cannot be opened, or does not take its header, stops the tool before it touches the
// line: the set-point stays 0.
TEST_P(UnusableFrameLog, IsABadArgumentAndNothingIsSent) {
    const ProgramResult result = cli({"--frame-log", GetParam().path, "run", "500"});
    EXPECT_EQ(result.exitCode, kExitBadArguments) << describe(result);
    EXPECT_EQ(result.err, GetParam().error);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(ok({"reg", "read", "0x40"}), "0x0000 0\n");
}

INSTANTIATE_TEST_SUITE_P(Table, UnusableFrameLog, testing::Values(
    UnusableLog{"/nonexistent-directory/frames.csv",
                "cannot open the frame log '/nonexistent-directory/frames.csv': No such file or directory\n"},
    UnusableLog{"/dev/full", "cannot write the frame log '/dev/full': No space left on device\n"}));

// A watch whose log fills up stops there with status 7: the polls it printed are the
// transactions the log holds, and the log ends with a whole transaction.
TEST_F(FrameLogOfCli, AWatchStopsAtTheFirstTransactionTheLogCannotTake) {
    testsupport::ChildProcess watch(
        withFileSizeLimit(1000, withDevice({"--frame-log", m_log, "status", "--watch", "--csv"})));
    const ProgramResult result = watch.finish(std::chrono::seconds(10));
    ASSERT_FALSE(result.timedOut) << "the watch went on polling\n" << describe(result);
    EXPECT_EQ(result.exitCode, kExitWriteFailed) << describe(result);
    EXPECT_EQ(result.err, "cannot write the frame log '" + m_log + "': File too large\n");
    const std::vector<std::string> csv = lines(result.out);
    ASSERT_GE(csv.size(), 2u) << "the limit leaves room for a poll\n" << describe(result);
    const std::vector<LogLine> log = readLog(m_log);
    EXPECT_EQ(log.size(), 2 * (csv.size() - 1));
}

// A command of several transactions stops at the first one the log cannot take: `write` reads
// the group and would write it back, but with no room past the header the write never goes out.
TEST_F(FrameLogOfCli, ACommandSendsNothingAfterATransactionTheLogCannotTake) {
    const ProgramResult result = testsupport::runProgram(withFileSizeLimit(
        std::string_view(kLogHeader).size(), withDevice({"--frame-log", m_log, "write", "signal", "max-speed=2500"})));
    EXPECT_EQ(result.exitCode, kExitWriteFailed) << describe(result);
    EXPECT_EQ(result.err, "cannot write the frame log '" + m_log + "': File too large\n");
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(readLog(m_log).empty());
    const Json signal = Json::parse(ok({"--json", "read", "signal"}), nullptr, false)["values"];
    ASSERT_TRUE(signal.is_object());
    EXPECT_EQ(signal["max-speed"], 3000);
}

// ---- standard output that cannot be written ----

class FullStandardOutput : public CliWithSimulator, public testing::WithParamInterface<Args> {};

TEST_P(FullStandardOutput, EndsTheCommandWithAWriteError) {
    const ProgramResult result = testsupport::runProgram(withStandardOutputToFullDevice(withDevice(GetParam())));
    EXPECT_EQ(result.exitCode, kExitWriteFailed) << describe(result);
    EXPECT_EQ(result.err, "write error: No space left on device\n");
}

INSTANTIATE_TEST_SUITE_P(Table, FullStandardOutput, testing::Values(
    Args{"info"}, Args{"--json", "info"}, Args{"ident"}, Args{"status"}, Args{"status", "--csv"},
    Args{"read", "status"}, Args{"reg", "read", "0x10"}, Args{"sdo", "upload", "0x1000", "0"}, Args{"--help"}));

// Nothing to print, nothing that fails.
TEST_F(CliWithSimulator, ACommandThatPrintsNothingSucceedsWithAFullStandardOutput) {
    const ProgramResult result = testsupport::runProgram(withStandardOutputToFullDevice(withDevice({"run", "500"})));
    EXPECT_EQ(result.exitCode, kExitOk) << describe(result);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(ok({"reg", "read", "0x40"}), "0x01F4 500\n");
}

struct LoopCase {
    const char* what;
    Args command;
    std::size_t transactions;  // before the first write that fails
};

void PrintTo(const LoopCase& c, std::ostream* os) { *os << c.what; }

class LoopWithFullStandardOutput : public FrameLogOfCli, public testing::WithParamInterface<LoopCase> {};

// A command that would run until a signal ends at its first failed write, by itself, having sent
// only what came before it (the frame log counts).
TEST_P(LoopWithFullStandardOutput, EndsAtTheFirstFailedWrite) {
    Args args = {"--frame-log", m_log};
    args.insert(args.end(), GetParam().command.begin(), GetParam().command.end());
    testsupport::ChildProcess loop(withStandardOutputToFullDevice(withDevice(args)));
    const ProgramResult result = loop.finish(std::chrono::seconds(10));
    ASSERT_FALSE(result.timedOut) << "it went on after the failed write\n" << describe(result);
    EXPECT_EQ(result.exitCode, kExitWriteFailed) << describe(result);
    EXPECT_EQ(result.err, "write error: No space left on device\n");
    EXPECT_EQ(readLog(m_log).size(), 2 * GetParam().transactions);
}

INSTANTIATE_TEST_SUITE_P(Table, LoopWithFullStandardOutput, testing::Values(
    LoopCase{"watch, CSV: the header is the first write", {"status", "--watch", "--csv"}, 0},
    LoopCase{"watch, text: the first poll", {"status", "--watch"}, 1},
    LoopCase{"watch, JSON: the first poll", {"--json", "status", "--watch"}, 1},
    // The simulator answers at address 1, and nothing at the others would.
    LoopCase{"scan: the first driver found", {"scan", "--timeout", "50"}, 1}));

}  // namespace
