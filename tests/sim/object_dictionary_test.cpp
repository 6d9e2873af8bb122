// The SDO tunnel of the simulated driver: uploads and downloads through registers 0x0200..0x0205
// and the CiA 301 abort codes of the object dictionary.
#include "sim/object_dictionary.h"
#include "driver/register_map.h"
#include "model_helpers.h"

#include <gtest/gtest.h>

namespace simtest {
namespace {

// Command bytes of the CiA 301 expedited SDO: 0x40 asks for an upload, and in a download byte bits
// 3..2 count the unused data bytes, so 0x2F carries 1 byte, 0x2B carries 2 and 0x23 carries all 4.
// The replies checked below follow the same scheme: 0x4F, 0x4B and 0x43 are uploads of 1, 2 or 4
// bytes, 0x60 confirms a download, and 0x80 is an abort with its code in the data.
constexpr std::uint8_t kUpload = 0x40;
constexpr std::uint8_t kDownload1 = 0x2F;
constexpr std::uint8_t kDownload2 = 0x2B;
constexpr std::uint8_t kDownload4 = 0x23;

// One row of the table: the request to put into the tunnel and the command and data the reply must
// carry; name doubles as the generated test name.
struct SdoCase {
    const char* name;
    std::uint8_t command;
    std::uint16_t index;
    std::uint8_t subindex;
    std::uint32_t data;
    std::uint16_t replyCommand;
    std::uint32_t replyData;
};

class TunnelTable : public ::testing::TestWithParam<SdoCase> {};

// A fresh model per row keeps a download in one row from changing what another row reads. The
// reply must echo the index and subindex even when it is an abort.
TEST_P(TunnelTable, RepliesAsCiA301Says) {
    const SdoCase& c = GetParam();
    sim::DriverModel model;  // node ID 1
    const SdoBlock reply = sdoExchange(model, c.command, c.index, c.subindex, c.data);
    EXPECT_EQ(reply.command, c.replyCommand);
    EXPECT_EQ(reply.index, c.index);
    EXPECT_EQ(reply.subindex, c.subindex);
    // Streaming std::hex prints a failing data word in hex, which is the form abort codes are read
    // in.
    EXPECT_EQ(reply.data, c.replyData) << std::hex << reply.data;
}

// The lambda turns each row's name into the test name, so names must stay unique and made only of
// letters and digits. Default COB-IDs are the CiA 301 base plus node ID 1: RPDO1 is 0x200 + 1 =
// 0x201, TPDO1 is 0x180 + 1 with bit 30 set = 0x40000181, and RPDO2 is 0x300 + 1 with bit 31 set =
// 0x80000301. Transmission type 252 is taken by a TPDO but refused by an RPDO, and 245 falls in
// the range CiA 301 reserves. 0x21 starts a segmented download, which the tunnel refuses as an
// unknown command.
INSTANTIATE_TEST_SUITE_P(
    Table, TunnelTable,
    ::testing::Values(
        SdoCase{"StoreObjectHasOneEntry", kUpload, 0x1010, 0, 0, 0x4F, 1},
        SdoCase{"StoreEntryReadsSavesOnCommand", kUpload, 0x1010, 1, 0, 0x43, 1},
        SdoCase{"IdentityHasFourEntries", kUpload, 0x1018, 0, 0, 0x4F, 4},
        SdoCase{"ReceivePdoHasFiveEntries", kUpload, 0x1400, 0, 0, 0x4F, 5},
        SdoCase{"TransmitPdoHasSixEntries", kUpload, 0x1803, 0, 0, 0x4F, 6},
        SdoCase{"Rpdo1CobIdIsBuiltOnTheNodeId", kUpload, 0x1400, 1, 0, 0x43, 0x201},
        SdoCase{"Tpdo1CobIdIsBuiltOnTheNodeId", kUpload, 0x1800, 1, 0, 0x43, 0x40000181},
        SdoCase{"Rpdo2StartsSwitchedOff", kUpload, 0x1401, 1, 0, 0x43, 0x80000301},
        SdoCase{"InhibitTimeIsTwoBytes", kUpload, 0x1800, 3, 0, 0x4B, 0},
        SdoCase{"TransmissionTypeIsOneByte", kUpload, 0x1800, 2, 0, 0x4F, 0xFF},
        SdoCase{"SyncCobId", kUpload, 0x1005, 0, 0, 0x43, 0x80},
        SdoCase{"NoSuchObject", kUpload, 0x2000, 0, 0, 0x80, sim::abort_code::kNoObject},
        SdoCase{"NoSuchSubindex", kUpload, 0x1018, 9, 0, 0x80, sim::abort_code::kNoSubindex},
        SdoCase{"ReservedSubindex4", kUpload, 0x1800, 4, 0, 0x80, sim::abort_code::kNoSubindex},
        SdoCase{"DeviceTypeIsReadOnly", kDownload4, 0x1000, 0, 1, 0x80, sim::abort_code::kReadOnly},
        SdoCase{"VendorIdIsReadOnly", kDownload4, 0x1018, 1, 1, 0x80, sim::abort_code::kReadOnly},
        SdoCase{"EntryCountIsReadOnly", kDownload1, 0x1800, 0, 3, 0x80, sim::abort_code::kReadOnly},
        SdoCase{"TwoBytesIntoAFourByteObject", kDownload2, 0x1005, 0, 0x80, 0x80, sim::abort_code::kLengthMismatch},
        SdoCase{"FourBytesIntoAOneByteObject", kDownload4, 0x1800, 2, 1, 0x80, sim::abort_code::kLengthMismatch},
        SdoCase{"StoreWithoutTheSignature", kDownload4, 0x1010, 1, 0x64616F6C, 0x80, sim::abort_code::kCannotStore},
        SdoCase{"StoreWithTheSignature", kDownload4, 0x1010, 1, sim::kStoreSignature, 0x60, 0},
        SdoCase{"MoreMappedObjectsThanEntries", kDownload1, 0x1A00, 0, 9, 0x80, sim::abort_code::kValueOutOfRange},
        SdoCase{"ReservedTpdoTransmissionType", kDownload1, 0x1800, 2, 245, 0x80, sim::abort_code::kValueOutOfRange},
        SdoCase{"ReservedRpdoTransmissionType", kDownload1, 0x1400, 2, 252, 0x80, sim::abort_code::kValueOutOfRange},
        SdoCase{"TpdoTransmissionType252", kDownload1, 0x1800, 2, 252, 0x60, 0},
        SdoCase{"SynchronousTransmission", kDownload1, 0x1400, 2, 1, 0x60, 0},
        SdoCase{"UnknownCommand", 0x99, 0x1000, 0, 0, 0x80, sim::abort_code::kUnknownCommand},
        SdoCase{"SegmentedDownload", 0x21, 0x1005, 0, 0, 0x80, sim::abort_code::kUnknownCommand}),
    [](const auto& info) { return std::string(info.param.name); });

// A four-byte download to 0x1006 is confirmed with 0x60 and then read back whole in a four-byte
// upload reply.
TEST(Tunnel, ADownloadIsReadBack) {
    sim::DriverModel model;
    EXPECT_EQ(sdoExchange(model, kDownload4, 0x1006, 0, 1'000'000).command, 0x60);
    const SdoBlock reply = sdoExchange(model, kUpload, 0x1006, 0);
    EXPECT_EQ(reply.command, 0x43);
    EXPECT_EQ(reply.data, 1'000'000u);
}

// 0x2F declares one data byte, so of 0x1234 only 0x34 reaches the one-byte transmission type of
// TPDO2.
TEST(Tunnel, AOneByteDownloadTakesOnlyTheLowByte) {
    sim::DriverModel model;
    EXPECT_EQ(sdoExchange(model, kDownload1, 0x1801, 2, 0x1234).command, 0x60);
    EXPECT_EQ(sdoExchange(model, kUpload, 0x1801, 2).data, 0x34u);
}

// 0x22 is an expedited download without the size bit, so the object's own size decides: the
// inhibit time is two bytes, and 0xABCD1234 keeps only 0x1234.
TEST(Tunnel, ADownloadWithoutSizeTakesTheObjectsSize) {
    sim::DriverModel model;
    EXPECT_EQ(sdoExchange(model, 0x22, 0x1800, 3, 0xABCD1234).command, 0x60);
    EXPECT_EQ(sdoExchange(model, kUpload, 0x1800, 3).data, 0x1234u);
}

// The reserved word of the tunnel comes back unchanged on a normal reply and on an abort alike
// (0x2000 does not exist).
TEST(Tunnel, HandsWord3BackAsReceived) {
    sim::DriverModel model;
    EXPECT_EQ(sdoExchange(model, kUpload, 0x1000, 0, 0, 0xBEEF).reserved, 0xBEEF);
    EXPECT_EQ(sdoExchange(model, kUpload, 0x2000, 0, 0, 0x1234).reserved, 0x1234);
}

// A wrong value for the store entry leaves the count at 0, and only the signature raises it to 1.
// Reading the entry afterwards still gives 1.
TEST(Tunnel, StoringCountsOnlyTheSignature) {
    sim::DriverModel model;
    sdoExchange(model, kDownload4, 0x1010, 1, 0x12345678);
    EXPECT_EQ(model.objectDictionary().storeCount(), 0u);
    sdoExchange(model, kDownload4, 0x1010, 1, sim::kStoreSignature);
    EXPECT_EQ(model.objectDictionary().storeCount(), 1u);
    EXPECT_EQ(sdoExchange(model, kUpload, 0x1010, 1).data, 1u);
}

// The node ID is set through its register. The defaults move with it (0x200 + 5 = 0x205,
// 0x40000180 + 5 = 0x40000185), but once a COB-ID has been written, a later node ID of 9 leaves
// that written value as it is.
TEST(Tunnel, DefaultCobIdsFollowTheNodeIdUntilWritten) {
    sim::DriverModel model;
    model.setHoldingRegister(sim::fieldRegister(driver::kCommParamsB, "node-id"), 5);
    EXPECT_EQ(sdoExchange(model, kUpload, 0x1400, 1).data, 0x205u);
    EXPECT_EQ(sdoExchange(model, kUpload, 0x1800, 1).data, 0x40000185u);
    EXPECT_EQ(sdoExchange(model, kDownload4, 0x1400, 1, 0x80000333).command, 0x60);
    model.setHoldingRegister(sim::fieldRegister(driver::kCommParamsB, "node-id"), 9);
    EXPECT_EQ(sdoExchange(model, kUpload, 0x1400, 1).data, 0x80000333u);
}

// The raw PDUs write single registers (function 0x06): 0x0201 gets index 0x1005, then 0x0200 gets
// command 0x40. In the read of six words, the reply's first word is at byte 2 after the function
// and count bytes. So byte 4 is the index and byte 12 is word 5, the low half of the data. The
// subindex is still 0 from the first request, so the upload reads SYNC's COB-ID 0x80.
TEST(Tunnel, OnlyAWriteOfTheCommandWordStartsARequest) {
    sim::DriverModel model;
    const SdoBlock first = sdoExchange(model, kUpload, 0x1018, 0);
    ASSERT_EQ(first.command, 0x4F);
    // Changing the index alone leaves the reply as it was.
    ASSERT_TRUE(answerPdu(model, Bytes{0x06, 0x02, 0x01, 0x10, 0x05}));
    const auto read = answerPdu(model, readRequest(driver::kSdoTunnelStart, 6));
    ASSERT_TRUE(read);
    EXPECT_EQ(wordAt(*read, 2), 0x4F);
    // A single write of the command word runs the request with the words as they stand.
    ASSERT_TRUE(answerPdu(model, Bytes{0x06, 0x02, 0x00, 0x00, 0x40}));
    const auto second = answerPdu(model, readRequest(driver::kSdoTunnelStart, 6));
    ASSERT_TRUE(second);
    EXPECT_EQ(wordAt(*second, 2), 0x43);
    EXPECT_EQ(wordAt(*second, 4), 0x1005);
    EXPECT_EQ(wordAt(*second, 12), 0x0080);
}

// The order the PDO editor uses: communication entries, mapping count 0, the entries, the count.
TEST(Tunnel, AcceptsTheConfigurationOfAPdo) {
    sim::DriverModel model;
    // Precondition for the write to subindex 5: the communication object of TPDO2 has six entries.
    ASSERT_EQ(sdoExchange(model, kUpload, 0x1801, 0).data, 6u);
    EXPECT_EQ(sdoExchange(model, kDownload4, 0x1801, 1, 0x40000280).command, 0x60);
    EXPECT_EQ(sdoExchange(model, kDownload1, 0x1801, 2, 254).command, 0x60);
    EXPECT_EQ(sdoExchange(model, kDownload2, 0x1801, 3, 100).command, 0x60);
    EXPECT_EQ(sdoExchange(model, kDownload2, 0x1801, 5, 250).command, 0x60);
    EXPECT_EQ(sdoExchange(model, kDownload1, 0x1A01, 0, 0).command, 0x60);
    EXPECT_EQ(sdoExchange(model, kDownload4, 0x1A01, 1, 0x60000110).command, 0x60);
    EXPECT_EQ(sdoExchange(model, kDownload4, 0x1A01, 2, 0x606C0020).command, 0x60);
    EXPECT_EQ(sdoExchange(model, kDownload1, 0x1A01, 0, 2).command, 0x60);

    EXPECT_EQ(sdoExchange(model, kUpload, 0x1801, 1).data, 0x40000280u);
    EXPECT_EQ(sdoExchange(model, kUpload, 0x1801, 5).data, 250u);
    EXPECT_EQ(sdoExchange(model, kUpload, 0x1A01, 0).data, 2u);
    EXPECT_EQ(sdoExchange(model, kUpload, 0x1A01, 1).data, 0x60000110u);
    // Subindex 8 still answers, though the count is 2: entries above the count keep existing.
    EXPECT_EQ(sdoExchange(model, kUpload, 0x1A01, 8).command, 0x43);
}

// With four mapping entries configured, subindex 5 is gone for upload and download alike. A count
// of 5 is out of range, and a count of 4 is accepted. The limit holds for the RPDO mapping 0x1600
// as well as for 0x1A00.
TEST(Tunnel, MappingEntriesAboveTheLimitDoNotExist) {
    sim::SimOptions options;
    options.mappingEntries = 4;
    sim::DriverModel model(options);
    EXPECT_EQ(sdoExchange(model, kUpload, 0x1A00, 4).command, 0x43);
    const SdoBlock missing = sdoExchange(model, kUpload, 0x1A00, 5);
    EXPECT_EQ(missing.command, 0x80);
    EXPECT_EQ(missing.data, sim::abort_code::kNoSubindex);
    EXPECT_EQ(sdoExchange(model, kDownload4, 0x1600, 8, 0x60400010).data, sim::abort_code::kNoSubindex);
    EXPECT_EQ(sdoExchange(model, kDownload1, 0x1600, 0, 5).data, sim::abort_code::kValueOutOfRange);
    EXPECT_EQ(sdoExchange(model, kDownload1, 0x1600, 0, 4).command, 0x60);
}

// Built directly with zero entries, the mapping object still has subindex 0, reading 0, but no
// subindex 1.
TEST(Tunnel, NoMappingEntriesMeansNothingIsMapped) {
    sim::ObjectDictionary dictionary(0);
    EXPECT_EQ(dictionary.value(0x1A00, 0, 1), 0u);
    EXPECT_FALSE(dictionary.value(0x1A00, 1, 1));
}

}  // namespace
}  // namespace simtest
