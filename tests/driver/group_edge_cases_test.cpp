// Group operations against answers a simulated driver would not give: a rejected register 0x008F,
// short answers, failures part-way.
#include "support/master_fixture.h"

#include <array>
#include <thread>

namespace {

using namespace std::chrono_literals;
using testsupport::Bytes;
using testsupport::Chunk;
using testsupport::MasterOnPty;
using testsupport::withCrc;

using GroupEdgeCaseTest = MasterOnPty;

// Builds a function-3 reply from address 1 with 2·words data bytes counting up from fill. For
// example, readAnswer(2, 0x10) carries 10 11 12 13, which the master hands back as 0x1011 and
// 0x1213.
Bytes readAnswer(unsigned words, std::uint8_t fill) {
    Bytes frame = {0x01, 0x03, static_cast<std::uint8_t>(2 * words)};
    for (unsigned i = 0; i < 2 * words; ++i) frame.push_back(static_cast<std::uint8_t>(fill + i));
    return withCrc(frame);
}

TEST_F(GroupEdgeCaseTest, SystemBlockAWithRegister008FRejected) {
    peer.setResponder([](const Bytes& request) -> std::vector<Chunk> {
        // Byte 3 is the low byte of the requested start register. So only the 0x0080 transaction
        // gets data, and any other request (the one for 0x008F) gets exception 02, which the call
        // returns as its result.
        if (request[3] == 0x80) return {{0ms, readAnswer(10, 1)}};
        return {{0ms, withCrc({0x01, 0x83, 0x02})}};
    });
    std::array<std::uint16_t, 16> words{};
    EXPECT_EQ(master.readSystemParamsA(1, words.data()), 2);
    ASSERT_TRUE(peer.waitForRequests(2, 1s));
    EXPECT_EQ(peer.requests()[1], withCrc({0x01, 0x03, 0x00, 0x8F, 0x00, 0x01}));
}

TEST_F(GroupEdgeCaseTest, SystemBlockAStopsAfterAFailedFirstTransaction) {
    // 0x83 is function 3 with its error bit set. Exception code 4 comes back as the call's return
    // value.
    answerWith(withCrc({0x01, 0x83, 0x04}));
    std::array<std::uint16_t, 16> words{};
    EXPECT_EQ(master.readSystemParamsA(1, words.data()), 4);
    // 0x90 is function 16 with the error bit set, so the write returns the exception code 0x40,
    // that is 64.
    answerWith(withCrc({0x01, 0x90, 0x40}));
    EXPECT_EQ(master.writeSystemParamsA(1, words.data()), 64);
    // Gives the master time to send any further request before the count is checked. Two requests
    // mean one per call.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(peer.requests().size(), 2u) << "register 0x008F is tried only after 0x0080..0x0089 succeeded";
}

TEST_F(GroupEdgeCaseTest, ShortAnswerSucceedsAndLeavesTheRestAsTheCallerPutIt) {
    answerWith(readAnswer(2, 0x10));  // four words asked, two given
    // Word 2 is preset to show what happens to words the answer does not reach.
    std::array<std::uint16_t, 4> words = {0, 0, 0x00AB, 0};
    ASSERT_EQ(master.readSystemParamsB(1, words.data()), Success);
    EXPECT_EQ(words[0], 0x1011);
    EXPECT_EQ(words[1], 0x1213);
    EXPECT_EQ(words[2], 0xAB00) << "unfilled words are byte-exchanged";
    EXPECT_EQ(words[3], 0);
}

TEST_F(GroupEdgeCaseTest, FailedReadConvertsNothingOfUse) {
    // An empty answer leaves the master with no reply at all.
    answerWith(Bytes{});
    std::array<std::uint16_t, 8> words{};
    EXPECT_EQ(master.readMotionParams(1, words.data()), ResponseTimeout);
}

}  // namespace
