#pragma once
// The driver's CANopen communication objects that the communication page lists and its editors
// change: four receive and four transmit PDOs (communication and mapping objects), the three SYNC
// objects and the store-parameters command. Every object index, subindex and bit of these objects
// that the tool uses is named here, and nowhere else.
#include "driver/field_spec.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace driver {

// The SYNC objects (0x1005 COB-ID, 0x1006 cycle period, 0x1007 window length, the two times in
// µs) as far as they were read, accepted or are to be written: a driver may lack the optional
// 0x1006 and 0x1007, and a read that failed part way holds what it read before.
struct SyncRecord {
    std::optional<std::uint32_t> cobId;
    std::optional<std::uint32_t> cyclePeriod;
    std::optional<std::uint32_t> windowLength;

    bool complete() const { return cobId && cyclePeriod && windowLength; }
    bool operator==(const SyncRecord&) const = default;
};

namespace canopen {

// List rows: 0..3 RPDO1..RPDO4, 4..7 TPDO1..TPDO4, 8 SYNC.
constexpr int kPdoRows = 8;
constexpr int kSyncRow = 8;
constexpr int kListRows = 9;
constexpr int kReceivePdoRows = 4;

constexpr bool isPdoRow(int row) { return row >= 0 && row < kPdoRows; }
constexpr bool isTransmitRow(int row) { return row >= kReceivePdoRows && row < kPdoRows; }
// 1..4 within its kind.
constexpr int pdoNumber(int row) { return isTransmitRow(row) ? row - kReceivePdoRows + 1 : row + 1; }
// "RPDO1" … "TPDO4", "SYNC".
std::string rowName(int row);

// Communication object 0x1400+n / 0x1800+n and mapping object 0x1600+n / 0x1A00+n of a PDO row.
constexpr std::uint16_t kReceiveCommObject = 0x1400;
constexpr std::uint16_t kReceiveMappingObject = 0x1600;
constexpr std::uint16_t kTransmitCommObject = 0x1800;
constexpr std::uint16_t kTransmitMappingObject = 0x1A00;
constexpr std::uint16_t commObject(int row) {
    return static_cast<std::uint16_t>(isTransmitRow(row) ? kTransmitCommObject + row - kReceivePdoRows
                                                         : kReceiveCommObject + row);
}
constexpr std::uint16_t mappingObject(int row) {
    return static_cast<std::uint16_t>(isTransmitRow(row) ? kTransmitMappingObject + row - kReceivePdoRows
                                                         : kReceiveMappingObject + row);
}

// Subindices of a communication object. 4 is the reserved compatibility entry, never touched;
// entries above 5 (a TPDO's SYNC start value) are read but neither shown nor written.
namespace comm_sub {
constexpr std::uint8_t kEntries = 0;
constexpr std::uint8_t kCobId = 1;
constexpr std::uint8_t kTransmissionType = 2;
constexpr std::uint8_t kInhibitTime = 3;
constexpr std::uint8_t kReserved = 4;
constexpr std::uint8_t kEventTime = 5;
}  // namespace comm_sub

// Mapping object: subindex 0 the number of mapped objects, 1..8 the entries.
constexpr std::uint8_t kMappingCountSub = 0;
constexpr int kMappingEntries = 8;

// The bytes each communication entry is written with.
constexpr unsigned kCobIdBytes = 4;
constexpr unsigned kTransmissionTypeBytes = 1;
constexpr unsigned kTimeBytes = 2;
constexpr unsigned kMappingCountBytes = 1;
constexpr unsigned kMappingEntryBytes = 4;

// COB-ID bits: 31 the PDO is not valid (switched off), 30 no remote request, 0..28 the identifier.
constexpr std::uint32_t kCobIdInvalid = 0x80000000;
constexpr std::uint32_t kCobIdNoRtr = 0x40000000;
// The editor shows a COB-ID without bit 30 and without the node ID in the low seven bits, but
// with bit 31, so that an unchanged configuration keeps a switched-off PDO switched off.
constexpr std::uint32_t kCobIdShownMask = 0xBFFFFF80;
constexpr std::uint32_t shownCobId(std::uint32_t cobId) { return cobId & kCobIdShownMask; }
// What a typed COB-ID is written as: bit 30 added, bit 31 as typed.
constexpr std::uint32_t cobIdToWrite(std::uint32_t typed) { return typed | kCobIdNoRtr; }

// One mapping entry: index << 16 | subindex << 8 | bit length.
struct MappingEntry {
    std::uint16_t index = 0;
    std::uint8_t subindex = 0;
    std::uint8_t bitLength = 0;
};
constexpr std::uint32_t encodeMapping(const MappingEntry& entry) {
    return std::uint32_t{entry.index} << 16 | std::uint32_t{entry.subindex} << 8 | entry.bitLength;
}
constexpr MappingEntry decodeMapping(std::uint32_t value) {
    return {static_cast<std::uint16_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value)};
}
// What a mapping entry may hold: a PDO carries at most 64 bits.
constexpr unsigned kMinBitLength = 1;
constexpr unsigned kMaxBitLength = 64;

