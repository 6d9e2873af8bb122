// ports and scan: the machine's serial devices, and drivers found on a line by address, speed and
// parity; against the simulator program on a pseudo-terminal, which with --match-line answers
// only a master at its own speed and parity, as a real line does.
#include "cli/scan_progress.h"
#include "cli_run.h"
#include "simulator_process.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace {

using clitest::Args;
using clitest::describe;
using clitest::lines;
using clitest::runCli;
using clitest::SimulatorProcess;
using testsupport::ProgramResult;
using Json = nlohmann::ordered_json;

constexpr int kExitOk = 0;
constexpr int kExitBadArguments = 2;
constexpr int kExitNothingFound = 6;

// ---- ports ----

TEST(Ports, ListsTheMachinesDevicesOnePerLineWithoutAPort) {
    const ProgramResult text = runCli({"ports"});
    ASSERT_EQ(text.exitCode, kExitOk) << describe(text);
    EXPECT_EQ(text.err, "");
    const ProgramResult json = runCli({"ports", "--json"});
    ASSERT_EQ(json.exitCode, kExitOk) << describe(json);
    const Json listed = Json::parse(json.out, nullptr, false);
    ASSERT_TRUE(listed.is_object() && listed.contains("ports")) << json.out;

    const std::vector<std::string> textLines = lines(text.out);
    ASSERT_EQ(textLines.size(), listed["ports"].size()) << text.out << json.out;
    for (std::size_t i = 0; i < textLines.size(); ++i) {
        const std::string device = listed["ports"][i]["device"].get<std::string>();
        EXPECT_EQ(textLines[i].rfind(device + "  ", 0), 0u) << textLines[i];
        EXPECT_TRUE(std::filesystem::exists(device)) << device;
        for (const auto& name : listed["ports"][i]["byId"])
            EXPECT_NE(textLines[i].find(name.get<std::string>()), std::string::npos) << textLines[i];
    }
}

// ---- scan ----

// A driver at address 37, 19200 baud, odd parity: not the tool's defaults (address 1, 9600, e1).
class ScanAgainstSimulator : public testing::Test {
protected:
    ScanAgainstSimulator() : m_simulator({"--address", "37", "--baud", "19200", "--parity", "o1", "--match-line"}) {}
    void SetUp() override { ASSERT_TRUE(m_simulator.ready()) << m_simulator.startupOutput(); }

    ProgramResult cli(const Args& args) {
        Args all = {"--device", m_simulator.devicePath()};
        all.insert(all.end(), args.begin(), args.end());
        return runCli(all);
    }
    // The device information as `info` shows it at the driver's own setting, for comparison.
    Json infoTexts() {
        const ProgramResult info =
            cli({"--address", "37", "--baud", "19200", "--parity", "o1", "--json", "info"});
        EXPECT_EQ(info.exitCode, kExitOk) << describe(info);
        return Json::parse(info.out, nullptr, false)["texts"];
    }

    SimulatorProcess m_simulator;
};

TEST_F(ScanAgainstSimulator, AllSettingsFindTheDriverAtItsAddressSpeedAndParityOnly) {
    const ProgramResult result = cli({"scan", "--all-settings", "--addresses", "36-38", "--timeout", "50"});
    ASSERT_EQ(result.exitCode, kExitOk) << describe(result);
    EXPECT_EQ(result.err, "");  // standard error is a pipe here: no progress line
    const Json info = infoTexts();
    EXPECT_EQ(lines(result.out), std::vector<std::string>{"37  19200 o1  设备标识:" +
                                                          info["设备标识"].get<std::string>() + "  版本号:" +
                                                          info["版本号"].get<std::string>() + "  设备型号:" +
                                                          info["设备型号"].get<std::string>()});
}

