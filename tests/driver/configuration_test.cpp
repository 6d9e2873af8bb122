// The parts of a configuration that decide what a clone writes: the link fields it keeps apart,
// the PDO identifiers that follow a node id, and the registers of a group image.
#include "driver/configuration.h"

#include <gtest/gtest.h>

namespace {

using namespace driver;
using namespace driver::configuration;

struct CobIdCase {
    int row;
    std::uint32_t cobId;
    unsigned fromNode;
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
                    CobIdCase{0, 0x00000201, 1, 1, 0x00000201}));      // same node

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

}  // namespace
