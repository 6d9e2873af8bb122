#pragma once
// Which operation of CModbusMaster reads and writes each register group. The group operations
// are used rather than raw register transactions because some groups need more than one
// transaction (system-a) or a conversion beyond the table (device-info's text).
#include "driver/register_map.h"
#include "driver/modbus_master.h"

#include <cstdint>

namespace cli {

using GroupReadOperation = ModbusResult (CModbusMaster::*)(int address, std::uint16_t* words);
using GroupWriteOperation = ModbusResult (CModbusMaster::*)(int address, const std::uint16_t* words);

struct GroupOperations {
    const driver::RegisterGroup* group;
    GroupReadOperation read;
    GroupWriteOperation write;  // null for the read-only groups
};

// The operations of a group of driver/register_map.h, or null for a group the table lacks.
const GroupOperations* operationsFor(const driver::RegisterGroup& group);

// Reads the group with its operation. The operation accepts an answer that carries fewer
// registers than asked for and leaves the missing words as they were; the tool would then print
// them, or write them back, as values the driver never sent, so such an answer is BadResponse
// here. The check looks at the last answer: for system-a that is the one for register 0x008F.
ModbusResult readGroupComplete(CModbusMaster& master, int address, const GroupOperations& operations,
                               std::uint16_t* words);

// The largest word count of any group: the size of an image that fits every group.
inline constexpr std::size_t kMaxGroupWords = 30;

}  // namespace cli