// The SYNC objects, all at subindex 0; the two times in microseconds.
constexpr std::uint16_t kSyncCobIdObject = 0x1005;
constexpr std::uint16_t kCyclePeriodObject = 0x1006;
constexpr std::uint16_t kWindowLengthObject = 0x1007;
constexpr std::uint8_t kSyncSub = 0;
constexpr unsigned kSyncBytes = 4;

// How the editors show a value and take a typed one, through the field codec (a value held in a
// two-word scratch image): the SYNC times are shown and typed in milliseconds with three decimals
// and travel in microseconds; a PDO's times are plain u16 counts.
inline constexpr FieldSpec kSyncCobIdField{0, WordKind::U32, "sync-cob-id"};
inline constexpr FieldSpec kCyclePeriodField{0, WordKind::U32, "cycle-period", 3, "ms", "%.3f"};
inline constexpr FieldSpec kWindowLengthField{0, WordKind::U32, "window-length", 3, "ms", "%.3f"};
inline constexpr FieldSpec kCobIdField{0, WordKind::U32, "cob-id"};
inline constexpr FieldSpec kInhibitTimeField{0, WordKind::U16, "inhibit-time"};
inline constexpr FieldSpec kEventTimeField{0, WordKind::U16, "event-time"};
inline constexpr FieldSpec kMappingIndexField{0, WordKind::U16, "mapping-index"};

// Store parameters: "save" as a little-endian u32 written to 0x1010 subindex 1.
constexpr std::uint16_t kStoreParametersObject = 0x1010;
constexpr std::uint8_t kStoreAllSub = 1;
constexpr std::uint32_t kStoreSignature = 0x65766173;

}  // namespace canopen

// One PDO: its communication entries 1, 2, 3 and 5 and its mapping, as far as they were read,
// accepted or are to be written. An entry without a value was not read (its object has fewer
// entries, or the read stopped) or is not to be written. The page's list holds eight of them,
// rows RPDO1..RPDO4 then TPDO1..TPDO4, with their mapping counts but no mapping entries.
struct PdoRecord {
    std::optional<std::uint32_t> cobId;  // to be written: bit 30 already set
    std::optional<std::uint8_t> transmissionType;
    std::optional<std::uint16_t> inhibitTime;
    std::optional<std::uint16_t> eventTime;
    std::uint8_t mappingCount = 0;
    // Mapping entries 1..8 by position; a read fills 1..count, an editor the ticked ones.
    std::array<std::optional<std::uint32_t>, canopen::kMappingEntries> mapping;

    bool operator==(const PdoRecord&) const = default;
};

// Keeps communication entry 1, 2, 3 or 5 as the device gave or took it; other entries are not kept.
void setCommEntry(PdoRecord& record, std::uint8_t subindex, std::uint32_t value);

namespace canopen {
using PdoRecords = std::array<PdoRecord, kPdoRows>;
}  // namespace canopen

}  // namespace driver