TEST_F(ScanAgainstSimulator, JsonGivesTheSettingAndEveryDeviceInformationText) {
    const ProgramResult result =
        cli({"--json", "scan", "--all-settings", "--addresses", "37", "--timeout", "50"});
    ASSERT_EQ(result.exitCode, kExitOk) << describe(result);
    const Json scan = Json::parse(result.out, nullptr, false);
    ASSERT_FALSE(scan.is_discarded()) << result.out;
    EXPECT_EQ(scan["complete"], true);
    ASSERT_EQ(scan["found"].size(), 1u) << result.out;
    const Json& found = scan["found"][0];
    EXPECT_EQ(found["address"], 37);
    EXPECT_EQ(found["baud"], 19200);
    EXPECT_EQ(found["parity"], "o1");
    EXPECT_EQ(found["result"], 0);
    EXPECT_EQ(found["texts"], infoTexts());
}

// Without --all-settings only the connection options' speed and parity are tried, and only the
// addresses asked for: the frame log shows every probe sent.
struct SettingCase {
    Args options;
    const char* addresses;
    int exitCode;
    std::vector<int> probedAddresses;
};

void PrintTo(const SettingCase& c, std::ostream* os) {
    for (const std::string& option : c.options) *os << option << " ";
    *os << "--addresses " << c.addresses;
}

class ScanOneSetting : public ScanAgainstSimulator, public testing::WithParamInterface<SettingCase> {};

TEST_P(ScanOneSetting, ProbesEachAddressOfTheRangeOnceAtThatSetting) {
    const SettingCase& c = GetParam();
    const std::string log = testing::TempDir() + "qova-scan-frames-" + std::to_string(::getpid()) + ".csv";
    Args args = c.options;
    for (const char* option : {"--frame-log", log.c_str(), "scan", "--timeout", "50", "--addresses", c.addresses})
        args.push_back(option);
    const ProgramResult result = cli(args);
    EXPECT_EQ(result.exitCode, c.exitCode) << describe(result);
    if (c.exitCode == kExitNothingFound) {
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "no driver answered\n");
    } else {
        EXPECT_EQ(lines(result.out).size(), 1u) << result.out;
        EXPECT_EQ(result.out.rfind("37  19200 o1  ", 0), 0u) << result.out;
    }
    std::ifstream file(log);
    std::vector<int> probed;
    for (std::string line; std::getline(file, line);) {
        std::smatch match;
        // Each probe reads the 14 words of the device information from register 0.
        if (std::regex_search(line, match, std::regex(R"(,request,([0-9A-F]{2}) 03 00 00 00 0E )")))
            probed.push_back(std::stoi(match[1], nullptr, 16));
    }
    EXPECT_EQ(probed, c.probedAddresses);
    std::remove(log.c_str());
}

INSTANTIATE_TEST_SUITE_P(Table, ScanOneSetting, testing::Values(
    SettingCase{{}, "36-38", kExitNothingFound, {36, 37, 38}},  // 9600 e1: the driver is not listening
    SettingCase{{"--baud", "19200", "--parity", "o1"}, "35-38", kExitOk, {35, 36, 37, 38}},
    SettingCase{{"--baud", "19200", "--parity", "o1"}, "30-36", kExitNothingFound, {30, 31, 32, 33, 34, 35, 36}},
    SettingCase{{"--baud", "19200", "--parity", "e1"}, "37", kExitNothingFound, {37}}));

// A signal ends the scan at the next probe with what it found so far; a full scan of 128
// addresses would take 13 s more.
struct InterruptCase {
    int signal;
    bool json;
};

void PrintTo(const InterruptCase& c, std::ostream* os) { *os << strsignal(c.signal) << (c.json ? " json" : ""); }

class ScanInterrupted : public testing::TestWithParam<InterruptCase> {};

