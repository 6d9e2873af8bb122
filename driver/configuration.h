#pragma once
// A driver's configuration as a whole: the parameter groups the pages configure and the PDO and
// SYNC objects of the communication page, read from one driver and written to another. The
// GPIO pins are live debug state, not configuration, and the device information is the driver's
// own: neither is part of it.
//
// A configuration is cloned onto many drivers of one line, so what says how a driver is reached
// (its RS-485 address, speed, parity and whether it uses them, and its CANopen node id) is kept
// apart: it is written only when asked for, and then last.
#include "driver/canopen_sequences.h"
#include "driver/register_map.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace driver::configuration {

using GroupImage = std::array<std::uint16_t, kMaxGroupWords>;

// The groups of a configuration, in the order a load writes them.
std::span<const RegisterGroup* const> configurationGroups();

// The fields of communication block B that decide how the driver is reached.
bool isLinkField(const RegisterGroup& group, const FieldSpec& field);
// Copies the link fields of `from` into `to` (both images of communication block B).
void copyLinkFields(const GroupImage& from, GroupImage& to);

// One PDO as a configuration holds it.
struct PdoConfiguration {
    std::uint32_t cobId = 0;
    std::uint8_t transmissionType = 0;
    std::uint16_t inhibitTime = 0;
    std::uint16_t eventTime = 0;
    std::uint8_t mappingCount = 0;
    std::vector<std::uint32_t> mapping;  // entries 1..mappingCount

    bool operator==(const PdoConfiguration&) const = default;
};

struct SyncConfiguration {
    std::uint32_t cobId = 0;
    std::uint32_t cyclePeriod = 0;   // µs
    std::uint32_t windowLength = 0;  // µs

    bool operator==(const SyncConfiguration&) const = default;
};

template <typename Value>
struct Read {
    std::optional<Value> value;  // empty when `failure` says why
    SdoResult failure;
};

// The communication entries 1, 2, 3 and 5 (those the communication object has) and the mapping
// entries 1..count.
Read<PdoConfiguration> readPdo(const canopen::SdoLink& link, int row);
Read<SyncConfiguration> readSync(const canopen::SdoLink& link);

// Writes a PDO the way a CiA 301 device accepts a change: the PDO switched off first (its
// current COB-ID with bit 31), then transmission type, times and mapping, then the COB-ID as it
// is to be, which switches it on again when bit 31 is clear. The first failure ends it.
SdoResult writePdo(const canopen::SdoLink& link, int row, const PdoConfiguration& pdo);
SdoResult writeSync(const canopen::SdoLink& link, const SyncConfiguration& sync);

// A COB-ID of the predefined connection set follows its device's node id (TPDO1 is 0x180 +
// node id): written to a driver with another node id it becomes that driver's own, so that two
// drivers cloned from one never send on the same identifier. Other COB-IDs are kept.
std::uint32_t cobIdForNode(int row, std::uint32_t cobId, unsigned fromNode, unsigned toNode);

}  // namespace driver::configuration
