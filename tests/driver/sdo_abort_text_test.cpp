/*
 * Checks the texts a failure turns into and the expedited SDO command bytes. Known abort codes
 * keep their text with the code appended, and unknown codes show the code as eight upper-case hex
 * digits. The command and reply bytes are checked for each data size. A Failure built from a
 * result, an exception number, the stop result or an abort keeps its kind, its text and its ok().
 */
#include "driver/failure.h"
#include "driver/sdo.h"

#include <gtest/gtest.h>

namespace {

// Wraps the code in a Failure and reads it through failureText, the same path callers use, rather
// than through a lookup of its own.
std::string sdoAbortText(std::uint32_t code) { return driver::failureText(driver::Failure::sdoAbort(code)); }

TEST(SdoAbortText, KnownCodesCarryTheirTextAndCode) {
    const std::pair<std::uint32_t, const char*> cases[] = {
        {0x05030000, "触发位没有交替改变 (0x05030000)"},
        {0x05040002, "无效的块大小（仅Block Transfer模式） (0x05040002)"},
        {0x06010002, "试图写只读对象 (0x06010002)"},
        {0x06020000, "对象字典中对象不存在 (0x06020000)"},
        {0x06070010, "数据类型不匹配，服务参数长度不匹配 (0x06070010)"},
        {0x06090011, "子索引不存在 (0x06090011)"},
        {0x06090030, "超出参数的值范围(写访问时) (0x06090030)"},
        {0x08000020, "数据不能传送或保存到应用 (0x08000020)"},
        {0x08000023, "对象字典动态产生错误或对象字典不存在 (0x08000023)"},
    };
    for (const auto& [code, text] : cases) EXPECT_EQ(sdoAbortText(code), text);
}

// The code is zero-padded and upper-case, so 0 gives 0x00000000. 0x0602000A differs from the known
// 0x06020000 only in its last digit and must still read as undefined.
TEST(SdoAbortText, UnknownCodesShowEightUpperCaseDigits) {
    EXPECT_EQ(sdoAbortText(0), "未定义终止码(0x00000000)");
    EXPECT_EQ(sdoAbortText(0xDEADBEEF), "未定义终止码(0xDEADBEEF)");
    EXPECT_EQ(sdoAbortText(0x0602000A), "未定义终止码(0x0602000A)");
}

// A download command falls by 4 for each further data byte, from 0x2F for one byte to 0x23 for
// four, and upload replies follow the same steps from 0x4F. expeditedSize reads the size back from
// a reply command, and 0x60, which carries no data, gives 0.
TEST(SdoCommands, ExpeditedSizes) {
    EXPECT_EQ(sdo::downloadCommand(1), 0x2F);
    EXPECT_EQ(sdo::downloadCommand(2), 0x2B);
    EXPECT_EQ(sdo::downloadCommand(3), 0x27);
    EXPECT_EQ(sdo::downloadCommand(4), 0x23);
    EXPECT_EQ(sdo::uploadReply(1), 0x4F);
    EXPECT_EQ(sdo::uploadReply(4), 0x43);
    EXPECT_EQ(sdo::expeditedSize(0x4B), 2u);
    EXPECT_EQ(sdo::expeditedSize(0x47), 3u);
    EXPECT_EQ(sdo::expeditedSize(0x60), 0u);
}

// Every failure is one value: a slave's exception, a local result of the line, an abort and a
// stop request each keep their own kind and text, whichever operation gave them.
TEST(FailureValue, EachKindWithItsText) {
    using Kind = driver::Failure::Kind;
    // The failure field is brace-initialised from a plain result, an exception number, the stop
    // result or sdoAbort, so each of these converts implicitly to driver::Failure.
    struct Case {
        driver::Failure failure;
        Kind kind;
        const char* text;
    };
    const Case cases[] = {
        {Success, Kind::None, "操作成功"},
        {2, Kind::Exception, "非法寄存器地址"},
        {64, Kind::Exception, "不允许操作"},
        {PortNotOpen, Kind::Line, "串口未打开"},
        {ResponseTimeout, Kind::Line, "通讯超时"},
        {BadResponse, Kind::Line, "应答错误"},
        {driver::kStoppedResult, Kind::Stopped, "stopped"},
        {driver::Failure::sdoAbort(0x06020000, 0x1801, 2), Kind::SdoAbort, "对象字典中对象不存在 (0x06020000)"},
    };
    // ok() must hold for Kind::None alone; each other kind, whatever its value, is a failure.
    for (const Case& c : cases) {
        EXPECT_EQ(c.failure.kind(), c.kind) << c.text;
        EXPECT_EQ(driver::failureText(c.failure), c.text);
        EXPECT_EQ(c.failure.ok(), c.kind == Kind::None) << c.text;
    }
}

}  // namespace