TEST_P(ScanInterrupted, EndsPromptlyWithWhatItFound) {
    SimulatorProcess simulator;  // address 1, the tool's default setting
    ASSERT_TRUE(simulator.ready()) << simulator.startupOutput();
    const std::string log = testing::TempDir() + "qova-scan-interrupted-" + std::to_string(::getpid()) + ".csv";
    Args args = {"--device", simulator.devicePath(), "--frame-log", log, "scan", "--timeout", "100"};
    if (GetParam().json) args.insert(args.begin(), "--json");
    testsupport::ChildProcess scan(clitest::cliArgs(args));
    if (GetParam().json) {
        // Nothing is printed before the end: wait for the probes of the first addresses in the log,
        // which is written out at least once a second.
        bool started = false;
        for (int attempt = 0; attempt < 100 && !started; ++attempt) {
            std::ifstream file(log);
            started = std::count(std::istreambuf_iterator<char>(file), {}, '\n') > 3;
            if (!started) scan.waitForLines(1, std::chrono::milliseconds(100));
        }
        ASSERT_TRUE(started);
    } else {
        ASSERT_TRUE(scan.waitForLines(1, std::chrono::seconds(10))) << scan.outputSoFar();
    }
    scan.sendSignal(GetParam().signal);
    const ProgramResult result = scan.finish(std::chrono::seconds(5));
    std::remove(log.c_str());
    ASSERT_FALSE(result.timedOut) << describe(result);
    EXPECT_EQ(result.exitCode, kExitOk) << describe(result);
    EXPECT_TRUE(std::regex_match(result.err, std::regex(R"(scan stopped after \d+ of 128 probes\n)"))) << result.err;
    if (GetParam().json) {
        const Json found = Json::parse(result.out, nullptr, false);
        ASSERT_FALSE(found.is_discarded()) << result.out;
        EXPECT_EQ(found["complete"], false);
        ASSERT_EQ(found["found"].size(), 1u);
        EXPECT_EQ(found["found"][0]["address"], 1);
    } else {
        const std::vector<std::string> out = lines(result.out);
        ASSERT_EQ(out.size(), 1u) << result.out;
        EXPECT_EQ(out[0].rfind("1  9600 e1  设备标识:", 0), 0u) << out[0];
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, ScanInterrupted,
                         testing::Values(InterruptCase{SIGINT, false}, InterruptCase{SIGTERM, false},
                                         InterruptCase{SIGINT, true}));

// ---- the progress line ----

// Runs the tool with standard error on a pseudo-terminal (standard output to /dev/null) and
// returns what the terminal received, once the tool has ended.
std::string standardErrorOnTerminal(const Args& args, int& exitCode) {
    int master = -1, slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return {};
    const Args argv = clitest::cliArgs(args);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(slave, STDERR_FILENO);
        std::vector<char*> pointers;
        for (const std::string& arg : argv) pointers.push_back(const_cast<char*>(arg.c_str()));
        pointers.push_back(nullptr);
        ::execv(pointers[0], pointers.data());
        ::_exit(127);
    }
    ::close(slave);
    std::string shown;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd fd{master, POLLIN, 0};
        if (::poll(&fd, 1, 200) <= 0) continue;
        char buffer[4096];
        const ssize_t count = ::read(master, buffer, sizeof buffer);
        if (count <= 0) break;  // EIO: the tool closed its last descriptor of the terminal
        shown.append(buffer, static_cast<std::size_t>(count));
    }
    ::kill(pid, SIGKILL);  // if it still runs past the deadline
    int status = 0;
    ::waitpid(pid, &status, 0);
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ::close(master);
    return shown;
}

TEST_F(ScanAgainstSimulator, OnATerminalTheProgressLineIsRewrittenAndClearedAtTheEnd) {
    int exitCode = -1;
    const std::string shown = standardErrorOnTerminal(
        {"--device", m_simulator.devicePath(), "scan", "--addresses", "36-37", "--timeout", "50"}, exitCode);
    EXPECT_EQ(exitCode, kExitNothingFound) << shown;
    EXPECT_NE(shown.find("\r\033[Kscanning 9600 e1 address 36, 0 of 2 probes, found 0"), std::string::npos) << shown;
    EXPECT_NE(shown.find("\r\033[Kscanning 9600 e1 address 37, 1 of 2 probes, found 0"), std::string::npos) << shown;
    // The line is erased before the closing message, which stands on a line of its own.
    EXPECT_NE(shown.find("found 0\r\033[Kno driver answered"), std::string::npos) << shown;
}

