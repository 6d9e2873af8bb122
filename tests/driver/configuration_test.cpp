// The parts of a configuration that decide what a clone writes: the link fields it keeps apart,
// the PDO identifiers that follow a node id, and the registers of a group image.
#include "driver/configuration.h"
#include "driver/configuration_transfer.h"
#include "driver/retrying_link.h"
#include "sim_fixture.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace driver;
using namespace driver::configuration;

struct CobIdCase {
    int row;
    std::uint32_t cobId;
    std::optional<unsigned> fromNode;  // none: the file does not say
    unsigned toNode;
    std::uint32_t expected;
};

class CobIdForNode : public testing::TestWithParam<CobIdCase> {};

TEST_P(CobIdForNode, FollowsTheNodeIdOnlyInThePredefinedConnectionSet) {
    const CobIdCase& c = GetParam();
    EXPECT_EQ(cobIdForNode(c.row, c.cobId, c.fromNode, c.toNode), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CobIdForNode,
    testing::Values(CobIdCase{0, 0x00000201, 1, 5, 0x00000205},         // RPDO1, valid
                    CobIdCase{3, 0x80000501, 1, 0x7F, 0x8000057F},      // RPDO4, switched off, flag kept
                    CobIdCase{4, 0x40000181, 1, 9, 0x40000189},         // TPDO1, no-RTR bit kept
                    CobIdCase{7, 0xC0000481, 1, 2, 0xC0000482},         // TPDO4
                    CobIdCase{4, 0x40000222, 1, 9, 0x40000222},         // an identifier of its own: kept
                    CobIdCase{4, 0x40000281, 1, 9, 0x40000281},         // TPDO2's base on TPDO1: kept
                    CobIdCase{0, 0x00000201, 1, 1, 0x00000201},        // same node
                    // Without the source's node id, every identifier of the set's form carries one.
                    CobIdCase{4, 0x40000181, std::nullopt, 5, 0x40000185},
                    CobIdCase{1, 0x0000037F, std::nullopt, 2, 0x00000302},
                    CobIdCase{4, 0x40000180, std::nullopt, 5, 0x40000180},      // the base alone: no node
                    CobIdCase{4, 0x40000222, std::nullopt, 5, 0x40000222}));    // an identifier of its own

TEST(LinkFields, AreTheRs485SettingsAndTheNodeIdOfCommunicationBlockBOnly) {
    std::vector<std::string_view> link;
    for (const RegisterGroup* group : configurationGroups())
        for (const FieldSpec& field : group->fields)
            if (isLinkField(*group, field)) link.push_back(field.name);
    EXPECT_EQ(link, (std::vector<std::string_view>{"node-id", "rs485-address", "rs485-baud", "rs485-parity",
                                                     "rs485-custom"}));

    GroupImage from{};
    GroupImage to{};
    from.fill(0x1111);
    to.fill(0x2222);
    copyLinkFields(from, to);
    for (unsigned word = 0; word < kCommParamsB.count; ++word) {
        const bool link = word == comm_b::kNodeId.word || word == comm_b::kRs485Address.word ||
                          word == comm_b::kRs485Baud.word || word == comm_b::kRs485Baud.word + 1u ||
                          word == comm_b::kRs485Parity.word || word == comm_b::kRs485Custom.word;
        EXPECT_EQ(to[word], link ? 0x1111 : 0x2222) << "word " << word;
    }
}

TEST(GroupRegisters, PairsAreHighWordFirstAndComeBackToTheSameImage) {
    GroupImage image{};
    for (unsigned word = 0; word < kPidParamsA.count; ++word) image[word] = static_cast<std::uint16_t>(0x100 + word);
    wordsFromFloat(1.5f, image.data() + pid::kKp.word);
    std::array<std::uint16_t, kMaxGroupWords> registers{};
    registersFromImage(kPidParamsA, image.data(), registers.data());
    EXPECT_EQ(registers[pid::kKp.word], 0x3FC0);
    EXPECT_EQ(registers[pid::kKp.word + 1], 0x0000);
    GroupImage back{};
    imageFromRegisters(kPidParamsA, registers.data(), back.data());
    EXPECT_EQ(back, image);
}

GroupImage commBWithNode(unsigned node) {
    GroupImage image{};
    image[comm_b::kNodeId.word] = static_cast<std::uint16_t>(node);
    image[comm_b::kRs485Address.word] = static_cast<std::uint16_t>(node + 100);
    return image;
}

Configuration fileWithTpdo1(std::optional<unsigned> fileNode) {
    Configuration file;
    if (fileNode) file.groups.push_back({&kCommParamsB, commBWithNode(*fileNode)});
    driver::PdoRecord tpdo1;
    tpdo1.cobId = 0x40000181;
    file.pdos[4] = tpdo1;
    return file;
}

// The node id a load leaves the driver with: the driver's own, or with the link written the
// file's; the COB-IDs follow it, and the driver's own link fields stay unless the link is written.
TEST(IntendedConfiguration, CarriesTheNodeIdTheDriverEndsUpWith) {
    const GroupImage driverCommB = commBWithNode(5);
    const Configuration withoutCommB = intendedFor(fileWithTpdo1(std::nullopt), driverCommB, false);
    EXPECT_EQ(withoutCommB.pdos[4]->cobId, 0x40000185u);
    EXPECT_EQ(withoutCommB.find(kCommParamsB), nullptr);

    const Configuration kept = intendedFor(fileWithTpdo1(1), driverCommB, false);
    EXPECT_EQ(kept.pdos[4]->cobId, 0x40000185u);
    EXPECT_EQ(nodeIdOf(kept.find(kCommParamsB)->image), 5u);
    EXPECT_EQ(kept.find(kCommParamsB)->image[comm_b::kRs485Address.word], 105);

    const Configuration linked = intendedFor(fileWithTpdo1(1), driverCommB, true);
    EXPECT_EQ(linked.pdos[4]->cobId, 0x40000181u);
    EXPECT_EQ(nodeIdOf(linked.find(kCommParamsB)->image), 1u);

    // A driver whose node id is unknown gets the COB-IDs as the file has them.
    EXPECT_EQ(intendedFor(fileWithTpdo1(std::nullopt), std::nullopt, false).pdos[4]->cobId, 0x40000181u);
}

TEST(AbsentParts, AreExceptionTwoAndTheAbortsOfNoSuchObjectOrSubindexOnly) {
    EXPECT_TRUE(isAbsent(ModbusResult{2}));
    EXPECT_FALSE(isAbsent(ModbusResult{3}));
    EXPECT_FALSE(isAbsent(ResponseTimeout));
    SdoResult abort;
    abort.aborted = true;
    for (const auto& [code, absent] : {std::pair{0x06020000u, true}, std::pair{0x06090011u, true},
                                       std::pair{0x05040000u, false}, std::pair{0x06010000u, false}}) {
        abort.abortCode = code;
        EXPECT_EQ(isAbsent(abort), absent) << std::hex << code;
    }
    SdoResult noTunnel;
    noTunnel.result = 2;
    EXPECT_TRUE(isAbsent(noTunnel));
}

// Each attempt is a transaction of its own on the line: the driver receives it.
class Retries : public testsupport::MasterOnSimulator {
protected:
    void SetUp() override {
        MasterOnSimulator::SetUp();
        master.setTimeout(100);
        driver.clearReceivedFrames();
    }
    std::size_t framesSent() const { return driver.receivedFrames().size(); }
};

TEST_F(Retries, ATimedOutTransactionIsSentAgainAsOftenAsThePolicySaysThenFails) {
    driver.setSilent(true);
    RetryPolicy policy;
    policy.retries = 2;
    RetryingLink link(master, kAddress, policy);
    GroupImage image{};
    EXPECT_EQ(link.readGroup(kMotionParams, image.data()), ResponseTimeout);
    EXPECT_EQ(framesSent(), 3u);
    EXPECT_EQ(link.retriesMade(), 2u);

    driver.setSilent(false);
    EXPECT_EQ(link.readGroup(kMotionParams, image.data()), Success);
    EXPECT_EQ(framesSent(), 4u);
}

TEST_F(Retries, AnAbortOrAnExceptionIsTheDriversAnswerAndNeverSentAgain) {
    driver.setObjectFault(0x1801, 0, 0x05040000u);
    driver.setRegisterFault(kMotionParams.start, 1, 3);
    RetryingLink link(master, kAddress);
    const SdoResult aborted = link.upload(0x1801, 0);
    EXPECT_TRUE(aborted.aborted);
    EXPECT_EQ(framesSent(), 2u);  // one exchange: the request written, the reply read
    GroupImage image{};
    EXPECT_EQ(link.readGroup(kMotionParams, image.data()), 3);
    EXPECT_EQ(framesSent(), 3u);
    EXPECT_EQ(link.retriesMade(), 0u);
}

TEST_F(Retries, AStopRequestEndsTheRunBeforeItsNextAttempt) {
    driver.setSilent(true);
    int asked = 0;
    RetryPolicy policy;
    policy.stopRequested = [&asked] { return ++asked > 1; };  // a stop comes during the first attempt
    RetryingLink link(master, kAddress, policy);
    GroupImage image{};
    EXPECT_EQ(link.readGroup(kMotionParams, image.data()), kStoppedResult);
    EXPECT_TRUE(link.stopped());
    EXPECT_EQ(framesSent(), 1u);
    EXPECT_EQ(link.upload(0x1800, 1).result, kStoppedResult);
    EXPECT_EQ(framesSent(), 1u);
}

}  // namespace
