// The object dictionary window's texts: its data widths, the normalised fields, the frames in
// hexadecimal and the reading of every reply command.
#include "driver/sdo_frame_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using driver::sdoCommandChoiceAt;

// Choice 0 is the upload request 0x40, read as 32 bits. Choices 1 to 4 are downloads of one to
// four bytes, so their width is 8 bits per byte.
TEST(SdoFrameText, CommandListFixesCommandByteAndWidth) {
    const std::pair<std::uint8_t, unsigned> expected[] = {{0x40, 32}, {0x2F, 8}, {0x2B, 16}, {0x27, 24}, {0x23, 32}};
    for (int index = 0; index < 5; ++index) {
        const driver::SdoCommandChoice choice = sdoCommandChoiceAt(index);
        EXPECT_EQ(choice.command, expected[index].first) << index;
        EXPECT_EQ(driver::sdoDataBits(choice), expected[index].second) << index;
    }
    // Indices outside 0 to 4, here 5 and -1, fall back to the upload request instead of reading
    // past the list.
    EXPECT_EQ(sdoCommandChoiceAt(5).command, 0x40);
    EXPECT_EQ(sdoCommandChoiceAt(-1).command, 0x40);
}

struct DataCase {
    int command;
    const char* text;
    const char* expected;
};

// Decimal text wraps to the command's width. "300" at one byte is 300 - 256 = 44 = 0x2C, and
// "70000" at two bytes is 70000 - 65536 = 4464 = 0x1170. 99999999999 is 0x174876E7FF, so four
// bytes keep 0x4876E7FF. Text that does not parse, or is empty, gives zeros padded to the width.
TEST(SdoFrameText, DecimalDataToHexadecimalOfTheCommandsWidth) {
    const DataCase cases[] = {
        {2, "-1", "FFFF"},          {1, "-1", "FF"},          {3, "-1", "FFFFFF"},      {4, "-1", "FFFFFFFF"},
        {0, "-1", "FFFFFFFF"},      {1, "300", "2C"},         {2, "70000", "1170"},     {4, "4294967295", "FFFFFFFF"},
        {4, "99999999999", "4876E7FF"}, {1, "abc", "00"},     {3, "", "000000"},        {4, "12", "0000000C"},
    };
    for (const DataCase& c : cases)
        EXPECT_EQ(driver::sdoDataHexFromDecimal(c.text, sdoCommandChoiceAt(c.command)), c.expected)
            << c.command << ' ' << c.text;
}

// Hex text is cut to the command's width, then read signed. "1234" at one byte keeps 0x34 = 52,
// and "12345" at two bytes keeps 0x2345 = 9029. At three bytes 0x800000 sign-extends to -8388608
// and 0x7FFFFF stays positive. Text that does not parse gives 0.
TEST(SdoFrameText, HexadecimalDataToSignedDecimalOfTheCommandsWidth) {
    const DataCase cases[] = {
        {1, "1234", "52"},          {1, "FF", "-1"},          {1, "7F", "127"},         {2, "FFFF", "-1"},
        {2, "8000", "-32768"},      {3, "FFFFFF", "-1"},      {3, "800000", "-8388608"}, {3, "7FFFFF", "8388607"},
        {4, "FFFFFFFF", "-1"},      {0, "80000000", "-2147483648"}, {4, "zz", "0"},     {2, "12345", "9029"},
    };
    for (const DataCase& c : cases)
        EXPECT_EQ(driver::sdoDataDecimalFromHex(c.text, sdoCommandChoiceAt(c.command)), c.expected)
            << c.command << ' ' << c.text;
}

// An index becomes four upper-case hex digits. Short text is padded, "12345" keeps its low 16
// bits, "-1" wraps to FFFF, and text that does not parse gives 0000.
TEST(SdoFrameText, IndexAndSubindexNormalisation) {
    const std::pair<const char*, const char*> indices[] = {
        {"1a", "001A"}, {"1018", "1018"}, {"", "0000"}, {"zz", "0000"}, {"-1", "FFFF"}, {"12345", "2345"},
    };
    for (const auto& [text, expected] : indices) EXPECT_EQ(driver::sdoIndexText(text), expected) << text;
    // A subindex is decimal unless it starts with 0x or 0X, and it keeps only its low byte: 300
    // gives 44 and 0x1FF gives 255. "ff" is not decimal, so it gives 0. "1x" keeps its leading 1,
    // while "x10" has no leading digit and gives 0.
    const std::pair<const char*, const char*> subindices[] = {
        {"0x10", "16"}, {"0X10", "16"}, {"300", "44"}, {"16", "16"}, {"-1", "255"}, {"", "0"},
        {"abc", "0"},   {"ff", "0"},    {"1x", "1"},   {"x10", "0"}, {"99999999999", "255"}, {"0x1FF", "255"},
    };
    for (const auto& [text, expected] : subindices) EXPECT_EQ(driver::sdoSubindexText(text), expected) << text;
}

