#pragma once
// One register group read or written in one transaction on the line, inside a job of the driver
// session. The session's own reads (shared_groups) and the pages' jobs (group_jobs) both use them.
#include "driver/register_map.h"
#include "modbus/modbus_result.h"
#include "ui/session/group_words.h"
#include "ui/session/line_job.h"

#include <cstdint>

namespace ui {

// The driver answers a register group it does not have with exception 2 ("非法寄存器地址").
inline constexpr ModbusResult kIllegalDataAddress = 2;

struct GroupRead {
    ModbusResult result = Success;
    GroupWords words{};
    bool ok() const { return result == Success; }
};

// The group into a zeroed buffer, with the slave address the action began with.
GroupRead readGroup(const LineAccess& line, const driver::RegisterGroup& group);
ModbusResult writeGroup(const LineAccess& line, const driver::RegisterGroup& group, const std::uint16_t* words);

}  // namespace ui
