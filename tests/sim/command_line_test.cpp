// The command line of qova-tk3-sim turned into the driver's options.
#include "sim/command_line.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Puts the program name first as argv[0]. An int result is the exit code of a refused command
// line, and the error stream's text is copied to *err when asked for.
std::variant<sim::CommandLine, int> parse(std::vector<std::string> arguments, std::string* err = nullptr) {
    arguments.insert(arguments.begin(), "qova-tk3-sim");
    std::vector<const char*> argv;
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    std::ostringstream out, errors;
    auto parsed = sim::parseCommandLine(static_cast<int>(argv.size()), argv.data(), out, errors);
    if (err) *err = errors.str();
    return parsed;
}

TEST(CommandLine, DefaultsToSlave1At9600EvenParity) {
    const auto parsed = parse({});
    ASSERT_TRUE(std::holds_alternative<sim::CommandLine>(parsed));
    const auto& line = std::get<sim::CommandLine>(parsed);
    EXPECT_EQ(line.options.address, 1);
    EXPECT_EQ(line.options.line, (platform::SerialSettings{9600, platform::Parity::Even, 8, platform::StopBits::One}));
    EXPECT_EQ(line.linkPath, "");
    EXPECT_EQ(line.devicePath, "");
    EXPECT_FALSE(line.options.pace || line.options.silent || line.options.noBlockB);
    EXPECT_EQ(line.options.mappingEntries, 8);
}

// Each case pairs a --parity text with the parity and stop bits it must give; data bits stay 8 in
// every case.
struct ParityCase {
    const char* text;
    platform::Parity parity;
    platform::StopBits stopBits;
};

class ParityChoice : public ::testing::TestWithParam<ParityCase> {};

TEST_P(ParityChoice, SetsParityAndStopBits) {
    const auto parsed = parse({"--parity", GetParam().text});
    ASSERT_TRUE(std::holds_alternative<sim::CommandLine>(parsed));
    const auto& line = std::get<sim::CommandLine>(parsed).options.line;
    EXPECT_EQ(line.parity, GetParam().parity);
    EXPECT_EQ(line.stopBits, GetParam().stopBits);
    EXPECT_EQ(line.dataBits, 8);
}

// n2 and n1 differ only in stop bits.
INSTANTIATE_TEST_SUITE_P(Table, ParityChoice,
                         ::testing::Values(ParityCase{"n2", platform::Parity::None, platform::StopBits::Two},
                                           ParityCase{"o1", platform::Parity::Odd, platform::StopBits::One},
                                           ParityCase{"e1", platform::Parity::Even, platform::StopBits::One},
                                           ParityCase{"n1", platform::Parity::None, platform::StopBits::One}));

// Flags and valued options are mixed in one command line. 128 lies inside the address range, while
// 300 in the tests below does not.
TEST(CommandLine, TakesEveryOption) {
    const auto parsed = parse({"--device", "/dev/ttyUSB0", "--address", "128", "--baud", "115200", "--pace",
                               "--no-block-b", "--no-ext-pid", "--no-gpio-b", "--mapping-entries", "4", "--silent",
                               "--bad-crc-every", "3", "--delay", "250"});
    ASSERT_TRUE(std::holds_alternative<sim::CommandLine>(parsed));
    const auto& line = std::get<sim::CommandLine>(parsed);
    const sim::SimOptions& o = line.options;
    EXPECT_EQ(line.devicePath, "/dev/ttyUSB0");
    EXPECT_EQ(o.address, 128);
    EXPECT_EQ(o.line.baud, 115200u);
    EXPECT_TRUE(o.pace && o.noBlockB && o.noExtPid && o.noGpioB && o.silent);
    EXPECT_EQ(o.mappingEntries, 4);
    EXPECT_EQ(o.badCrcEvery, 3u);
    EXPECT_EQ(o.delayMs, 250u);
}

TEST(CommandLine, TakesTheLinkPath) {
    const auto parsed = parse({"--link", "/tmp/ttyQOVA"});
    ASSERT_TRUE(std::holds_alternative<sim::CommandLine>(parsed));
    EXPECT_EQ(std::get<sim::CommandLine>(parsed).linkPath, "/tmp/ttyQOVA");
}

