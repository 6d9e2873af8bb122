/*
 * Checks CModbusMaster::resultText for every code that has its own text: exception codes 1 to 6,
 * 8, 10, 11 and 64, and the master's own codes 128 to 131. Any other code falls back to a fixed
 * text with the code in uppercase hex of at least two digits, e.g. 7 gives 07, 12 gives 0C and 256
 * gives 100.
 */
#include "driver/modbus_master.h"

#include <gtest/gtest.h>

namespace {

TEST(ResultText, EveryCodeWithATextAndTheFallback) {
    const std::pair<unsigned, const char*> cases[] = {
        {0, "操作成功"},          {1, "非法功能号"},       {2, "非法寄存器地址"},
        {3, "非法数据值"},        {4, "操作失败"},         {5, "请求已被确认"},
        {6, "设备忙"},            {8, "奇偶检验错误"},     {10, "网关路径不可用"},
        {11, "网关目标设备响应失败"}, {64, "不允许操作"},  {128, "串口未打开"},
        {129, "应答错误"},        {130, "通讯超时"},       {131, "要发送的数据过长"},
        {7, "未定义错误(07)"},    {9, "未定义错误(09)"},   {12, "未定义错误(0C)"},
        {63, "未定义错误(3F)"},   {65, "未定义错误(41)"},  {127, "未定义错误(7F)"},
        {132, "未定义错误(84)"},  {255, "未定义错误(FF)"}, {256, "未定义错误(100)"},
    };
    for (const auto& [code, text] : cases) EXPECT_EQ(CModbusMaster::resultText(code), text) << code;
}

}  // namespace
