// The qova-tk3-sim program: the path on its first line, the link, SIGTERM and SIGINT, serving a
// given device, and the refusal of bad arguments.
#include "line_client.h"
#include "support/child_process.h"
#include "support/pty_pair.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace simtest {
namespace {

using testsupport::ChildProcess;
using testsupport::ProgramResult;
using testsupport::runProgram;

namespace fs = std::filesystem;

// Reads one holding register at address 0x0001 of node 1. The expected answer holds byte count 2
// and the value 0x0103, framed by the same helper so the two compare byte for byte.
const Bytes kReadFirmware = requestFrame(1, {0x03, 0x00, 0x01, 0x00, 0x01});
const Bytes kFirmwareAnswer = requestFrame(1, {0x03, 0x02, 0x01, 0x03});

class Program : public ::testing::Test {
protected:
    // mkdtemp rewrites the XXXXXX in place, which is why the pattern is a writable array and not a
    // literal; a failure here stops the test before it runs.
    void SetUp() override {
        char pattern[] = "/tmp/qova-sim-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    // remove_all also takes away any link or file a test left in the directory.
    void TearDown() override { fs::remove_all(m_dir); }

    // QOVA_SIM_PROGRAM becomes argv[0], and posix_spawn runs argv[0] as a path without a PATH
    // search, so it must name the program file itself.
    static std::vector<std::string> simulator(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), QOVA_SIM_PROGRAM);
        return arguments;
    }

    fs::path m_dir;
};

// The first line of output is the pseudo-terminal path, and the link must point exactly there.
// Then one request goes through the link, and on SIGTERM the program exits with 0 and removes the
// link.
TEST_F(Program, PrintsThePathLinksItAndEndsCleanlyOnSigterm) {
    const fs::path link = m_dir / "ttyQOVA";
    ChildProcess child(simulator({"--link", link.string()}));
    ASSERT_TRUE(child.started());
    const auto path = child.firstLine(5s);
    ASSERT_TRUE(path) << "no first line";
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), *path);
    {
        LineClient client(link.string());
        ASSERT_TRUE(client.isOpen());
        EXPECT_EQ(client.transact(kReadFirmware), kFirmwareAnswer);
    }
    child.sendSignal(SIGTERM);
    const ProgramResult result = child.finish(5s);
    EXPECT_TRUE(result.exited) << "signal " << result.termSignal;
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // symlink_status looks at the link itself, so a link left behind counts even if its target has
    // already gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
}

// With address 5, a request to node 1 gets no answer and the same read to node 5 is answered.
// rfind at position 0 is a test for the /dev/pts/ prefix.
TEST_F(Program, EndsCleanlyOnSigintWithoutALink) {
    ChildProcess child(simulator({"--address", "5", "--parity", "n2", "--baud", "19200"}));
    const auto path = child.firstLine(5s);
    ASSERT_TRUE(path);
    EXPECT_EQ(path->rfind("/dev/pts/", 0), 0u) << *path;
    {
        LineClient client(*path);
        EXPECT_TRUE(client.transact(requestFrame(1, {0x03, 0x00, 0x01, 0x00, 0x01})).empty());
        EXPECT_EQ(client.transact(requestFrame(5, {0x03, 0x00, 0x01, 0x00, 0x01})),
                  requestFrame(5, {0x03, 0x02, 0x01, 0x03}));
    }
    child.sendSignal(SIGINT);
    const ProgramResult result = child.finish(5s);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, 0);
}

// --no-block-b makes a read of four registers at 0x0070 answer exception 0x83 with code 02.
// --mapping-entries 3 makes an upload of subindex 4 fail. The SDO request is a write of six
// registers from 0x0200 (12 data bytes). Its reply is read back as 17 bytes: address, function and
// count, then 12 data bytes and 2 of CRC.
TEST_F(Program, FaultOptionsReachTheDriver) {
    ChildProcess child(simulator({"--no-block-b", "--mapping-entries", "3"}));
    const auto path = child.firstLine(5s);
    ASSERT_TRUE(path);
    LineClient client(*path);
    EXPECT_EQ(client.transact(requestFrame(1, {0x03, 0x00, 0x70, 0x00, 0x04})), requestFrame(1, {0x83, 0x02}));
    // Upload of mapping subindex 4 of TPDO1: no such subindex.
    EXPECT_FALSE(client
                     .transact(requestFrame(1, {0x10, 0x02, 0x00, 0x00, 0x06, 0x0C, 0x00, 0x40, 0x1A, 0x00, 0x00, 0x04,
                                                0x00, 0x00, 0x00, 0x00, 0x00, 0x00}))
                     .empty());
    const Bytes reply = client.transact(requestFrame(1, {0x03, 0x02, 0x00, 0x00, 0x06}));
    ASSERT_EQ(reply.size(), 17u);
    EXPECT_EQ(wordAt(reply, 3), 0x80);
    // Words 4 and 5 hold the abort code, high word first; 0x06090011 is the CiA 301 code for a
    // missing subindex.
    EXPECT_EQ(std::uint32_t{wordAt(reply, 11)} << 16 | wordAt(reply, 13), 0x06090011u);
}

