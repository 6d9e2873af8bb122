// What qova-tk3-cli refuses to pass off as a good answer: a group read that carried fewer
// registers than asked for, an SDO reply that does not answer its request or a read-back shorter
// than the tunnel, and control characters in texts from the driver. The commands run in process
// against a scripted peer, which can give the answers a real driver would not.
#include "cli_in_process.h"
#include "cli/commands.h"
#include "cli/output.h"
#include "driver/sdo_service.h"
#include "driver/tunnel_peer.h"  // tests/driver
#include "support/master_fixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <utility>

namespace {

using namespace std::chrono_literals;
using testsupport::Bytes;
using testsupport::Chunk;
using testsupport::withCrc;

Bytes readAnswer(unsigned words) {
    Bytes frame = {0x01, 0x03, static_cast<std::uint8_t>(2 * words)};
    for (unsigned i = 0; i < 2 * words; ++i) frame.push_back(static_cast<std::uint8_t>(0x10 + i));
    return withCrc(frame);
}

// The start register of a function 03 or 16 request.
unsigned startRegister(const Bytes& request) { return static_cast<unsigned>(request.at(2) << 8 | request.at(3)); }

using CommandOutcome = clitest::InProcessOutcome;

class CliOnScriptedPeer : public testsupport::MasterOnPty {
protected:
    // Parses a command line as the tool does (the device is never opened) and runs its command on
    // this test's master.
    CommandOutcome run(std::vector<std::string> command) { return clitest::runInProcess(master, command); }

    cli::CommandContext context{master, 1, false};
};

using ShortGroupRead = CliOnScriptedPeer;

TEST_F(ShortGroupRead, FewerRegistersThanTheGroupIsABadResponse) {
    answerWith(readAnswer(4));  // motion has eight words
    cli::GroupWords words{};
    EXPECT_EQ(cli::readGroupWords(context, driver::kMotionParams, words), BadResponse);
    const CommandOutcome read = run({"read", "motion"});
    EXPECT_EQ(read.exitCode, cli::kExitModbusFailure);
    EXPECT_EQ(read.err, "应答错误\n");
    EXPECT_EQ(read.out, "");
}

TEST_F(ShortGroupRead, AFullAnswerIsAccepted) {
    answerWith(readAnswer(8));
    cli::GroupWords words{};
    ASSERT_EQ(cli::readGroupWords(context, driver::kMotionParams, words), Success);
    EXPECT_EQ(words[6], 0x1C1D);
    const CommandOutcome read = run({"--json", "read", "motion"});
    ASSERT_EQ(read.exitCode, cli::kExitOk) << read.err;
    EXPECT_EQ(nlohmann::json::parse(read.out)["values"]["overload-multiple"], 0x1C1D);
}

TEST_F(ShortGroupRead, SystemAIsCheckedOnItsSecondTransaction) {
    peer.setResponder([](const Bytes& request) -> std::vector<Chunk> {
        if (request[3] == 0x80) return {{0ms, readAnswer(10)}};
        return {{0ms, readAnswer(0)}};  // register 0x008F answered without data
    });
    cli::GroupWords words{};
    EXPECT_EQ(cli::readGroupWords(context, driver::kSystemParamsA, words), BadResponse);

    peer.setResponder([](const Bytes& request) -> std::vector<Chunk> {
        return {{0ms, readAnswer(request[3] == 0x80 ? 10 : 1)}};
    });
    EXPECT_EQ(cli::readGroupWords(context, driver::kSystemParamsA, words), Success);
}

TEST_F(ShortGroupRead, SystemAIsCheckedOnItsFirstTransactionToo) {
    peer.setResponder([](const Bytes& request) -> std::vector<Chunk> {
        return {{0ms, readAnswer(request[3] == 0x80 ? 9 : 1)}};  // nine of the ten registers 0x0080..
    });
    cli::GroupWords words{};
    EXPECT_EQ(cli::readGroupWords(context, driver::kSystemParamsA, words), BadResponse);
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"read", "system-a"}, std::vector<std::string>{"write", "system-a", "stall-delay=5"}}) {
        const CommandOutcome outcome = run(command);
        EXPECT_EQ(outcome.exitCode, cli::kExitModbusFailure) << command[0];
        EXPECT_EQ(outcome.err, "应答错误\n") << command[0];
        EXPECT_EQ(outcome.out, "") << command[0];
    }
    for (const Bytes& request : peer.requests())
        EXPECT_EQ(request.at(1), 0x03) << "nothing is written back after a short read";
}

TEST_F(ShortGroupRead, AFailedReadKeepsItsResult) {
    answerWith(withCrc({0x01, 0x83, 0x02}));
    cli::GroupWords words{};
    EXPECT_EQ(cli::readGroupWords(context, driver::kSafetyParams, words), 2);
}

