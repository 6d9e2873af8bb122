// One expedited SDO exchange through the six tunnel registers at 0x0200: the request is written
// with function 16 and the driver's reply read straight back with function 03.
#include "driver/register_map.h"
#include "driver/sdo.h"
#include "driver/modbus_master.h"
#include "platform/str_format.h"

#include <iterator>
#include <utility>

namespace {

// A tunnel register as it stands in an answer's data, high byte first.
std::uint16_t tunnelRegister(const std::uint8_t* data, unsigned index) {
    return static_cast<std::uint16_t>(data[2 * index] << 8 | data[2 * index + 1]);
}

}  // namespace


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