// A dangling link from an earlier run is replaced by one to the new path, not refused.
TEST_F(Program, ReplacesALinkLeftByAnEarlierRun) {
    const fs::path link = m_dir / "ttyQOVA";
    fs::create_symlink("/dev/pts/does-not-exist", link);
    ChildProcess child(simulator({"--link", link.string()}));
    const auto path = child.firstLine(5s);
    ASSERT_TRUE(path);
    EXPECT_EQ(fs::read_symlink(link), *path);
    child.sendSignal(SIGTERM);
    EXPECT_EQ(child.finish(5s).exitCode, 0);
}

// A regular file at the link path ends the program with code 1 and nothing on stdout, and the file
// keeps its content.
TEST_F(Program, LeavesAFileAtTheLinkPathAlone) {
    const fs::path file = m_dir / "notes";
    std::ofstream(file) << "keep me";
    const ProgramResult result = runProgram(simulator({"--link", file.string()}), 5s);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("not a symbolic link"), std::string::npos) << result.err;
    std::string content;
    std::getline(std::ifstream(file), content);
    EXPECT_EQ(content, "keep me");
}

// The program serves the slave of a pair the test owns, so the test plays the line from the master
// side with raw reads and writes.
TEST_F(Program, ServesADeviceAndEndsWhenItHangsUp) {
    testsupport::PtyPair line;
    ChildProcess child(simulator({"--device", line.slavePath()}));
    const auto path = child.firstLine(5s);
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, line.slavePath());
    ASSERT_EQ(::write(line.masterFd(), kReadFirmware.data(), kReadFirmware.size()),
              static_cast<ssize_t>(kReadFirmware.size()));
    Bytes answer;
    // At most 100 reads with a 10 ms pause after each empty one give the answer about a second to
    // arrive.
    for (int i = 0; i < 100 && answer.size() < kFirmwareAnswer.size(); ++i) {
        std::uint8_t buffer[64];
        const ssize_t count = ::read(line.masterFd(), buffer, sizeof buffer);
        if (count > 0)
            answer.insert(answer.end(), buffer, buffer + count);
        else
            std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(answer, kFirmwareAnswer);
    line.closeMaster();  // the adapter is pulled
    // timedOut false means the program ended by itself within 5 s after the hang-up and was not
    // killed by finish.
    const ProgramResult result = child.finish(5s);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("hung up"), std::string::npos) << result.err;
}

// A device path that does not exist ends the program with code 1 and a message.
TEST_F(Program, ADeviceThatCannotBeOpenedFails) {
    const ProgramResult result = runProgram(simulator({"--device", (m_dir / "missing").string()}), 5s);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("cannot serve"), std::string::npos) << result.err;
}

// Each row must end the program with code 2 and a message on stderr. Nothing may appear on stdout,
// where a caller would take the first line as the path. Rows include addresses 0 and 248 outside
// 1..247, a mapping count of 9, --link together with --device, --link with no value, and a stray
// word.
class BadArguments : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(BadArguments, EndTheProgramWithExitCode2AndAMessage) {
    std::vector<std::string> argv = GetParam();
    argv.insert(argv.begin(), QOVA_SIM_PROGRAM);
    const ProgramResult result = runProgram(argv, 5s);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.out, "") << "nothing that looks like a path";
    EXPECT_FALSE(result.err.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadArguments,
    ::testing::Values(std::vector<std::string>{"--address", "0"}, std::vector<std::string>{"--address", "248"},
                      std::vector<std::string>{"--address", "one"}, std::vector<std::string>{"--baud", "fast"},
                      std::vector<std::string>{"--baud", "0"}, std::vector<std::string>{"--parity", "e2"},
                      std::vector<std::string>{"--mapping-entries", "9"},
                      std::vector<std::string>{"--bad-crc-every", "-1"}, std::vector<std::string>{"--delay", "soon"},
                      std::vector<std::string>{"--link", "a", "--device", "b"}, std::vector<std::string>{"--link"},
                      std::vector<std::string>{"--unknown"}, std::vector<std::string>{"extra"}));

// --help exits with 0 and names each option on stdout.
TEST(ProgramHelp, ShowsTheOptionsAndExits0) {
    const ProgramResult result = runProgram({QOVA_SIM_PROGRAM, "--help"}, 5s);
    EXPECT_EQ(result.exitCode, 0);
    for (const char* option :
         {"--link", "--device", "--address", "--baud", "--parity", "--pace", "--no-block-b", "--no-ext-pid",
          "--no-gpio-b", "--mapping-entries", "--silent", "--bad-crc-every", "--delay"})
        EXPECT_NE(result.out.find(option), std::string::npos) << option;
}

}  // namespace
}  // namespace simtest
