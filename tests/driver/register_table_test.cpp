// The register table against the driver's register map as its documentation gives it, written
// out here by hand: every group's start, size and writability, and each field's word, type and
// scale. The group operations, the windows, the command-line tool and the simulated driver all
// take their layouts from the table, so a wrong type or position would otherwise go unseen.
#include "driver/register_map.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string kindName(driver::WordKind kind) {
    switch (kind) {
    case driver::WordKind::U16: return "u16";
    case driver::WordKind::S16: return "s16";
    case driver::WordKind::U32: return "u32";
    case driver::WordKind::S32: return "s32";
    case driver::WordKind::F32: return "f32";
    case driver::WordKind::Text: return "text";
    }
    return "?";
}

// "word:kind" with "/decimals" for a scaled field and "xN" for a text of N words, in table order.
std::string layoutOf(const driver::RegisterGroup& group) {
    std::string layout;
    for (const driver::FieldSpec& field : group.fields) {
        if (!layout.empty()) layout += ' ';
        layout += std::to_string(field.word) + ':' + kindName(field.kind);
        if (field.decimals != 0) layout += '/' + std::to_string(field.decimals);
        if (field.textWords != 0) layout += 'x' + std::to_string(field.textWords);
    }
    return layout;
}

struct GroupCase {
    const driver::RegisterGroup* group;
    std::uint16_t start;
    std::uint16_t count;
    bool writable;
    const char* layout;
};

const GroupCase kGroups[] = {
    {&driver::kDeviceInfo, 0x0000, 14, false, "0:u16 1:u16 2:textx8 10:u16 11:u16 12:u16/2 13:u16"},
    {&driver::kRealtimeStatus, 0x0010, 30, false,
     "0:s16/1 1:u16/2 2:u16 3:u16 4:u16/2 5:u16/2 6:s16/2 7:u16 8:u16 9:u16 10:u16 11:u16/2 12:s16/1 "
     "13:u16/1 14:s32 16:u16 17:u16/1 18:u32 20:u32 22:u16/2 23:u16/1 24:u32 26:u32 28:u32"},
    {&driver::kGpioA, 0x0050, 4, true, "0:u16 1:u16 2:u16 3:u16"},
    {&driver::kGpioB, 0x0055, 4, true, "0:u16 1:u16 2:u16 3:u16"},
    {&driver::kMotionParams, 0x0060, 8, true, "0:u32 2:u32 4:s32 6:u16/2 7:u16/1"},
    {&driver::kSignalParams, 0x0068, 24, true,
     "0:u16 1:u16 2:f32 4:s32 6:u16 7:u16/1 8:u16/2 9:u16/2 10:u16 11:u16 12:u16/2 13:u16/2 14:u16 "
     "15:s16/2 16:f32 18:u16 19:u16 20:u16 21:u16/2 22:f32"},
    {&driver::kSystemParamsB, 0x0070, 4, true, "0:u16/2 1:u16/2 2:u16 3:u16"},
    {&driver::kSystemParamsA, 0x0080, 16, true,
     "0:u16 1:u16/1 2:u16 3:u16 4:u16 5:u16/1 6:u16/2 7:u16/2 8:u16/2 9:u16/1 15:u16/1"},
    {&driver::kCommParamsA, 0x008D, 2, true, "0:u16 1:u16/1"},
    {&driver::kPidParamsA, 0x0090, 8, true, "0:f32 2:f32 4:f32 6:s32"},
    {&driver::kPidParamsB, 0x0098, 8, true, "0:f32 2:f32 4:f32 6:s32"},
    {&driver::kPresetSpeed, 0x00A0, 4, true, "0:u16 1:u16 2:u16 3:u16"},
    {&driver::kSafetyParams, 0x0100, 14, true,
     "0:s16 1:s16 2:u16/1 3:u16/1 4:u16/2 5:u16 6:u16 7:u16/1 8:u16 9:u16/1 10:u16/4 11:s16/1 12:u16/4 13:s16/1"},
    {&driver::kCommParamsB, 0x0120, 10, true, "0:u16 1:u16 2:u16 3:u16 4:u32 6:u16 7:u16 8:u16 9:u16"},
};

class RegisterTable : public ::testing::TestWithParam<GroupCase> {};

TEST_P(RegisterTable, MatchesTheDriversMap) {
    const GroupCase& c = GetParam();
    EXPECT_EQ(c.group->start, c.start);
    EXPECT_EQ(c.group->count, c.count);
    EXPECT_EQ(c.group->writable, c.writable);
    EXPECT_EQ(layoutOf(*c.group), c.layout);
    EXPECT_LE(c.group->count, driver::kMaxGroupWords);
}

INSTANTIATE_TEST_SUITE_P(Groups, RegisterTable, ::testing::ValuesIn(kGroups),
                         [](const auto& info) {
                             std::string name(info.param.group->name);
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

TEST(RegisterTable, EveryGroupIsChecked) { EXPECT_EQ(driver::allRegisterGroups().size(), std::size(kGroups)); }

// System block A is two transactions: registers 0x0080..0x0089, then 0x008F alone.
TEST(RegisterTable, SystemBlockATransfersLeaveOutWords10To14) {
    const auto transfers = driver::kSystemParamsA.transfers;
    ASSERT_EQ(transfers.size(), 2u);
    EXPECT_EQ(transfers[0].first, 0);
    EXPECT_EQ(transfers[0].count, 10);
    EXPECT_EQ(transfers[1].first, 15);
    EXPECT_EQ(transfers[1].count, 1);
}

// The brake current alone has the sentinel word 0x8000 ("-1").
TEST(RegisterTable, OnlyTheBrakeCurrentHasASentinel) {
    for (const driver::RegisterGroup* group : driver::allRegisterGroups())
        for (const driver::FieldSpec& field : group->fields)
            EXPECT_EQ(field.negativeIsSentinel, group == &driver::kSystemParamsA && field.word == 8)
                << group->name << " " << field.name;
}

}  // namespace