// The two PID blocks share a field table; a table keyed by name or layout would mix them up.
TEST_F(CliOnScriptedPeer, EachPidBlockIsReadAndWrittenAtItsOwnRegisters) {
    peer.setResponder([](const Bytes& request) -> std::vector<Chunk> {
        if (request.at(1) == 0x10) return {{0ms, withCrc(Bytes(request.begin(), request.begin() + 6))}};
        return {{0ms, readAnswer(8)}};
    });
    ASSERT_EQ(run({"write", "pid-b", "td=5"}).exitCode, cli::kExitOk);
    ASSERT_EQ(run({"read", "pid-a"}).exitCode, cli::kExitOk);
    const std::vector<Bytes> requests = peer.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(startRegister(requests[0]), 0x0098u);
    EXPECT_EQ(requests[1].at(1), 0x10);
    EXPECT_EQ(startRegister(requests[1]), 0x0098u);
    EXPECT_EQ(startRegister(requests[2]), 0x0090u);
}

// ---- sdo ----

class SdoReadBack : public CliOnScriptedPeer {
protected:
    void readBackWith(Bytes registers) { peer.setResponder(testsupport::tunnelPeer(std::move(registers))); }
};

TEST_F(SdoReadBack, FourRegistersOfSixIsABadResponseAndPrintsNoValue) {
    readBackWith({0x00, 0x43, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00});  // command, index, subindex, reserved
    const CommandOutcome upload = run({"sdo", "upload", "0x1000", "0"});
    EXPECT_EQ(upload.exitCode, cli::kExitModbusFailure);
    EXPECT_EQ(upload.err, "应答错误\n");
    EXPECT_EQ(upload.out, "");
}

TEST_F(SdoReadBack, AReplyForAnotherObjectIsABadResponse) {
    readBackWith({0x00, 0x43, 0x10, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05});
    const CommandOutcome upload = run({"sdo", "upload", "0x1000", "0"});
    EXPECT_EQ(upload.exitCode, cli::kExitModbusFailure);
    EXPECT_EQ(upload.err, "应答错误 (the reply is for object 0x1001 sub 0)\n");
}

TEST_F(SdoReadBack, TheWholeReplyIsPrinted) {
    readBackWith({0x00, 0x4B, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x91});
    const CommandOutcome upload = run({"sdo", "upload", "0x1000", "0"});
    EXPECT_EQ(upload.exitCode, cli::kExitOk) << upload.err;
    EXPECT_EQ(upload.out, "command=0x4B (2 bytes)\nindex=0x1000\nsubindex=0\ndata=0x00000191 (401)\n");
}

struct ReplyCase {
    std::uint8_t request;
    SdoBlock reply;
    bool answers;
};

void PrintTo(const ReplyCase& c, std::ostream* os) {
    *os << "request 0x" << std::hex << unsigned{c.request} << " reply 0x" << c.reply.command << " index 0x"
        << c.reply.index << " sub " << std::dec << c.reply.subindex;
}

class SdoReplyCheck : public testing::TestWithParam<ReplyCase> {};

TEST_P(SdoReplyCheck, OnlyTheMatchingResponseAnswers) {
    const ReplyCase& c = GetParam();
    const std::string mismatch = driver::sdoReplyMismatch(c.request, 0x1006, 0, c.reply);
    EXPECT_EQ(mismatch.empty(), c.answers) << mismatch;
}

INSTANTIATE_TEST_SUITE_P(Table, SdoReplyCheck, testing::Values(
    ReplyCase{0x40, {0x43, 0x1006, 0, 0, 5}, true},
    ReplyCase{0x40, {0x4F, 0x1006, 0, 0, 5}, true},
    ReplyCase{0x40, {0x42, 0x1006, 0, 0, 5}, true},    // expedited, size not given
    ReplyCase{0x40, {0x40, 0x1006, 0, 0, 0}, false},   // the request itself read back
    ReplyCase{0x40, {0x41, 0x1006, 0, 0, 8}, false},   // segmented: no value in the tunnel
    ReplyCase{0x40, {0x60, 0x1006, 0, 0, 0}, false},
    ReplyCase{0x40, {0x43, 0x1007, 0, 0, 5}, false},   // another object
    ReplyCase{0x40, {0x43, 0x1006, 1, 0, 5}, false},
    ReplyCase{0x23, {0x60, 0x1006, 0, 0, 0}, true},
    ReplyCase{0x23, {0x23, 0x1006, 0, 0, 5}, false},
    ReplyCase{0x2F, {0x43, 0x1006, 0, 0, 5}, false},
    ReplyCase{0x2B, {0x160, 0x1006, 0, 0, 0}, false}));  // high byte set

TEST(TerminalSafe, ControlCharactersFromTheDriverAreNotPassedOn) {
    EXPECT_EQ(cli::terminalSafe("产品名称:QOVA-TK3"), "产品名称:QOVA-TK3");
    EXPECT_EQ(cli::terminalSafe("a\x1B[2Jb"), "a\xEF\xBF\xBD[2Jb");
    EXPECT_EQ(cli::terminalSafe("x\ry\x7F"), "x\xEF\xBF\xBDy\xEF\xBF\xBD");
    EXPECT_EQ(cli::terminalSafe("\xC2\x9B" "1m"), "\xEF\xBF\xBD" "1m");  // U+009B, the 8-bit CSI
    EXPECT_EQ(cli::terminalSafe("\xC2\xA0"), "\xC2\xA0");                 // U+00A0 is printable
}

}  // namespace
