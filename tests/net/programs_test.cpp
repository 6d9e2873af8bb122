// The programs on network lines, run as a user runs them: the simulated driver listening as a
// serial server and as a Modbus TCP gateway, mbpoll -m tcp against it, and qova-tk3-cli reaching
// it (and ser2net) by name, scanning through the gateway, watching across a restart, and
// failing clearly where a line cannot be had.
#include "driver/register_map.h"
#include "ser2net_process.h"
#include "sim/register_image.h"
#include "sim/simulated_driver.h"
#include "support/child_process.h"
#include "support/pty_pair.h"
#include "tcp_peer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

namespace nettest {
namespace {

using namespace std::chrono_literals;
using testsupport::ChildProcess;
using testsupport::ProgramResult;
using Args = std::vector<std::string>;

// The exit statuses the CLI is expected to return. Opening the line fails with 1. Arguments
// refused before any line is touched give 2. A Modbus exchange that fails after the line opened
// gives 3.
constexpr int kExitOk = 0;
constexpr int kExitOpenFailed = 1;
constexpr int kExitBadArguments = 2;
constexpr int kExitModbusFailure = 3;

// Puts the exit status, a timeout mark and both output streams into one message, so a failed
// expectation shows everything the program printed.
std::string describe(const ProgramResult& result) {
    return "exit " + std::to_string(result.exitCode) + (result.timedOut ? " (timed out)" : "") + "\nstdout:\n" +
           result.out + "stderr:\n" + result.err;
}

// Runs the CLI with `args` placed after the program path that the build gives as QOVA_CLI_PROGRAM.
ProgramResult cli(const Args& args) {
    Args argv = {QOVA_CLI_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    return testsupport::runProgram(argv);
}

// qova-tk3-sim --listen URL: the address it prints first is what a master connects to.
class ListeningSimulator {
public:
    // Starts the simulator and waits up to 10 s for its first output line. If no line arrives,
    // m_url stays empty, which is why each test asserts a non-empty url() before using it.
    explicit ListeningSimulator(const std::string& listen, Args options = {}) {
        Args argv = {QOVA_SIM_PROGRAM, "--listen", listen};
        argv.insert(argv.end(), options.begin(), options.end());
        m_process = std::make_unique<ChildProcess>(argv);
        if (const auto line = m_process->firstLine(10s)) m_url = *line;
    }
    ~ListeningSimulator() { stop(); }
    ListeningSimulator(const ListeningSimulator&) = delete;
    ListeningSimulator& operator=(const ListeningSimulator&) = delete;

    const std::string& url() const { return m_url; }
    std::string port() const { return m_url.substr(m_url.rfind(':') + 1); }
    // Resetting m_process makes any later call, including the destructor's, return an empty result
    // without signalling again.
    ProgramResult stop() {
        if (!m_process) return {};
        m_process->sendSignal(SIGTERM);
        ProgramResult result = m_process->finish(5s);
        m_process.reset();
        return result;
    }

private:
    std::unique_ptr<ChildProcess> m_process;
    std::string m_url;
};

// ---- the simulated driver's listener ----

TEST(SimulatorListening, PrintsTheAddressItListensOnAndEndsOnSigterm) {
    // Port 0 lets the system choose, so the printed address must name the loopback and a nonzero
    // port.
    ListeningSimulator sim("modbus-tcp://:0");
    ASSERT_FALSE(sim.url().empty());
    EXPECT_TRUE(std::regex_match(sim.url(), std::regex(R"(modbus-tcp://127\.0\.0\.1:[1-9][0-9]*)"))) << sim.url();
    const ProgramResult result = sim.stop();
    EXPECT_EQ(result.exitCode, 0) << describe(result);
}

TEST(SimulatorListening, RefusesWhatItCannotServe) {
    // Each URL is copied into a std::string so it can be joined into the expected message. Every
    // one must be refused as an argument error that quotes it.
    for (const std::string listen : {"rfc2217://:0", "socket://127.0.0.1", "/dev/ttyS0", "modbus-tcp://:99999"}) {
        const ProgramResult result = testsupport::runProgram({QOVA_SIM_PROGRAM, "--listen", listen});
        EXPECT_EQ(result.exitCode, kExitBadArguments) << listen << "\n" << describe(result);
        EXPECT_NE(result.err.find("--listen: '" + listen + "'"), std::string::npos) << result.err;
    }
    // --listen and --link together are refused as well.
    const ProgramResult both = testsupport::runProgram({QOVA_SIM_PROGRAM, "--listen", "socket://:0", "--link", "/tmp/x"});
    EXPECT_EQ(both.exitCode, kExitBadArguments) << describe(both);
}

TEST(SimulatorListening, APortInUseIsAClearFailure) {
    // The first simulator holds a port. A second one asked for that same port must exit with 1 and
    // give the system's error text.
    ListeningSimulator first("socket://:0");
    ASSERT_FALSE(first.url().empty());
    const ProgramResult second =
        testsupport::runProgram({QOVA_SIM_PROGRAM, "--listen", "socket://127.0.0.1:" + first.port()});
    EXPECT_EQ(second.exitCode, 1) << describe(second);
    EXPECT_NE(second.err.find("cannot listen: socket://127.0.0.1:" + first.port() + ": Address already in use"),
              std::string::npos)
        << second.err;
}

// ---- mbpoll -m tcp, a Modbus TCP master written by others ----

std::map<unsigned, long> mbpollValues(const std::string& out) {
    // Collects each "[N]: value" pair mbpoll prints, keyed by register number. A repeated number
    // keeps the later value.
    std::map<unsigned, long> result;
    static const std::regex line(R"(\[(\d+)\]:\s+(-?\d+))");
    for (std::sregex_iterator it(out.begin(), out.end(), line), end; it != end; ++it)
        result[std::stoul((*it)[1])] = std::stol((*it)[2]);
    return result;
}

TEST(MbpollTcp, ReadsAndWritesThroughTheSimulatorsGateway) {
    ASSERT_FALSE(std::string(QOVA_MBPOLL).empty()) << "mbpoll is not installed; scripts/setup installs it";
    ListeningSimulator sim("modbus-tcp://127.0.0.1:0");
    ASSERT_FALSE(sim.url().empty());
    // The unit number sits at index 4, right after "-a", so the third run can replace it in a copy
    // of these arguments.
    const Args common = {QOVA_MBPOLL, "-m", "tcp", "-a", "1", "-p", sim.port(), "-0", "-1", "-o", "1", "-t", "4"};

    // The status block, 30 registers from 0x10.
    Args read = common;
    // Register 16 is 0x10. Reading 30 registers must yield exactly 30 parsed entries.
    read.insert(read.end(), {"-r", "16", "-c", "30", "127.0.0.1"});
    const ProgramResult status = testsupport::runProgram(read);
    ASSERT_EQ(status.exitCode, 0) << describe(status);
    const auto values = mbpollValues(status.out);
    ASSERT_EQ(values.size(), 30u) << status.out;
    EXPECT_EQ(values.at(sim::fieldRegister(driver::kRealtimeStatus, "supply-voltage")), 240);

    Args write = common;
    // Writes 1234 to 0x60 with mbpoll, then reads it back with the CLI through the same gateway,
    // showing the write reached the driver.
    write.insert(write.end(), {"-r", "0x60", "127.0.0.1", "1234"});
    const ProgramResult written = testsupport::runProgram(write);
    ASSERT_EQ(written.exitCode, 0) << describe(written);
    const ProgramResult back = cli({"--device", sim.url(), "reg", "read", "0x60"});
    ASSERT_EQ(back.exitCode, kExitOk) << describe(back);
    EXPECT_NE(back.out.find("1234"), std::string::npos) << back.out;

    // A unit nobody answers for: the gateway's exception 11, as mbpoll reports it.
    Args other = common;
    // Index 4 is the value after "-a", so this run asks unit 9, which the simulator does not
    // serve.
    other[4] = "9";
    other.insert(other.end(), {"-r", "0", "-c", "1", "127.0.0.1"});
    const ProgramResult nobody = testsupport::runProgram(other);
    EXPECT_NE(nobody.exitCode, 0) << describe(nobody);
    EXPECT_NE((nobody.out + nobody.err).find("Target device failed to respond"), std::string::npos)
        << describe(nobody);
}

// ---- qova-tk3-cli by name ----

TEST(CliOnNetworkLines, ReadsThroughEachKindOfLine) {
    ListeningSimulator gateway("modbus-tcp://:0");
    ListeningSimulator server("socket://localhost:0");
    ASSERT_FALSE(gateway.url().empty());
    ASSERT_FALSE(server.url().empty());
    // Each URL is tried both directly as --device and under a COM number.
    for (const std::string& url : {gateway.url(), server.url()}) {
        const ProgramResult info = cli({"--device", url, "info"});
        EXPECT_EQ(info.exitCode, kExitOk) << url << "\n" << describe(info);
        EXPECT_NE(info.out.find("版本号:1.03"), std::string::npos) << info.out;
        // --com N=NAME is the same line under a number.
        const ProgramResult ident = cli({"--com", "5=" + url, "ident"});
        EXPECT_EQ(ident.exitCode, kExitOk) << url << "\n" << describe(ident);
        EXPECT_NE(ident.out.find("QOVA-TK3"), std::string::npos) << ident.out;
    }
}

TEST(CliOnNetworkLines, TheFrameLogShowsTheBytesOnTheLine) {
    ListeningSimulator gateway("modbus-tcp://:0");
    ASSERT_FALSE(gateway.url().empty());
    // mkdtemp replaces the XXXXXX in place, so `directory` holds the created path afterwards.
    char directory[] = "/tmp/qova-net-log-XXXXXX";
    ASSERT_NE(::mkdtemp(directory), nullptr);
    const std::string log = std::string(directory) + "/frames.csv";
    const ProgramResult result = cli({"--device", gateway.url(), "--frame-log", log, "reg", "read", "0x01"});
    ASSERT_EQ(result.exitCode, kExitOk) << describe(result);
    std::ifstream file(log);
    std::stringstream text;
    text << file.rdbuf();
    // Transaction 1, protocol 0, 6 bytes for unit 1 and the PDU; the answer with the same header.
    EXPECT_NE(text.str().find(",request,00 01 00 00 00 06 01 03 00 01 00 01,0,"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find(",answer,00 01 00 00 00 05 01 03 02 01 03,0,"), std::string::npos) << text.str();
    // The log is removed first because rmdir only removes an empty directory.
    std::remove(log.c_str());
    ::rmdir(directory);
}

// Through a gateway every address is answered: those without a driver with exception 11, which
// is nobody there, not a device.
TEST(CliOnNetworkLines, ScanThroughAGatewayFindsOnlyTheDriver) {
    // The driver answers at address 3, so only that address of the five scanned may appear.
    ListeningSimulator gateway("modbus-tcp://:0", {"--address", "3"});
    ASSERT_FALSE(gateway.url().empty());
    const ProgramResult result = cli({"--device", gateway.url(), "scan", "--addresses", "1-5", "--timeout", "1000"});
    EXPECT_EQ(result.exitCode, kExitOk) << describe(result);
    EXPECT_EQ(result.out, "3  9600 e1  设备标识:0x5403  版本号:1.03  设备型号:QOVA-TK3\n") << describe(result);
}

TEST(CliOnNetworkLines, ScanOfEverySettingIsRefusedWhereNoSettingCanBeChanged) {
    // The expected result is an argument error, so the refusal must come before either port is
    // opened.
    for (const std::string url : {"socket://127.0.0.1:1", "modbus-tcp://127.0.0.1:1"}) {
        const ProgramResult result = cli({"--device", url, "scan", "--all-settings"});
        EXPECT_EQ(result.exitCode, kExitBadArguments) << describe(result);
        EXPECT_NE(result.err.find("--all-settings: " + url + " cannot change the speed or parity"), std::string::npos)
            << result.err;
    }
}

// Through RFC 2217 every setting is set on the server in turn: the driver at 19200 and odd
// parity, which it checks on its side of ser2net's line, is found at that setting alone.
TEST(CliOnNetworkLines, ScanOfEverySettingThroughRfc2217FindsTheDriversSetting) {
    // ser2net runs in RFC 2217 mode between the driver's pseudo-terminal and the CLI, which lets
    // the CLI change speed and parity remotely. The 50 ms timeout keeps a scan across every
    // setting short.
    sim::SimOptions options;
    options.line = {19200, platform::Parity::Odd, 8, platform::StopBits::One};
    options.matchLine = true;
    sim::SimulatedDriver driver(options);
    ASSERT_TRUE(driver.startOnPseudoTerminal());
    Ser2netProcess server(driver.slavePath(), Ser2netProcess::Mode::Rfc2217);
    ASSERT_TRUE(server.ready()) << server.failure();
    const ProgramResult result =
        cli({"--device", server.url(), "scan", "--all-settings", "--addresses", "1-2", "--timeout", "50"});
    EXPECT_EQ(result.exitCode, kExitOk) << describe(result);
    EXPECT_EQ(result.out, "1  19200 o1  设备标识:0x5403  版本号:1.03  设备型号:QOVA-TK3\n") << describe(result);
}

// One case for CliLineFailure. `name` becomes the test name's suffix and is what PrintTo shows.
struct OpenFailure {
    const char* name;
    Args args;
    int exitCode;
    std::string error;  // the last line of standard error
};

// gtest calls PrintTo to show a parameter, and printing only the name keeps failure output short.
void PrintTo(const OpenFailure& c, std::ostream* os) { *os << c.name; }

class CliLineFailure : public ::testing::TestWithParam<OpenFailure> {};

TEST_P(CliLineFailure, SaysWhichLineAndWhy) {
    const ProgramResult result = cli(GetParam().args);
    EXPECT_EQ(result.exitCode, GetParam().exitCode) << describe(result);
    // The error is matched as a substring of stderr, while stdout must be empty.
    EXPECT_NE(result.err.find(GetParam().error), std::string::npos) << describe(result);
    EXPECT_EQ(result.out, "");
}

// Built at namespace scope, so closedPort() runs during static initialisation, before any test.
const std::string kClosed = "socket://127.0.0.1:" + std::to_string(closedPort());

// The final lambda turns each case's name into the generated test name, e.g.
// Lines/CliLineFailure.SaysWhichLineAndWhy/refused.
INSTANTIATE_TEST_SUITE_P(
    Lines, CliLineFailure,
    ::testing::Values(
        OpenFailure{"refused", {"--device", kClosed, "info"}, kExitOpenFailed, "打开串口失败: " + kClosed + ": Connection refused\n"},
        OpenFailure{"refused_as_com", {"--com", "3=" + kClosed, "info"}, kExitOpenFailed, "打开串口失败: " + kClosed + ": Connection refused\n"},
        OpenFailure{"no_port", {"--device", "socket://127.0.0.1", "info"}, kExitBadArguments,
                    "--device: 'socket://127.0.0.1': the port is missing (HOST:PORT)\n"},
        OpenFailure{"bad_port", {"--com", "2=modbus-tcp://gw:70000", "info"}, kExitBadArguments,
                    "--com: 'modbus-tcp://gw:70000': '70000' is not a port number (1..65535)\n"},
        OpenFailure{"unknown_kind", {"--device", "telnet://gw:23", "info"}, kExitBadArguments,
                    "--device: 'telnet://gw:23': unknown kind of line"},
        OpenFailure{"rs485_on_a_server", {"--device", kClosed, "--rs485", "info"}, kExitOpenFailed,
                    "打开串口失败: " + kClosed + ": RS-485 mode is for a local serial device; a serial server sets up its own line\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A pseudo-terminal rejects the RS-485 ioctl, so the open fails with ENOTTY's text, "Inappropriate
// ioctl for device".
TEST(CliOnLocalLines, Rs485OnADeviceWithoutItFailsClearly) {
    testsupport::PtyPair pty;
    const ProgramResult result = cli({"--device", pty.slavePath(), "--rs485", "info"});
    EXPECT_EQ(result.exitCode, kExitOpenFailed) << describe(result);
    EXPECT_NE(result.err.find("打开串口失败: " + pty.slavePath() +
                              ": no RS-485 mode on this device (Inappropriate ioctl for device)\n"),
              std::string::npos)
        << result.err;
}

// A server that stops is a line that hung up: the watch says so, connects again once the server
// is back on its address, and polls the new driver behind it.
TEST(CliOnNetworkLines, StatusWatchConnectsAgainAfterTheServerComesBack) {
    // Held in a unique_ptr so the server can be stopped and replaced at the same address while the
    // watch keeps running.
    auto server = std::make_unique<ListeningSimulator>("socket://:0");
    ASSERT_FALSE(server->url().empty());
    const std::string url = server->url();
    // "lock 500" is sent to the first driver before watching, which is then expected to show
    // 50.0%. After the restart, 0.0% shows the watch is polling the fresh driver instead.
    ASSERT_EQ(cli({"--device", url, "lock", "500"}).exitCode, kExitOk);
    ChildProcess watch({QOVA_CLI_PROGRAM, "--device", url, "status", "--watch"});
    // Waits up to 15 s for `text` at or after `from`. Each round asks for one line more than has
    // been printed, with a 200 ms wait, so the deadline is rechecked often.
    const auto prints = [&watch](const std::string& text, std::size_t from) {
        const auto deadline = std::chrono::steady_clock::now() + 15s;
        while (std::chrono::steady_clock::now() < deadline && watch.outputSoFar().find(text, from) == std::string::npos)
            watch.waitForLines(std::count(watch.outputSoFar().begin(), watch.outputSoFar().end(), '\n') + 1, 200ms);
        return watch.outputSoFar().find(text, from) != std::string::npos;
    };
    ASSERT_TRUE(prints("输出PWM:50.0%", 0)) << watch.outputSoFar();

    server->stop();
    // `url` carries the port the first server printed, so the new one listens on the same port;
    // the assert checks that it printed the same address.
    server = std::make_unique<ListeningSimulator>(url);  // the same address, a fresh driver
    ASSERT_EQ(server->url(), url);
    // Only output printed after the restart counts toward finding 0.0%.
    const std::size_t restartedAt = watch.outputSoFar().size();
    EXPECT_TRUE(prints("输出PWM:0.0%", restartedAt)) << watch.outputSoFar().substr(restartedAt);

    // SIGINT ends the watch, which must exit 0 after reporting both the hangup and the
    // reconnection on stderr.
    watch.sendSignal(SIGINT);
    const ProgramResult result = watch.finish(5s);
    EXPECT_EQ(result.exitCode, kExitOk) << describe(result);
    EXPECT_NE(result.err.find("the line hung up"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("the port is open again"), std::string::npos) << result.err;
}

// A one-shot command on a line that drops: a Modbus failure (status 3), at once, not a hang.
TEST(CliOnNetworkLines, AConnectionThatDropsIsAModbusFailure) {
    // While nothing has arrived, the handler returns no actions. Once request bytes are pending,
    // it returns a single action with empty bytes and its flag set. The CLI must then report a
    // Modbus failure.
    TcpPeer peer([](Bytes& pending) {
        if (pending.empty()) return std::vector<Action>{};
        return std::vector<Action>{{{}, true}};
    });
    const ProgramResult result = cli({"--device", peer.url("socket"), "info"});
    EXPECT_EQ(result.exitCode, kExitModbusFailure) << describe(result);
    // stderr must be exactly this one line.
    EXPECT_EQ(result.err, "通讯超时\n");
}

}  // namespace
}  // namespace nettest
