#include "platform/str_format.h"
#include "platform/text_codec.h"

#include <gtest/gtest.h>

namespace {

TEST(TextCodec, GbkRoundTrip) {
    const std::string utf8 = "驱动器QOVA-TK3";
    const std::string gbk = platform::utf8ToGbk(utf8);
    EXPECT_EQ(gbk, "\xC7\xFD\xB6\xAF\xC6\xF7QOVA-TK3");
    EXPECT_EQ(platform::gbkToUtf8(gbk), utf8);
}

TEST(TextCodec, InvalidAndCutBytesBecomeReplacementCharacters) {
    // 0xFF is no GBK byte; a lead byte at the very end is half a character (a name cut short).
    EXPECT_EQ(platform::gbkToUtf8("A\xFF" "B"), "A\xEF\xBF\xBD" "B");
    EXPECT_EQ(platform::gbkToUtf8("AB\xC7"), "AB\xEF\xBF\xBD");
    EXPECT_EQ(platform::gbkToUtf8(""), "");
}

TEST(StrFormat, FormatsLongTextsWhole) {
    EXPECT_EQ(platform::strprintf("%.1fV (%.2fA)", 24.0, 1.5), "24.0V (1.50A)");
    const std::string longText(1000, 'x');
    EXPECT_EQ(platform::strprintf("%s!", longText.c_str()), longText + "!");
    EXPECT_EQ(platform::strprintf("%s", ""), "");
}

}  // namespace
