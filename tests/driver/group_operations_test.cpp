// Every register group written and read back through the simulated driver: the values on the
// wire (32-bit pairs high word first) and the values handed back.
#include "driver/register_map.h"
#include "sim_fixture.h"

#include <array>
#include <vector>

namespace {

using testsupport::MasterOnSimulator;
using Read = ModbusResult (CModbusMaster::*)(int, std::uint16_t*);
using Write = ModbusResult (CModbusMaster::*)(int, const std::uint16_t*);

// Pairs a register group with member-function pointers to its read and write, so one loop can
// drive every group through (master.*ops.read) and (master.*ops.write).
struct GroupOps {
    const driver::RegisterGroup* group;
    Read read;
    Write write;
};

// Eleven writable groups. System block A is left out and tested on its own below, since its
// transfers skip words 10 to 14.
const GroupOps kWritableGroups[] = {
    {&driver::kGpioA, &CModbusMaster::readGpioA, &CModbusMaster::writeGpioA},
    {&driver::kGpioB, &CModbusMaster::readGpioB, &CModbusMaster::writeGpioB},
    {&driver::kMotionParams, &CModbusMaster::readMotionParams, &CModbusMaster::writeMotionParams},
    {&driver::kSignalParams, &CModbusMaster::readSignalParams, &CModbusMaster::writeSignalParams},
    {&driver::kSystemParamsB, &CModbusMaster::readSystemParamsB, &CModbusMaster::writeSystemParamsB},
    {&driver::kCommParamsA, &CModbusMaster::readCommParamsA, &CModbusMaster::writeCommParamsA},
    {&driver::kPidParamsA, &CModbusMaster::readPidParamsA, &CModbusMaster::writePidParamsA},
    {&driver::kPidParamsB, &CModbusMaster::readPidParamsB, &CModbusMaster::writePidParamsB},
    {&driver::kPresetSpeed, &CModbusMaster::readPresetSpeed, &CModbusMaster::writePresetSpeed},
    {&driver::kSafetyParams, &CModbusMaster::readSafetyParams, &CModbusMaster::writeSafetyParams},
    {&driver::kCommParamsB, &CModbusMaster::readCommParamsB, &CModbusMaster::writeCommParamsB},
};

// Distinct values for a group: single words small numbers, pairs values whose halves differ.
std::array<std::uint16_t, 30> sampleWords(const driver::RegisterGroup& group) {
    // Words that belong to no field stay zero, and the full-array comparisons later rely on this.
    std::array<std::uint16_t, 30> words{};
    for (const auto& field : group.fields) {
        // A pair at word 4 gets 0x00020407: high word 0x0002, low word 0x0407. Halves that differ
        // make a swapped word order show up on the wire. A single word gets word+1, so none is
        // zero.
        if (driver::isPair(field.kind))
            driver::wordsFromU32(0x00020000u + 0x100u * field.word + 7, words.data() + field.word);
        else
            words[field.word] = static_cast<std::uint16_t>(field.word + 1);
    }
    return words;
}

using GroupOperationsTest = MasterOnSimulator;

TEST_F(GroupOperationsTest, EveryWritableGroupGoesOnTheWireAndComesBack) {
    for (const GroupOps& ops : kWritableGroups) {
        const driver::RegisterGroup& group = *ops.group;
        std::array<std::uint16_t, 30> words = sampleWords(group);
        if (&group == &driver::kCommParamsB) words[3] = kAddress;  // keep the driver on our address
        // Kept to prove the write works on its own copy and does not, for example, byte-exchange
        // the caller's words in place.
        const auto before = words;
        ASSERT_EQ((master.*ops.write)(kAddress, words.data()), Success) << group.name;
        EXPECT_EQ(words, before) << group.name << ": a write must not change the caller's array";

        // Bit w is set where a 32-bit pair begins. The loop checks both of its registers and then
        // steps over the second word with ++w.
        const std::uint32_t pairs = group.pairMask();
        for (unsigned w = 0; w < group.count; ++w) {
            if (pairs & (1u << w)) {
                // The pair's high half must sit in the lower-numbered register: value >> 16 at
                // start+w and value & 0xFFFF at start+w+1.
                const std::uint32_t value = driver::u32FromWords(words.data() + w);
                EXPECT_EQ(driver.holdingRegister(group.start + w), value >> 16) << group.name << " high word " << w;
                EXPECT_EQ(driver.holdingRegister(group.start + w + 1), value & 0xFFFF) << group.name << " low word " << w;
                ++w;
            } else {
                EXPECT_EQ(driver.holdingRegister(group.start + w), words[w]) << group.name << " word " << w;
            }
        }
        // Starts zeroed and is compared across all 30 words. So the read must restore every field
        // and must leave the words past the group untouched.
        std::array<std::uint16_t, 30> back{};
        ASSERT_EQ((master.*ops.read)(kAddress, back.data()), Success) << group.name;
        EXPECT_EQ(back, words) << group.name;
    }
}

TEST_F(GroupOperationsTest, SystemBlockAIsTenRegistersAndRegister008F) {
    std::array<std::uint16_t, 16> words{};
    for (unsigned w = 0; w < 16; ++w) words[w] = static_cast<std::uint16_t>(0x300 + w);
    // Registers 0x8A..0x8E get a marker value so the test can see that the write never sends them.
    for (std::uint16_t reg = 0x8A; reg <= 0x8E; ++reg) driver.setHoldingRegister(reg, 0x5555);
    ASSERT_EQ(master.writeSystemParamsA(kAddress, words.data()), Success);
    for (unsigned w = 0; w < 10; ++w) EXPECT_EQ(driver.holdingRegister(0x80 + w), words[w]) << w;
    // Word 15 (0x30F here) goes to register 0x8F, the second transaction.
    EXPECT_EQ(driver.holdingRegister(0x8F), words[15]);
    for (std::uint16_t reg = 0x8A; reg <= 0x8E; ++reg) EXPECT_EQ(driver.holdingRegister(reg), 0x5555) << "not sent";

    std::array<std::uint16_t, 16> back{};
    back[12] = 0x1234;  // words 10..14 are not read: they keep what was there, byte-exchanged
    ASSERT_EQ(master.readSystemParamsA(kAddress, back.data()), Success);
    for (unsigned w = 0; w < 10; ++w) EXPECT_EQ(back[w], words[w]) << w;
    EXPECT_EQ(back[15], words[15]);
    // 0x1234 comes back as 0x3412, because the read byte-exchanges the whole array, the unread
    // words included.
    EXPECT_EQ(back[12], 0x3412);
}

TEST_F(GroupOperationsTest, StatusPairOfMinus1500) {
    // 0xFFFF then 0xFA24 makes 0xFFFFFA24, which is -1500 in two's complement. Register 0x1E is
    // word 14 of the status group starting at 0x10.
    driver.setHoldingRegister(0x1E, 0xFFFF);
    driver.setHoldingRegister(0x1F, 0xFA24);
    std::array<std::uint16_t, 30> words{};
    ASSERT_EQ(master.readRealtimeStatus(kAddress, words.data()), Success);
    EXPECT_EQ(static_cast<std::int32_t>(driver::u32FromWords(words.data() + 14)), -1500);
}

TEST_F(GroupOperationsTest, BaudOf115200IsSplitOverTwoRegisters) {
    std::array<std::uint16_t, 10> words{};
    // Reading first keeps every other word, the address in word 3 among them, at the driver's
    // current value for the write.
    ASSERT_EQ(master.readCommParamsB(kAddress, words.data()), Success);
    // 115200 is 0x1C200: high word 1 in register 0x124 (start 0x120 + word 4), low word 0xC200 in
    // 0x125.
    driver::wordsFromU32(115200, words.data() + 4);
    ASSERT_EQ(master.writeCommParamsB(kAddress, words.data()), Success);
    EXPECT_EQ(driver.holdingRegister(0x124), 1);
    EXPECT_EQ(driver.holdingRegister(0x125), 115200 & 0xFFFF);
}

TEST_F(GroupOperationsTest, DeviceInfoTextBytesInWireOrder) {
    driver.setHoldingRegister(0x02, 0x4142);
    driver.setHoldingRegister(0x0B, 20000);
    std::array<std::uint16_t, 14> words{};
    ASSERT_EQ(master.readDeviceInfo(kAddress, words.data()), Success);
    // The text field is kept in wire byte order, so register 0x4142 reads as bytes 0x41, 0x42 in
    // memory on any host.
    const auto* text = reinterpret_cast<const std::uint8_t*>(words.data() + 2);
    EXPECT_EQ(text[0], 0x41);
    EXPECT_EQ(text[1], 0x42);
    EXPECT_EQ(words[11], 20000) << "numbers stay in host order";
}

TEST_F(GroupOperationsTest, SingleRegisterCommands) {
    ASSERT_EQ(master.writeSpeedCommand(kAddress, -500), Success);
    // -500 is stored as its 16-bit two's complement, 0xFE0C.
    EXPECT_EQ(driver.holdingRegister(0x40), static_cast<std::uint16_t>(-500));
    ASSERT_EQ(master.writeLockPwm(kAddress, 999), Success);
    EXPECT_EQ(driver.holdingRegister(0x42), 999);
    driver.clearReceivedFrames();
    ASSERT_EQ(master.writeRelease(kAddress), Success);
    const auto frames = driver.receivedFrames();
    ASSERT_FALSE(frames.empty());
    // Function 6 writing 1 to register 0x44. Only these first six bytes are compared, so the
    // trailing CRC is not checked.
    const std::vector<std::uint8_t> expected = {0x01, 0x06, 0x00, 0x44, 0x00, 0x01};
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), frames.back().begin()));
}

TEST_F(GroupOperationsTest, AGroupTheDriverLacksGivesItsException) {
    sim::SimOptions options;
    options.noBlockB = true;
    options.noExtPid = true;
    options.noGpioB = true;
    // A second simulated driver without block B, extended PID and GPIO B. Port 12 is mapped to its
    // pseudo terminal so a separate master can open it.
    sim::SimulatedDriver lacking(options);
    ASSERT_TRUE(lacking.startOnPseudoTerminal());
    platform::mapPort(12, lacking.slavePath());
    CModbusMaster other;
    ASSERT_TRUE(other.openPort(12, 9600, 2));
    std::array<std::uint16_t, 8> words{};
    // Each missing group is answered with exception 02, and the call returns that code. Group A of
    // the PID parameters still reads.
    EXPECT_EQ(other.readSystemParamsB(kAddress, words.data()), 2);
    EXPECT_EQ(other.readPidParamsB(kAddress, words.data()), 2);
    EXPECT_EQ(other.writeGpioB(kAddress, words.data()), 2);
    EXPECT_EQ(other.readPidParamsA(kAddress, words.data()), Success);
}

}  // namespace
