// The SDO service: an upload's value and size, a download's confirmation, and every failure as
// one result (an abort with its code and text, a silent object, a reply that does not answer the
// request, a read-back shorter than the tunnel).
#include "driver/sdo_service.h"
#include "modbus/result_text.h"
#include "sim_fixture.h"
#include "support/master_fixture.h"
#include "tunnel_peer.h"

#include <utility>

namespace {

using testsupport::Bytes;

class SdoServiceOnSimulator : public testsupport::MasterOnSimulator {};

TEST_F(SdoServiceOnSimulator, UploadGivesTheValueAndItsSize) {
    const driver::SdoResult deviceType = driver::sdoUpload(master, kAddress, 0x1000, 0);
    ASSERT_TRUE(deviceType.ok()) << driver::failureText(deviceType);
    EXPECT_EQ(deviceType.value, 0x00020192u);
    EXPECT_EQ(deviceType.size, 4u);
    EXPECT_EQ(driver::failureText(deviceType), "操作成功");

    const driver::SdoResult transmissionType = driver::sdoUpload(master, kAddress, 0x1800, 2);
    ASSERT_TRUE(transmissionType.ok()) << driver::failureText(transmissionType);
    EXPECT_EQ(transmissionType.value, 0xFFu);
    EXPECT_EQ(transmissionType.size, 1u);
}

TEST_F(SdoServiceOnSimulator, DownloadIsConfirmedAndTheValueReadsBack) {
    const driver::SdoResult download = driver::sdoDownload(master, kAddress, 0x1006, 0, 250000, 4);
    ASSERT_TRUE(download.ok()) << driver::failureText(download);
    EXPECT_EQ(download.reply.command, sdo::kDownloadConfirmed);
    EXPECT_EQ(download.size, 0u);
    const driver::SdoResult upload = driver::sdoUpload(master, kAddress, 0x1006, 0);
    ASSERT_TRUE(upload.ok()) << driver::failureText(upload);
    EXPECT_EQ(upload.value, 250000u);
}

TEST_F(SdoServiceOnSimulator, AnAbortGivesItsCodeAndText) {
    driver.setObjectFault(0x1006, 0, 0x08000020);
    for (const driver::SdoResult& outcome :
         {driver::sdoUpload(master, kAddress, 0x1006, 0), driver::sdoDownload(master, kAddress, 0x1006, 0, 1, 4)}) {
        EXPECT_FALSE(outcome.ok());
        EXPECT_EQ(outcome.result, Success) << "the exchange itself succeeded";
        EXPECT_TRUE(outcome.aborted);
        EXPECT_EQ(outcome.abortCode, 0x08000020u);
        EXPECT_EQ(driver::failureText(outcome), "数据不能传送或保存到应用 (0x08000020)");
    }
    // The dictionary's own refusals come the same way.
    const driver::SdoResult missing = driver::sdoUpload(master, kAddress, 0x2FFF, 0);
    EXPECT_TRUE(missing.aborted);
    EXPECT_EQ(missing.abortCode, 0x06020000u);
}

TEST_F(SdoServiceOnSimulator, ASilentObjectIsATimeOut) {
    master.setTimeout(200);
    driver.setObjectFault(0x1006, 0, std::nullopt);
    const driver::SdoResult outcome = driver::sdoUpload(master, kAddress, 0x1006, 0);
    EXPECT_EQ(outcome.result, ResponseTimeout);
    EXPECT_FALSE(outcome.aborted);
    EXPECT_FALSE(outcome.ok());
    EXPECT_EQ(driver::failureText(outcome), modbusResultText(ResponseTimeout));
    driver.clearFaults();
    EXPECT_TRUE(driver::sdoUpload(master, kAddress, 0x1006, 0).ok()) << "other exchanges still work";
}

// Answers that the simulated driver never gives: a peer that acknowledges every tunnel write and
// reads back the given registers.
class SdoServiceOnScriptedPeer : public testsupport::MasterOnPty {
protected:
    void readBackWith(Bytes registers) { peer.setResponder(testsupport::tunnelPeer(std::move(registers))); }
};

TEST_F(SdoServiceOnScriptedPeer, AReplyForAnotherObjectIsABadResponse) {
    readBackWith({0x00, 0x43, 0x10, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05});
    const driver::SdoResult outcome = driver::sdoUpload(master, 1, 0x1006, 0);
    EXPECT_EQ(outcome.result, BadResponse);
    EXPECT_FALSE(outcome.aborted);
    EXPECT_EQ(outcome.value, 0u) << "the other object's value is not handed out";
    EXPECT_EQ(driver::failureText(outcome), modbusResultText(BadResponse));
}

TEST_F(SdoServiceOnScriptedPeer, AnUnexpectedCommandIsABadResponse) {
    // The request itself read back, as a driver that has not executed it yet would give it.
    readBackWith({0x00, 0x40, 0x10, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
    EXPECT_EQ(driver::sdoUpload(master, 1, 0x1006, 0).result, BadResponse);
    // An upload reply to a download.
    readBackWith({0x00, 0x43, 0x10, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05});
    EXPECT_EQ(driver::sdoDownload(master, 1, 0x1006, 0, 5, 4).result, BadResponse);
}

TEST_F(SdoServiceOnScriptedPeer, AReadBackOfFourRegistersOfSixIsABadResponse) {
    readBackWith({0x00, 0x43, 0x10, 0x06, 0x00, 0x00, 0x00, 0x00});
    const driver::SdoResult outcome = driver::sdoUpload(master, 1, 0x1006, 0);
    EXPECT_EQ(outcome.result, BadResponse);
    EXPECT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.size, 0u);
}

TEST_F(SdoServiceOnScriptedPeer, AWholeReplyGivesTheValue) {
    readBackWith({0x00, 0x4B, 0x10, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x91});
    const driver::SdoResult outcome = driver::sdoUpload(master, 1, 0x1006, 0);
    ASSERT_TRUE(outcome.ok()) << driver::failureText(outcome);
    EXPECT_EQ(outcome.value, 0x191u);
    EXPECT_EQ(outcome.size, 2u);
}

}  // namespace