// The eight bytes are the command, then the index low byte first, then the subindex, then the data
// least significant byte first.
TEST(SdoFrameText, FramesInExpeditedByteOrder) {
    EXPECT_EQ(driver::sdoFrameText(0x40, 0x1018, 1, 0), "40 18 10 01 00 00 00 00");
    EXPECT_EQ(driver::sdoFrameText(0x2F, 0x1400, 2, 0x1234), "2F 00 14 02 34 12 00 00");
    EXPECT_EQ(driver::sdoFrameText(0x23, 0xABCD, 255, 0x12345678), "23 CD AB FF 78 56 34 12");
    // SdoBlock's fields are command, index, subindex, reserved and data. The reserved word 7 never
    // appears in the frame.
    SdoBlock reply{0x0143, 0x1018, 0x0201, 7, 0x000003A5};  // command and subindex cut to their low byte
    EXPECT_EQ(driver::sdoFrameText(reply), "43 18 10 01 A5 03 00 00");
}

// An upload reading shows the value cut to the reply's width: 0xFFFFFF04 at one byte reads
// 0x04(4). One-, two- and four-byte values read signed, while the three-byte 0xFFFFFF reads
// 16777215. 0x60 reads as a confirmed write and 0x80 as an abort with its code's text. 0x41, 0x42,
// 0x00, and 0x014F (whose command has bits above the low byte) give no reading at all.
TEST(SdoFrameText, ReadingOfEachReplyCommand) {
    struct Case {
        SdoBlock reply;
        std::optional<std::string> reading;
    };
    const Case cases[] = {
        {{0x4F, 0x1400, 2, 0, 0xFF}, "索引号:0x1400 子索引:2 \r\n上传单字节数据：0xFF(-1)"},
        {{0x4F, 0x1018, 0, 0, 0xFFFFFF04}, "索引号:0x1018 子索引:0 \r\n上传单字节数据：0x04(4)"},
        {{0x4B, 0x1400, 3, 0, 0xFFFF}, "索引号:0x1400 子索引:3 \r\n上传双字节数据：0xFFFF(-1)"},
        {{0x4B, 0x1800, 5, 0, 0x12340064}, "索引号:0x1800 子索引:5 \r\n上传双字节数据：0x0064(100)"},
        {{0x47, 0x2000, 1, 0, 0xFFFFFFFF}, "索引号:0x2000 子索引:1 \r\n上传三字节数据：0xFFFFFF(16777215)"},
        {{0x43, 0x1018, 1, 0, 0x000003A5}, "索引号:0x1018 子索引:1 \r\n上传四字节数据：0x000003A5(933)"},
        {{0x43, 0x1400, 1, 0, 0x80000201}, "索引号:0x1400 子索引:1 \r\n上传四字节数据：0x80000201(-2147483135)"},
        {{0x60, 0x1006, 0, 0, 0}, "索引:0x1006 子索引:0 写入成功"},
        {{0x80, 0x2000, 0, 0, 0x06020000}, "索引号:0x2000 子索引:0 \r\n传送中断：对象字典中对象不存在 (0x06020000)"},
        {{0x80, 0x1018, 1, 0, 0x12345678}, "索引号:0x1018 子索引:1 \r\n传送中断：未定义终止码(0x12345678)"},
        // The reply's own index and subindex, all 16 bits of them.
        {{0x60, 0xFFFF, 0x0101, 0, 0}, "索引:0xFFFF 子索引:257 写入成功"},
        {{0x41, 0x1018, 1, 0, 4}, std::nullopt},
        {{0x42, 0x1018, 1, 0, 4}, std::nullopt},
        {{0x00, 0x1018, 1, 0, 4}, std::nullopt},
        {{0x014F, 0x1018, 1, 0, 4}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(driver::sdoReplyReading(c.reply), c.reading) << std::hex << c.reply.command;
}

}  // namespace
