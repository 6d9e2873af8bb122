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
#include "driver/retrying_link.h"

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
// The CANopen node id an image of communication block B holds.
unsigned nodeIdOf(const GroupImage& commB);

struct ConfigurationGroup {
    const RegisterGroup* group;
    GroupImage image{};  // as the master's group operations take it
};

// What a configuration holds; a part it does not hold is neither written nor compared.
struct Configuration {
    std::vector<ConfigurationGroup> groups;  // in the order of configurationGroups()
    std::array<std::optional<PdoRecord>, canopen::kPdoRows> pdos;
    std::optional<SyncRecord> sync;  // complete when held

    const ConfigurationGroup* find(const RegisterGroup& group) const;
};

template <typename Value>
struct Read {
    std::optional<Value> value;  // empty when `failure` says why
    SdoResult failure;
};

// canopen::readPdo of the entries a record holds (kRecordRead), with the link's retries: the
// communication entries 1, 2, 3 and 5 (those the communication object has) and the mapping
// entries 1..count.
Read<PdoRecord> readPdo(RetryingLink& link, int row);
// The SYNC objects through the windows' own sequence (canopen::readSync), with the link's retries.
// A record only when all three were read.
Read<SyncRecord> readSync(RetryingLink& link);

// How far a PDO write got when it failed.
struct PdoWrite {
    SdoResult failure;  // ok() when the PDO was written completely
    // The PDO was switched off and its COB-ID not yet written again: it stays off (with this
    // COB-ID) until it is written again.
    std::optional<std::uint32_t> leftSwitchedOff;
};

// canopen::writePdo switched off first (PdoWriteOrder::SwitchedOffFirst), with the link's retries.
// The first failure ends it.
PdoWrite writePdo(RetryingLink& link, int row, const PdoRecord& pdo);
// canopen::configureSync and canopen::storeParameters, with the link's retries.
SdoResult writeSync(RetryingLink& link, const SyncRecord& sync);
SdoResult storeParameters(RetryingLink& link);

// A COB-ID of the predefined connection set carries its device's node id (TPDO1 is 0x180 +
// node id): written to a driver with another node id it becomes that driver's own, so that two
// drivers cloned from one never send on the same identifier. Other COB-IDs are kept. With the
// source's node id unknown, every identifier of the set's form (base + 1..127) carries one.
std::uint32_t cobIdForNode(int row, std::uint32_t cobId, std::optional<unsigned> fromNode, unsigned toNode);

// The configuration as it is to be on a driver whose communication block B is `driverCommB`
// (none: the driver has no such block): without `withLink` its link fields are the driver's
// own, and the COB-IDs that carry a node id carry the one the driver has once loaded.
Configuration intendedFor(const Configuration& file, const std::optional<GroupImage>& driverCommB, bool withLink);

}  // namespace driver::configuration
