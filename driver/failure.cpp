/*
 * Gives each driver::Failure a kind and a single text. The kind comes from the fields in priority
 * order (stop request, then exchange result, then abort flag), and failureText turns it into a
 * message: a fixed abort table for SDO aborts, "stopped" for a stop, and modbusResultText for
 * every other kind.
 */
#include "driver/failure.h"

#include "modbus/result_text.h"
#include "platform/str_format.h"

#include <iterator>
#include <utility>

namespace driver {
namespace {

// The reasons of the CiA 301 abort codes.
constexpr std::pair<std::uint32_t, const char*> kAbortTexts[] = {
    {0x05030000, "触发位没有交替改变"},
    {0x05040000, "SDO协议超时"},
    {0x05040001, "非法或未知的Client/Server命令字"},
    {0x05040002, "无效的块大小（仅Block Transfer模式）"},
    {0x05040003, "无效的序号（仅Block Transfer模式）"},
    {0x05040004, "CRC错误（仅Block Transfer模式）"},
    {0x05040005, "内存溢出"},
    {0x06010000, "对象不支持访问"},
    {0x06010001, "试图读只写对象"},
    {0x06010002, "试图写只读对象"},
    {0x06020000, "对象字典中对象不存在"},
    {0x06040041, "对象不能够映射到PDO"},
    {0x06040042, "映射的对象的数目和长度超出PDO长度"},
    {0x06040043, "一般性参数不兼容"},
    {0x06040047, "一般性设备内部不兼容"},
    {0x06060000, "硬件错误导致对象访问失败"},
    {0x06070010, "数据类型不匹配，服务参数长度不匹配"},
    {0x06070012, "数据类型不匹配，服务参数长度太大"},
    {0x06070013, "数据类型不匹配，服务参数长度太短"},
    {0x06090011, "子索引不存在"},
    {0x06090030, "超出参数的值范围(写访问时)"},
    {0x06090031, "写入参数数值太大"},
    {0x06090032, "写入参数数值太小"},
    {0x06090036, "最大值小于最小值"},
    {0x08000000, "一般性错误"},
    {0x08000020, "数据不能传送或保存到应用"},
    {0x08000021, "由于本地控制导致数据不能传送或保存到应用"},
    {0x08000022, "由于当前设备状态导致数据不能传送或保存到应用"},
    {0x08000023, "对象字典动态产生错误或对象字典不存在"},
};
// Pins the table's length, so adding or removing an entry means updating this count.
static_assert(std::size(kAbortTexts) == 29);

// A linear search; a known code gets its reason followed by the code in eight hex digits, an
// unknown one a generic text with the code.
std::string abortText(std::uint32_t abortCode) {
    for (const auto& [code, text] : kAbortTexts)
        if (code == abortCode) return platform::strprintf("%s (0x%08X)", text, abortCode);
    return platform::strprintf("未定义终止码(0x%08X)", abortCode);
}

bool isLocalResult(ModbusResult result) {
    // These four results arise on this side of the line; any other nonzero result is taken as an
    // exception code answered by the slave.
    return result == PortNotOpen || result == BadResponse || result == ResponseTimeout || result == RequestTooLong;
}

}  // namespace

Failure Failure::sdoAbort(std::uint32_t code, std::uint16_t index, std::uint16_t subindex) {
    Failure failure;
    failure.aborted = true;
    failure.abortCode = code;
    failure.index = index;
    failure.subindex = subindex;
    return failure;
}

Failure::Kind Failure::kind() const {
    // Stopped is tested first because kStoppedResult is not Success and would otherwise be classed
    // as an exception; a failed exchange then outranks the abort flag.
    if (stopped()) return Kind::Stopped;
    if (result != Success) return isLocalResult(result) ? Kind::Line : Kind::Exception;
    return aborted ? Kind::SdoAbort : Kind::None;
}

std::string failureText(const Failure& failure) {
    switch (failure.kind()) {
    case Failure::Kind::Stopped: return "stopped";
    case Failure::Kind::SdoAbort: return abortText(failure.abortCode);
    case Failure::Kind::None:
    case Failure::Kind::Exception:
    case Failure::Kind::Line: break;
    }
    // Success, exceptions and line results all share the Modbus result text.
    return modbusResultText(static_cast<unsigned>(failure.result));
}

}  // namespace driver
