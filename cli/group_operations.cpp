/*
 * Pairs each register group with the CModbusMaster member functions that read and write it, and
 * checks after a group read that the driver's last answer carried every register asked for.
 * Callers find a group's entry with operationsFor and call readGroupComplete with it.
 */
#include "cli/group_operations.h"

#include <vector>

namespace cli {
namespace {

using M = CModbusMaster;

// Read-only groups have a null write pointer.
const GroupOperations kOperations[] = {
    {&driver::kDeviceInfo, &M::readDeviceInfo, nullptr},
    {&driver::kRealtimeStatus, &M::readRealtimeStatus, nullptr},
    {&driver::kGpioA, &M::readGpioA, &M::writeGpioA},
    {&driver::kGpioB, &M::readGpioB, &M::writeGpioB},
    {&driver::kMotionParams, &M::readMotionParams, &M::writeMotionParams},
    {&driver::kSignalParams, &M::readSignalParams, &M::writeSignalParams},
    {&driver::kSystemParamsB, &M::readSystemParamsB, &M::writeSystemParamsB},
    {&driver::kSystemParamsA, &M::readSystemParamsA, &M::writeSystemParamsA},
    {&driver::kCommParamsA, &M::readCommParamsA, &M::writeCommParamsA},
    {&driver::kPidParamsA, &M::readPidParamsA, &M::writePidParamsA},
    {&driver::kPidParamsB, &M::readPidParamsB, &M::writePidParamsB},
    {&driver::kPresetSpeed, &M::readPresetSpeed, &M::writePresetSpeed},
    {&driver::kSafetyParams, &M::readSafetyParams, &M::writeSafetyParams},
    {&driver::kCommParamsB, &M::readCommParamsB, &M::writeCommParamsB},
};

}  // namespace

ModbusResult readGroupComplete(CModbusMaster& master, int address, const GroupOperations& operations,
                               std::uint16_t* words) {
    // The read goes through a member function pointer on the given master.
    const ModbusResult result = (master.*operations.read)(address, words);
    if (result != Success) return result;
    // Address, function, byte count, data, CRC.
    const unsigned lastTransactionRegisters =
        operations.group == &driver::kSystemParamsA ? 1u : operations.group->count;
    const std::vector<std::uint8_t> response = master.lastResponse();
    // Byte 2 of the response is its byte count; a response shorter than 3 bytes has none and also
    // counts as BadResponse.
    if (response.size() < 3 || response[2] != 2 * lastTransactionRegisters) return BadResponse;
    return Success;
}

const GroupOperations* operationsFor(const driver::RegisterGroup& group) {
    // Groups are matched by address, so only the objects in driver/register_map.h are found; a
    // copy of a group is not.
    for (const GroupOperations& operations : kOperations)
        if (operations.group == &group) return &operations;
    return nullptr;
}

}  // namespace cli
