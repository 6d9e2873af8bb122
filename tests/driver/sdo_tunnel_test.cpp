/*
 * Tests the SDO tunnel behind CModbusMaster::sdoTransfer. A request is written with function 0x10
 * to six holding registers from 0x0200, then the reply is read back from the same six registers
 * with function 0x03. A scripted peer on a pseudo-terminal checks the exact frames and byte order.
 * It also checks that a failed write or read-back leaves the caller's SdoBlock as it was, and that
 * two threads tunnelling at once keep each write next to its own read-back. Against the simulated
 * driver, upload, download and abort are checked end to end.
 */
#include "driver/register_map.h"
#include "driver/sdo.h"
#include "sim_fixture.h"
#include "support/master_fixture.h"
#include "tunnel_peer.h"

#include <array>
#include <atomic>
#include <memory>
#include <thread>
#include <utility>

namespace {

using namespace std::chrono_literals;
using testsupport::Bytes;
using testsupport::Chunk;
using testsupport::MasterOnPty;
using testsupport::MasterOnSimulator;
using testsupport::withCrc;

// A tunnel peer: acknowledges every write and answers every read with `reply` (12 data bytes).
class SdoTunnelFrames : public MasterOnPty {
protected:
    // Each test sets its reply before calling sdoTransfer, since the responder answers every later
    // read with it.
    void replyWith(Bytes replyData) { peer.setResponder(testsupport::tunnelPeer(std::move(replyData))); }
};

// The write frame is address 1, function 0x10, start 0x0200, count 6 and byte count 12, followed
// by the six registers. These are the command in the low byte of 0x0200, the index in 0x0201, the
// subindex in 0x0202, the reserved word in 0x0203, and the data high word first in 0x0204 and
// 0x0205. The read-back's bytes 12 34 56 78 thus give data 0x12345678.
TEST_F(SdoTunnelFrames, UploadWritesTheRequestThenReadsTheSixRegisters) {
    replyWith({0x00, 0x43, 0x10, 0x00, 0x00, 0x00, 0xAB, 0xCD, 0x12, 0x34, 0x56, 0x78});
    SdoBlock reply;
    ASSERT_EQ(master.sdoTransfer(1, sdo::kUploadRequest, 0x1000, 0, 0, reply), Success);
    const auto requests = peer.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0], withCrc({0x01, 0x10, 0x02, 0x00, 0x00, 0x06, 0x0C, 0x00, 0x40, 0x10, 0x00, 0x00, 0x00,
                                    0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(requests[1], withCrc({0x01, 0x03, 0x02, 0x00, 0x00, 0x06}));
    EXPECT_EQ(reply.command, 0x43);
    EXPECT_EQ(reply.index, 0x1000);
    EXPECT_EQ(reply.subindex, 0);
    EXPECT_EQ(reply.reserved, 0xABCD) << "register 0x0203 is handed back as read";
    EXPECT_EQ(reply.data, 0x12345678u);
}

// 0x000186A0 is 100000. It goes out as 00 01 86 A0, and subindex 0xFF fills the low byte of
// register 0x0202.
TEST_F(SdoTunnelFrames, DownloadSendsTheHighWordOfItsDataTo0204) {
    replyWith({0x00, 0x60, 0x10, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
    SdoBlock reply;
    ASSERT_EQ(master.sdoTransfer(1, sdo::downloadCommand(4), 0x1006, 0xFF, 0x000186A0, reply), Success);
    // Bytes 0 to 6 are the header (address, function, start, count, byte count) and the last two
    // are the CRC, so the slice is the twelve register bytes.
    const Bytes write = peer.requests().at(0);
    EXPECT_EQ(Bytes(write.begin() + 7, write.end() - 2),
              (Bytes{0x00, 0x23, 0x10, 0x06, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x01, 0x86, 0xA0}))
        << "command and subindex in the low bytes; data high word first";
    EXPECT_EQ(reply.command, 0x60);
}

// An empty answer lets the write time out. The 50 ms wait gives a read sent in error time to reach
// the peer before the request count is checked.
TEST_F(SdoTunnelFrames, TimeOutOnTheWriteStopsBeforeTheRead) {
    answerWith(Bytes{});
    SdoBlock reply;
    // A marker value that shows whether the failed exchange wrote into the reply.
    reply.command = 0x77;
    EXPECT_EQ(master.sdoTransfer(1, sdo::kUploadRequest, 0x1000, 0, 0, reply), ResponseTimeout);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(peer.requests().size(), 1u);
    EXPECT_EQ(reply.command, 0x77) << "the reply is not written on failure";
}

// How the tunnel's read-back fails after the request was written and acknowledged.
struct ReadBackFailure {
    const char* what;
    // The first case answers exception 2 through function 0x83, the second not at all, and the
    // third with a byte count of 8 and eight data bytes. In that last frame the count matches its
    // data, so only the number of registers betrays it.
    std::vector<Chunk> answer;  // to the read of the six tunnel registers
    ModbusResult result;
};

// Lets gtest name each parameter by its what field in test output.
void PrintTo(const ReadBackFailure& failure, std::ostream* os) { *os << failure.what; }

const ReadBackFailure kReadBackFailures[] = {
    {"exception", {{0ms, withCrc({0x01, 0x83, 0x02})}}, 2},
    {"time-out", {}, ResponseTimeout},
    {"four registers of six", {{0ms, withCrc({0x01, 0x03, 0x08, 0x00, 0x43, 0x10, 0x06, 0x00, 0x00, 0x00, 0x00})}},
     BadResponse},
};

// A whole read-back: an expedited upload reply of four bytes for index:0 carrying the index.
Bytes uploadReadBack(std::uint16_t index) {
    // The reply carries the index both in register 0x0201 and as the data's low word. A reply
    // handed to the wrong exchange therefore shows in either field.
    const auto high = static_cast<std::uint8_t>(index >> 8);
    const auto low = static_cast<std::uint8_t>(index & 0xFF);
    return withCrc({0x01, 0x03, 0x0C, 0x00, 0x43, high, low, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, high, low});
}

// The index a tunnel write carries (register 0x0201), from its frame.
std::uint16_t writtenIndex(const Bytes& request) { return static_cast<std::uint16_t>(request.at(9) << 8 | request.at(10)); }

class SdoReadBackFailure : public SdoTunnelFrames, public testing::WithParamInterface<ReadBackFailure> {};

TEST_P(SdoReadBackFailure, GivesItsResultAndLeavesTheReplyUntouched) {
    const std::vector<Chunk> failure = GetParam().answer;
    peer.setResponder([failure](const Bytes& request) -> std::vector<Chunk> {
        // Function 0x10 marks the tunnel write, which is always acknowledged so that the failure
        // falls on the read-back alone.
        if (request.at(1) == 0x10) return {{0ms, testsupport::tunnelWriteAcknowledgement()}};
        return failure;
    });
    // Distinct values in every field, so any field that a failed read-back overwrote would show.
    SdoBlock reply{0x77, 0x1234, 0x56, 0x9ABC, 0xDEADBEEF};
    EXPECT_EQ(master.sdoTransfer(1, sdo::kUploadRequest, 0x1006, 0, 0, reply), GetParam().result);
    EXPECT_EQ(reply.command, 0x77);
    EXPECT_EQ(reply.index, 0x1234);
    EXPECT_EQ(reply.subindex, 0x56);
    EXPECT_EQ(reply.reserved, 0x9ABC);
    EXPECT_EQ(reply.data, 0xDEADBEEFu);
    const auto requests = peer.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1], withCrc({0x01, 0x03, 0x02, 0x00, 0x00, 0x06}));
}

// Two threads tunnel at once; every read-back of one of them fails. Each exchange still gets its
// own result, and on the line every tunnel write is followed by its own read-back.
TEST_P(SdoReadBackFailure, NoOtherExchangeComesBetweenAWriteAndItsFailedReadBack) {
    constexpr std::uint16_t kFailing = 0x1006;
    constexpr std::uint16_t kAnswered = 0x1007;
    const std::vector<Chunk> failure = GetParam().answer;
    // The peer answers a read-back for the object of the write before it (the peer's own thread
    // alone touches lastIndex).
    auto lastIndex = std::make_shared<std::uint16_t>(0);
    peer.setResponder([failure, lastIndex](const Bytes& request) -> std::vector<Chunk> {
        if (request.at(1) == 0x10) {
            *lastIndex = writtenIndex(request);
            return {{0ms, testsupport::tunnelWriteAcknowledgement()}};
        }
        // The read answers for whichever object was written last. If the other thread's write came
        // between a write and its read-back, the answered thread would get the failure or the
        // failing thread a reply.
        if (*lastIndex == kFailing) return failure;
        return {{0ms, uploadReadBack(*lastIndex)}};
    });
    // Each time-out waits the master's whole timeout, so that case runs 3 exchanges per thread
    // instead of 10.
    const int exchanges = GetParam().result == ResponseTimeout ? 3 : 10;
    std::atomic<int> wrongFailures{0}, wrongReplies{0};
    std::thread failing([&] {
        for (int i = 0; i < exchanges; ++i) {
            SdoBlock reply{0x77, 0, 0, 0, 0};
            if (master.sdoTransfer(1, sdo::kUploadRequest, kFailing, 0, 0, reply) != GetParam().result) ++wrongFailures;
            if (reply.command != 0x77) ++wrongReplies;
        }
    });
    std::thread answered([&] {
        for (int i = 0; i < exchanges; ++i) {
            SdoBlock reply;
            if (master.sdoTransfer(1, sdo::kUploadRequest, kAnswered, 0, 0, reply) != Success) ++wrongFailures;
            if (reply.index != kAnswered || reply.data != kAnswered) ++wrongReplies;
        }
    });
    failing.join();
    answered.join();
    EXPECT_EQ(wrongFailures.load(), 0);
    EXPECT_EQ(wrongReplies.load(), 0);

    const auto requests = peer.requests();
    // Each exchange is exactly one write and one read, so two threads of n exchanges give 4n
    // frames. These must strictly alternate write then read.
    ASSERT_EQ(requests.size(), 4u * static_cast<unsigned>(exchanges));
    for (std::size_t i = 0; i < requests.size(); i += 2) {
        EXPECT_EQ(requests[i].at(1), 0x10) << "frame " << i << " is a tunnel write";
        EXPECT_EQ(requests[i + 1], withCrc({0x01, 0x03, 0x02, 0x00, 0x00, 0x06})) << "frame " << i + 1 << " reads it back";
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, SdoReadBackFailure, testing::ValuesIn(kReadBackFailures));

using SdoTunnelOnSimulator = MasterOnSimulator;

// The download of 5000 reads back with the four-byte upload reply. 0x2FFF does not exist, yet the
// tunnel exchange itself succeeds: the abort comes as the reply's command, with its code in the
// data.
TEST_F(SdoTunnelOnSimulator, UploadDownloadAndAbort) {
    SdoBlock reply;
    ASSERT_EQ(master.sdoTransfer(kAddress, sdo::downloadCommand(4), 0x1006, 0, 5000, reply), Success);
    EXPECT_EQ(reply.command, sdo::kDownloadConfirmed);
    ASSERT_EQ(master.sdoTransfer(kAddress, sdo::kUploadRequest, 0x1006, 0, 0, reply), Success);
    EXPECT_EQ(reply.command, sdo::uploadReply(4));
    EXPECT_EQ(reply.data, 5000u);
    ASSERT_EQ(master.sdoTransfer(kAddress, sdo::kUploadRequest, 0x2FFF, 0, 0, reply), Success);
    EXPECT_EQ(reply.command, sdo::kAbort);
    EXPECT_EQ(reply.data, 0x06020000u);
}

// Each object first gets its own index as its value. A reply mixed up between the threads then
// shows as an index or data unlike the requested index.
TEST_F(SdoTunnelOnSimulator, TwoThreadsTunnellingAtOnceNeverInterleave) {
    SdoBlock reply;
    ASSERT_EQ(master.sdoTransfer(kAddress, sdo::downloadCommand(4), 0x1006, 0, 0x1006, reply), Success);
    ASSERT_EQ(master.sdoTransfer(kAddress, sdo::downloadCommand(4), 0x1007, 0, 0x1007, reply), Success);
    std::atomic<int> mismatches{0}, failures{0};
    auto tunnel = [&](std::uint16_t index) {
        for (int i = 0; i < 25; ++i) {
            SdoBlock answer;
            if (master.sdoTransfer(kAddress, sdo::kUploadRequest, index, 0, 0, answer) != Success)
                ++failures;
            else if (answer.index != index || answer.data != index)
                ++mismatches;
        }
    };
    std::atomic<bool> polling{true};
    std::thread poller([&] {  // other transactions may run between the two halves of an exchange
        // Every status read that fails is counted with the tunnel failures, so the interleaved
        // traffic must succeed too.
        std::array<std::uint16_t, driver::kMaxGroupWords> status{};
        while (polling)
            if (master.readRealtimeStatus(kAddress, status.data()) != Success) ++failures;
    });
    std::thread a(tunnel, 0x1006), b(tunnel, 0x1007);
    a.join();
    b.join();
    polling = false;
    poller.join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
