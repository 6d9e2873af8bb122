// What qova-tk3-cli refuses to pass off as a good answer: a group read that carried fewer
// registers than asked for, an SDO reply that does not answer its request, and control
// characters in texts from the driver.
#include "cli/group_operations.h"
#include "cli/output.h"
#include "cli/sdo_reply.h"
#include "support/master_fixture.h"

#include <gtest/gtest.h>

#include <array>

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

class ShortGroupRead : public testsupport::MasterOnPty {};

TEST_F(ShortGroupRead, FewerRegistersThanTheGroupIsABadResponse) {
    answerWith(readAnswer(4));  // motion has eight words
    std::array<std::uint16_t, cli::kMaxGroupWords> words{};
    EXPECT_EQ(cli::readGroupComplete(master, 1, *cli::operationsFor(driver::kMotionParams), words.data()),
              BadResponse);
}

TEST_F(ShortGroupRead, AFullAnswerIsAccepted) {
    answerWith(readAnswer(8));
    std::array<std::uint16_t, cli::kMaxGroupWords> words{};
    ASSERT_EQ(cli::readGroupComplete(master, 1, *cli::operationsFor(driver::kMotionParams), words.data()), Success);
    EXPECT_EQ(words[6], 0x1C1D);
}

TEST_F(ShortGroupRead, SystemAIsCheckedOnItsSecondTransaction) {
    peer.setResponder([](const Bytes& request) -> std::vector<Chunk> {
        if (request[3] == 0x80) return {{0ms, readAnswer(10)}};
        return {{0ms, readAnswer(0)}};  // register 0x008F answered without data
    });
    std::array<std::uint16_t, cli::kMaxGroupWords> words{};
    EXPECT_EQ(cli::readGroupComplete(master, 1, *cli::operationsFor(driver::kSystemParamsA), words.data()),
              BadResponse);

    peer.setResponder([](const Bytes& request) -> std::vector<Chunk> {
        return {{0ms, readAnswer(request[3] == 0x80 ? 10 : 1)}};
    });
    EXPECT_EQ(cli::readGroupComplete(master, 1, *cli::operationsFor(driver::kSystemParamsA), words.data()), Success);
}

TEST_F(ShortGroupRead, AFailedReadKeepsItsResult) {
    answerWith(withCrc({0x01, 0x83, 0x02}));
    std::array<std::uint16_t, cli::kMaxGroupWords> words{};
    EXPECT_EQ(cli::readGroupComplete(master, 1, *cli::operationsFor(driver::kSafetyParams), words.data()), 2);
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
    const std::string mismatch = cli::sdoReplyMismatch(c.request, 0x1006, 0, c.reply);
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