// An empty --link value is a usage error naming the option, not an empty linkPath, which means no
// link.
TEST(CommandLine, RefusesAnEmptyPath) {
    std::string err;
    const auto parsed = parse({"--link", ""}, &err);
    ASSERT_TRUE(std::holds_alternative<int>(parsed));
    EXPECT_EQ(std::get<int>(parsed), sim::kUsageExitCode);
    EXPECT_NE(err.find("--link"), std::string::npos);
}

// 300 is outside the address range, so parsing fails with the usage exit code and the message
// names --address.
TEST(CommandLine, NamesTheBadArgument) {
    std::string err;
    const auto parsed = parse({"--address", "300"}, &err);
    ASSERT_TRUE(std::holds_alternative<int>(parsed));
    EXPECT_EQ(std::get<int>(parsed), sim::kUsageExitCode);
    EXPECT_NE(err.find("--address"), std::string::npos) << err;
}

// A text that is no number is called so, whichever numeric option it is given to, and not "not
// in range", which would send a person looking for the wrong mistake; a number outside its range
// is still called that.
TEST(CommandLine, CallsANumericOptionsTextThatIsNoNumberSo) {
    // '1x' starts with a digit, so it checks that the whole text must be a number.
    for (const char* option : {"--address", "--baud", "--mapping-entries", "--bad-crc-every", "--delay"}) {
        std::string err;
        const auto parsed = parse({option, "1x"}, &err);
        ASSERT_TRUE(std::holds_alternative<int>(parsed)) << option;
        EXPECT_EQ(std::get<int>(parsed), sim::kUsageExitCode);
        EXPECT_NE(err.find(std::string(option) + ": '1x' is not a number"), std::string::npos) << err;
        EXPECT_EQ(err.find("range"), std::string::npos) << err;
    }
    std::string err;
    parse({"--address", "300"}, &err);
    EXPECT_NE(err.find("range"), std::string::npos) << err;
    // 0x10 parses, so a hexadecimal text counts as a number for --address.
    EXPECT_TRUE(std::holds_alternative<sim::CommandLine>(parse({"--address", "0x10"})));
}

}  // namespace

namespace {

struct ListenCase {
    const char* text;
    platform::LineKind kind;
    const char* host;
    std::uint16_t port;
};

// gtest uses this to show the listen text for a case in failure output.
void PrintTo(const ListenCase& c, std::ostream* os) { *os << c.text; }

class ListenName : public ::testing::TestWithParam<ListenCase> {};

TEST_P(ListenName, IsTaken) {
    const auto parsed = parse({"--listen", GetParam().text});
    ASSERT_TRUE(std::holds_alternative<sim::CommandLine>(parsed));
    const auto& listen = std::get<sim::CommandLine>(parsed).listen;
    ASSERT_TRUE(listen);
    EXPECT_EQ(listen->kind, GetParam().kind);
    EXPECT_EQ(listen->host, GetParam().host);
    EXPECT_EQ(listen->port, GetParam().port);
}

INSTANTIATE_TEST_SUITE_P(Table, ListenName,
                         ::testing::Values(ListenCase{"socket://:5020", platform::LineKind::RawTcp, "127.0.0.1", 5020},
                                           ListenCase{"modbus-tcp://0.0.0.0:0", platform::LineKind::ModbusTcp, "0.0.0.0", 0},
                                           ListenCase{"modbus-tcp://[::1]:502", platform::LineKind::ModbusTcp, "::1", 502}));

TEST(CommandLine, RefusesWhatItCannotListenOn) {
    // Each text is refused for a different reason: a scheme it cannot listen on, an empty port, a
    // port above 65535, a device path, and a port with no colon before it.
    for (const char* text : {"rfc2217://:2217", "socket://:", "socket://:65536", "/dev/ttyS0", "socket://5020"}) {
        std::string err;
        const auto parsed = parse({"--listen", text}, &err);
        ASSERT_TRUE(std::holds_alternative<int>(parsed)) << text;
        EXPECT_EQ(std::get<int>(parsed), sim::kUsageExitCode);
        EXPECT_NE(err.find(std::string("--listen: '") + text + "'"), std::string::npos) << err;
    }
    // Without --listen the optional stays empty.
    EXPECT_FALSE(std::get<sim::CommandLine>(parse({})).listen);
    // --listen and --device cannot be given together.
    EXPECT_TRUE(std::holds_alternative<int>(parse({"--listen", "socket://:0", "--device", "/dev/ttyS0"})));
}

}  // namespace
