// One expedited SDO exchange through the six tunnel registers at 0x0200: the request is written
// with function 16 and the driver's reply read straight back with function 03.
#include "driver/register_map.h"
#include "driver/sdo.h"
#include "driver/modbus_master.h"
#include "platform/str_format.h"

#include <iterator>
#include <utility>

namespace {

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
static_assert(std::size(kAbortTexts) == 29);

// A tunnel register as it stands in an answer's data, high byte first.
std::uint16_t tunnelRegister(const std::uint8_t* data, unsigned index) {
    return static_cast<std::uint16_t>(data[2 * index] << 8 | data[2 * index + 1]);
}

}  // namespace

std::string sdoAbortText(std::uint32_t abortCode) {
    for (const auto& [code, text] : kAbortTexts)
        if (code == abortCode) return platform::strprintf("%s (0x%08X)", text, abortCode);
    return platform::strprintf("未定义终止码(0x%08X)", abortCode);
}

std::string CModbusMaster::sdoAbortText(std::uint32_t abortCode) { return ::sdoAbortText(abortCode); }

// The data travels in registers 0x0204 (high half) and 0x0205 (low half).
ModbusResult CModbusMaster::sdoTransfer(int address, std::uint8_t command, std::uint16_t index, std::uint8_t subindex,
                                        std::uint32_t data, SdoBlock& reply) {
    const std::uint16_t request[driver::kSdoTunnelWords] = {
        command, index, subindex, 0, static_cast<std::uint16_t>(data >> 16), static_cast<std::uint16_t>(data & 0xFFFF),
    };

    // No other tunnel exchange may come between this request and its read-back; other
    // transactions (the status poll) may, since they do not touch the tunnel.
    std::lock_guard tunnel(m_tunnelLock);
    ModbusResult result = writeMultipleRegisters(address, driver::kSdoTunnelStart, request, driver::kSdoTunnelWords);
    if (result != Success) return result;
    std::uint8_t answer[2 * driver::kSdoTunnelWords] = {};
    unsigned capacity = sizeof answer;
    result = readHoldingRegisters(address, driver::kSdoTunnelStart, driver::kSdoTunnelWords, answer, &capacity);
    if (result != Success) return result;
    // A read-back of fewer registers than the tunnel's carries no whole reply.
    if (capacity < sizeof answer) return BadResponse;
    reply.command = tunnelRegister(answer, 0);
    reply.index = tunnelRegister(answer, 1);
    reply.subindex = tunnelRegister(answer, 2);
    reply.reserved = tunnelRegister(answer, 3);
    reply.data = std::uint32_t{tunnelRegister(answer, 4)} << 16 | tunnelRegister(answer, 5);
    return Success;
}