TEST(ScanProgress, WritesOnlyWhenShown) {
    const cli::ScanPosition position{19200, "o1", 37, 5, 24, 1};
    std::ostringstream shown, hidden;
    {
        cli::ScanProgress progress(shown, true);
        progress.show(position);
        cli::ScanProgress silent(hidden, false);
        silent.show(position);
        silent.clear();
    }
    EXPECT_EQ(shown.str(), "\r\033[Kscanning 19200 o1 address 37, 5 of 24 probes, found 1\r\033[K");
    EXPECT_EQ(hidden.str(), "");
}

// ---- arguments ----

struct BadScanCase {
    Args args;
    const char* message;
};

void PrintTo(const BadScanCase& c, std::ostream* os) {
    for (const std::string& arg : c.args) *os << arg << " ";
}

class BadScanArguments : public testing::TestWithParam<BadScanCase> {};

// Refused before any port is opened: the device does not even exist.
TEST_P(BadScanArguments, ExitTwoWithAMessage) {
    Args args = {"--device", "/nonexistent/qova-tty"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    const ProgramResult result = runCli(args);
    EXPECT_EQ(result.exitCode, kExitBadArguments) << describe(result);
    EXPECT_NE(result.err.find(GetParam().message), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
}

INSTANTIATE_TEST_SUITE_P(Table, BadScanArguments, testing::Values(
    BadScanCase{{"scan", "--timeout", "9"}, "--timeout: '9' is out of range 10..5000"},
    BadScanCase{{"scan", "--timeout", "5001"}, "--timeout: '5001' is out of range 10..5000"},
    BadScanCase{{"scan", "--timeout", "fast"}, "--timeout: 'fast' is not an integer"},
    BadScanCase{{"scan", "--addresses", "0-10"}, "--addresses: '0' is out of range 1..247"},
    BadScanCase{{"scan", "--addresses", "1-248"}, "--addresses: '248' is out of range 1..247"},
    BadScanCase{{"scan", "--addresses", "40-30"}, "--addresses: '40-30' ends before it starts"},
    BadScanCase{{"scan", "--addresses", "1-"}, "--addresses"},
    BadScanCase{{"scan", "--parity", "x1"}, "--parity"}));

// A port that cannot be opened at any setting is status 1; with --all-settings each setting the
// port refused is named (an adapter may refuse only some speeds, and the others are scanned).
TEST(ScanWithoutDevice, EverySettingRefusedIsStatusOne) {
    const std::string failure = "打开串口失败: /nonexistent/qova-tty: No such file or directory";
    const ProgramResult one = runCli({"--device", "/nonexistent/qova-tty", "scan"});
    EXPECT_EQ(one.exitCode, 1) << describe(one);
    EXPECT_EQ(one.err, failure + "\n");
    const ProgramResult all = runCli({"--device", "/nonexistent/qova-tty", "scan", "--all-settings"});
    EXPECT_EQ(all.exitCode, 1) << describe(all);
    const std::vector<std::string> refused = lines(all.err);
    ASSERT_EQ(refused.size(), 24u) << all.err;
    EXPECT_EQ(refused.front(), "9600 n2 skipped: " + failure);
    EXPECT_EQ(refused.back(), "115200 n1 skipped: " + failure);
    EXPECT_EQ(all.out, "");
}

TEST(BadScanArguments, ScanNeedsADevice) {
    const ProgramResult result = runCli({"scan"});
    EXPECT_EQ(result.exitCode, kExitBadArguments) << describe(result);
    EXPECT_NE(result.err.find("one of --device PATH or --com N is required"), std::string::npos) << result.err;
}

}  // namespace
