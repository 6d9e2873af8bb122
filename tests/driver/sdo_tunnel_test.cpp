#include "driver/sdo.h"
#include "sim_fixture.h"
#include "support/master_fixture.h"

#include <array>
#include <atomic>
#include <thread>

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
    void replyWith(Bytes replyData) {
        peer.setResponder([replyData](const Bytes& request) -> std::vector<Chunk> {
            if (request[1] == 0x10) return {{0ms, withCrc({0x01, 0x10, 0x02, 0x00, 0x00, 0x06})}};
            Bytes frame = {0x01, 0x03, 0x0C};
            frame.insert(frame.end(), replyData.begin(), replyData.end());
            return {{0ms, withCrc(frame)}};
        });
    }
};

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

TEST_F(SdoTunnelFrames, DownloadSendsTheHighWordOfItsDataTo0204) {
    replyWith({0x00, 0x60, 0x10, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
    SdoBlock reply;
    ASSERT_EQ(master.sdoTransfer(1, sdo::downloadCommand(4), 0x1006, 0xFF, 0x000186A0, reply), Success);
    const Bytes write = peer.requests().at(0);
    EXPECT_EQ(Bytes(write.begin() + 7, write.end() - 2),
              (Bytes{0x00, 0x23, 0x10, 0x06, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x01, 0x86, 0xA0}))
        << "command and subindex in the low bytes; data high word first";
    EXPECT_EQ(reply.command, 0x60);
}

TEST_F(SdoTunnelFrames, TimeOutOnTheWriteStopsBeforeTheRead) {
    answerWith(Bytes{});
    SdoBlock reply;
    reply.command = 0x77;
    EXPECT_EQ(master.sdoTransfer(1, sdo::kUploadRequest, 0x1000, 0, 0, reply), ResponseTimeout);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(peer.requests().size(), 1u);
    EXPECT_EQ(reply.command, 0x77) << "the reply is not written on failure";
}

using SdoTunnelOnSimulator = MasterOnSimulator;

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
        std::array<std::uint16_t, 30> status{};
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
