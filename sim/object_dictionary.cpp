/*
 * Holds a CANopen object dictionary in an ordered map and answers the SDO requests tunnelled to
 * it. Entries are keyed by index and subindex, with the index in the key's upper bits, so an
 * index's subindices lie together. The constructor fills the communication objects, the objects
 * for the default PDOs and, in strict mode, the application objects. execute routes each request
 * to upload or download. upload returns the value, with the node id added to node-relative
 * COB-IDs. An expedited download passes the generic checks and, in strict mode, the PDO
 * consistency checks before the value is stored.
 */
#include "sim/object_dictionary.h"

#include <algorithm>

namespace sim {
namespace {

constexpr std::uint32_t kCobIdInvalid = 0x80000000;  // bit 31: the PDO does not exist (is off)
constexpr std::uint32_t kCobIdNoRtr = 0x40000000;    // bit 30: no remote request for a TPDO
constexpr std::uint8_t kCommandMask = 0xE0;          // the client command specifier
constexpr std::uint8_t kDownloadInitiate = 0x20;
constexpr std::uint8_t kExpedited = 0x02;
// Bits 0 to 29 of a COB-ID are the frame identifier; only bits 30 and 31 may change while bit 31
// marks the PDO valid.
constexpr std::uint32_t kCobIdIdentifier = 0x3FFFFFFF;  // what may not change while the PDO is valid
// One CAN frame carries at most 8 data bytes.
constexpr unsigned kMaxPdoBits = 64;

// PDO objects: communication 0x1400../0x1800.., mapping 0x1600../0x1A00.. (512 of each kind).
constexpr bool isPdoCommObject(std::uint16_t index) {
    return (index >= 0x1400 && index < 0x1600) || (index >= 0x1800 && index < 0x1A00);
}
constexpr bool isPdoMappingObject(std::uint16_t index) {
    return (index >= 0x1600 && index < 0x1800) || (index >= 0x1A00 && index < 0x1C00);
}
constexpr std::uint16_t commObjectOfMapping(std::uint16_t mappingIndex) {
    return static_cast<std::uint16_t>(mappingIndex - 0x200);
}
constexpr std::uint8_t kCobIdSub = 1;

constexpr std::uint32_t valueMask(unsigned bytes) {
    // The 4-byte case is handled apart because shifting 1u by 32 is undefined. For example, 1
    // gives 0xFF and 2 gives 0xFFFF.
    return bytes >= 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1;
}

std::uint8_t requestedSubindex(const SdoBlock& request) {
    return static_cast<std::uint8_t>(request.subindex & 0xFF);
}

// A refused request comes back as it was sent, with the abort command and code.
SdoBlock abortReply(const SdoBlock& request, std::uint32_t code) {
    // The copy keeps the request's index and subindex, so the client can match the abort to its
    // request.
    SdoBlock reply = request;
    reply.command = sdo::kAbort;
    reply.data = code;
    return reply;
}

}  // namespace

ObjectDictionary::ObjectDictionary(int mappingEntries, bool strict)
    : m_mappingEntries(std::clamp(mappingEntries, 0, kMaxMappingEntries)), m_strict(strict) {
    addCommunicationObjects();
    if (m_strict) addApplicationObjects();
    // CiA 402 style defaults: controlword and target velocity in, statusword and actual
    // velocity (and current) out; PDOs 2 to 4 start switched off.
    addPdo(0x1400, 0x1600, false, 0x200, 0, {0x60400010, 0x60FF0020});
    // The COB-ID bases are stored without the node id; readValue adds it at every read.
    addPdo(0x1401, 0x1601, false, kCobIdInvalid | 0x300, 0, {0x60400010, 0x60600008});
    addPdo(0x1402, 0x1602, false, kCobIdInvalid | 0x400, 0, {});
    addPdo(0x1403, 0x1603, false, kCobIdInvalid | 0x500, 0, {});
    addPdo(0x1800, 0x1A00, true, kCobIdNoRtr | 0x180, 100, {0x60410010, 0x606C0020});
    addPdo(0x1801, 0x1A01, true, kCobIdInvalid | kCobIdNoRtr | 0x280, 0, {0x60410010, 0x60780010});
    addPdo(0x1802, 0x1A02, true, kCobIdInvalid | kCobIdNoRtr | 0x380, 0, {});
    addPdo(0x1803, 0x1A03, true, kCobIdInvalid | kCobIdNoRtr | 0x480, 0, {});
}

void ObjectDictionary::add(std::uint16_t index, std::uint8_t subindex, std::uint8_t size, Access access,
                           std::uint32_t value, Rule rule) {
    // Replaces any existing entry whole, including its mappable flag.
    m_entries[key(index, subindex)] = Entry{size, access, rule, value};
}

void ObjectDictionary::addCommunicationObjects() {
    add(0x1000, 0, 4, Access::ReadOnly, 0x00020192);   // device profile 402, servo drive
    add(0x1005, 0, 4, Access::ReadWrite, 0x00000080);  // COB-ID SYNC
    add(0x1006, 0, 4, Access::ReadWrite, 0);           // communication cycle period, µs
    add(0x1007, 0, 4, Access::ReadWrite, 0);           // synchronous window length, µs
    add(0x1010, 0, 1, Access::ReadOnly, 1);
    add(0x1010, 1, 4, Access::ReadWrite, 1, Rule::StoreCommand);  // 1: saves on command
    add(0x1018, 0, 1, Access::ReadOnly, 4);
    add(0x1018, 1, 4, Access::ReadOnly, 0x000003A5);  // vendor ID
    add(0x1018, 2, 4, Access::ReadOnly, 0x00005403);  // product code
    add(0x1018, 3, 4, Access::ReadOnly, 0x00010003);  // revision 1.03
    add(0x1018, 4, 4, Access::ReadOnly, 0x23100017);  // serial number
}

// The CiA 402 objects the default mappings name, each mappable with its own length.
void ObjectDictionary::addApplicationObjects() {
    struct Object {
        std::uint16_t index;
        std::uint8_t size;
        Access access;
    };
    constexpr Object kObjects[] = {
        {0x6040, 2, Access::ReadWrite},  // controlword
        {0x6041, 2, Access::ReadOnly},   // statusword
        {0x6060, 1, Access::ReadWrite},  // modes of operation
        {0x6061, 1, Access::ReadOnly},   // modes of operation display
        {0x6064, 4, Access::ReadOnly},   // position actual value
        {0x606C, 4, Access::ReadOnly},   // velocity actual value
        {0x6078, 2, Access::ReadOnly},   // current actual value
        {0x607A, 4, Access::ReadWrite},  // target position
        {0x60FF, 4, Access::ReadWrite},  // target velocity
    };
    for (const Object& object : kObjects) {
        add(object.index, 0, object.size, object.access, 0);
        // Set after add, because add builds a fresh Entry and would reset the flag.
        m_entries[key(object.index, 0)].mappable = true;
    }
}

void ObjectDictionary::addPdo(std::uint16_t commIndex, std::uint16_t mappingIndex, bool transmit,
                              std::uint32_t cobIdBase, std::uint16_t eventTime,
                              std::initializer_list<std::uint32_t> mapping) {
    // Subindex 4 is the reserved compatibility entry and does not exist; a TPDO also has the
    // SYNC start value at 6.
    add(commIndex, 0, 1, Access::ReadOnly, transmit ? 6 : 5);
    // Only the COB-ID carries the node-relative rule, so it alone tracks the node id until it is
    // first written.
    add(commIndex, 1, 4, Access::ReadWrite, cobIdBase, Rule::NodeRelativeCobId);
    add(commIndex, 2, 1, Access::ReadWrite, 0xFF, transmit ? Rule::TpdoTransmissionType : Rule::RpdoTransmissionType);
    add(commIndex, 3, 2, Access::ReadWrite, 0);  // inhibit time, 100 µs
    add(commIndex, 5, 2, Access::ReadWrite, eventTime);
    if (transmit) add(commIndex, 6, 1, Access::ReadWrite, 0);

    // Defaults beyond the object's mapping capacity are dropped. With one mapping entry, a
    // two-entry default keeps only the first, and sub 0 reads 1.
    const auto count = static_cast<std::uint32_t>(std::min<std::size_t>(mapping.size(), m_mappingEntries));
    add(mappingIndex, 0, 1, Access::ReadWrite, count, Rule::MappingCount);
    auto entry = mapping.begin();
    for (int sub = 1; sub <= m_mappingEntries; ++sub) {
        const bool mapped = static_cast<std::uint32_t>(sub) <= count;
        // Unused subindices exist with value 0, so they can be written later.
        add(mappingIndex, static_cast<std::uint8_t>(sub), 4, Access::ReadWrite, mapped ? *entry++ : 0);
    }
}

std::uint32_t ObjectDictionary::readValue(const Entry& entry, std::uint8_t nodeId) const {
    // The node id's 7 bits are added to the stored base. For example, 0x180 on node 5 reads 0x185,
    // and an invalid 0x80000280 reads 0x80000285.
    if (entry.rule == Rule::NodeRelativeCobId) return entry.value + (nodeId & 0x7Fu);
    return entry.value;
}

std::optional<std::uint32_t> ObjectDictionary::value(std::uint16_t index, std::uint8_t subindex,
                                                     std::uint8_t nodeId) const {
    const auto it = m_entries.find(key(index, subindex));
    if (it == m_entries.end()) return std::nullopt;
    return readValue(it->second, nodeId);
}

std::optional<std::uint32_t> ObjectDictionary::lookupFailure(std::uint16_t index, std::uint8_t subindex) const {
    if (m_entries.count(key(index, subindex))) return std::nullopt;
    // Only called when the exact key is absent. The first key at or after subindex 0 shows whether
    // any subindex of the index exists, which selects between the two abort codes.
    const auto first = m_entries.lower_bound(key(index, 0));
    const bool indexExists = first != m_entries.end() && (first->first >> 8) == index;
    return indexExists ? abort_code::kNoSubindex : abort_code::kNoObject;
}

SdoBlock ObjectDictionary::execute(const SdoBlock& request, std::uint8_t nodeId) {
    const auto command = static_cast<std::uint8_t>(request.command & 0xFF);
    // The client command specifier is the top three bits of the command's low byte.
    if ((command & kCommandMask) == sdo::kUploadRequest) return upload(request, nodeId);
    // Only expedited downloads fit the tunnel; a segmented one (bit 1 clear) is refused.
    if ((command & kCommandMask) == kDownloadInitiate && (command & kExpedited)) return download(request, nodeId);
    return abortReply(request, abort_code::kUnknownCommand);
}

SdoBlock ObjectDictionary::upload(const SdoBlock& request, std::uint8_t nodeId) const {
    const auto index = request.index;
    const auto subindex = requestedSubindex(request);
    if (const auto failure = lookupFailure(index, subindex)) return abortReply(request, *failure);
    const Entry& entry = m_entries.at(key(index, subindex));
    SdoBlock reply = request;
    // The reply's command encodes the entry's size, so the client knows how many data bytes are
    // valid.
    reply.command = sdo::uploadReply(entry.size);
    reply.data = readValue(entry, nodeId);
    return reply;
}

std::optional<std::uint32_t> ObjectDictionary::checkDownload(const Entry& entry, unsigned size,
                                                             std::uint32_t value) const {
    // Checks run in order: access, then length, then the entry's rule. A read-only object
    // therefore aborts as read-only even when the length is wrong too.
    if (entry.access == Access::ReadOnly) return abort_code::kReadOnly;
    if (size != entry.size) return abort_code::kLengthMismatch;
    switch (entry.rule) {
    case Rule::StoreCommand:
        if (value != kStoreSignature) return abort_code::kCannotStore;
        break;
    case Rule::RpdoTransmissionType:
        // The reserved transmission types 241 to 253 are refused for an RPDO. A TPDO allows 252
        // and 253 and refuses only 241 to 251.
        if (value > 240 && value < 254) return abort_code::kValueOutOfRange;
        break;
    case Rule::TpdoTransmissionType:
        if (value > 240 && value < 252) return abort_code::kValueOutOfRange;
        break;
    case Rule::MappingCount:
        // A count is accepted here if it fits the object's capacity; whether its entries form a
        // valid mapping is checked apart, in strict mode.
        if (value > static_cast<std::uint32_t>(m_mappingEntries)) return abort_code::kValueOutOfRange;
        break;
    case Rule::Plain:
    case Rule::NodeRelativeCobId: break;
    }
    return std::nullopt;
}

std::uint32_t ObjectDictionary::storedValue(std::uint16_t index, std::uint8_t subindex) const {
    const auto it = m_entries.find(key(index, subindex));
    // Gives the raw stored value with no node id added, and 0 when the entry is absent.
    return it == m_entries.end() ? 0 : it->second.value;
}

bool ObjectDictionary::pdoValid(std::uint16_t commIndex, std::uint8_t nodeId) const {
    const std::optional<std::uint32_t> cobId = value(commIndex, kCobIdSub, nodeId);
    // A missing COB-ID counts as not valid.
    return cobId && (*cobId & kCobIdInvalid) == 0;
}

// A non-zero entry names an existing mappable object whose length is the entry's bit length.
bool ObjectDictionary::mapsExistingObject(std::uint32_t entry) const {
    const auto index = static_cast<std::uint16_t>(entry >> 16);
    const auto subindex = static_cast<std::uint8_t>(entry >> 8);
    // The entry packs index (bits 16 to 31), subindex (8 to 15) and bit length (0 to 7).
    // 0x60400010 maps 0x6040 sub 0 at 16 bits, which matches its 2-byte size.
    const unsigned bits = entry & 0xFF;
    const auto it = m_entries.find(key(index, subindex));
    return it != m_entries.end() && it->second.mappable && bits == 8u * it->second.size;
}

// Entries 1..count must each map an object, and together fit one CAN frame.
std::optional<std::uint32_t> ObjectDictionary::checkMapping(std::uint16_t mappingIndex, std::uint32_t count) const {
    unsigned bits = 0;
    for (std::uint32_t sub = 1; sub <= count; ++sub) {
        const std::uint32_t entry = storedValue(mappingIndex, static_cast<std::uint8_t>(sub));
        if (!mapsExistingObject(entry)) return abort_code::kCannotMap;
        // Both default TPDO1 entries, 16 bits plus 32 bits, total 48 bits, within the 64-bit
        // limit.
        bits += entry & 0xFF;
    }
    if (bits > kMaxPdoBits) return abort_code::kMappingTooLong;
    return std::nullopt;
}

std::optional<std::uint32_t> ObjectDictionary::checkPdoDownload(std::uint16_t index, std::uint8_t subindex,
                                                                std::uint32_t value, std::uint8_t nodeId) const {
    if (isPdoCommObject(index) && subindex == kCobIdSub) {
        // The dereference holds because download has already confirmed the entry exists. current
        // includes the node id, while value is the absolute identifier being written.
        const std::uint32_t current = *this->value(index, subindex, nodeId);
        // While the PDO is valid, only bits 30 and 31 may change. With 0x185 valid, writing
        // 0x80000185 switches the PDO off, but writing 0x186 is refused.
        if (pdoValid(index, nodeId) && ((current ^ value) & kCobIdIdentifier) != 0)
            return abort_code::kValueOutOfRange;
        return std::nullopt;
    }
    if (!isPdoMappingObject(index)) return std::nullopt;
    // The mapping may not change while its PDO is valid.
    if (pdoValid(commObjectOfMapping(index), nodeId)) return abort_code::kUnsupportedAccess;
    if (subindex == 0) return checkMapping(index, value);
    // A single entry may change only after the count has been set to 0; a non-zero count is
    // re-checked when it is written back.
    if (storedValue(index, 0) != 0) return abort_code::kUnsupportedAccess;
    if (value != 0 && !mapsExistingObject(value)) return abort_code::kCannotMap;
    return std::nullopt;
}

SdoBlock ObjectDictionary::download(const SdoBlock& request, std::uint8_t nodeId) {
    const auto command = static_cast<std::uint8_t>(request.command & 0xFF);
    const auto index = request.index;
    const auto subindex = requestedSubindex(request);
    if (const auto failure = lookupFailure(index, subindex)) return abortReply(request, *failure);
    Entry& entry = m_entries.at(key(index, subindex));
    // Without a size indication the request carries as many bytes as the object holds.
    const unsigned size = sdo::expeditedSize(command) ? sdo::expeditedSize(command) : entry.size;
    // Bytes above the size carry no data and are masked off before the checks.
    const std::uint32_t value = request.data & valueMask(size);
    if (const auto failure = checkDownload(entry, size, value)) return abortReply(request, *failure);
    if (m_strict) {
        if (const auto failure = checkPdoDownload(index, subindex, value, nodeId)) return abortReply(request, *failure);
    }
    if (entry.rule == Rule::StoreCommand) {
        // A store command only counts; the entry keeps reading 1.
        ++m_storeCount;
    } else {
        entry.value = value;
        // After a write, the COB-ID reads back exactly as written, with no node id added.
        if (entry.rule == Rule::NodeRelativeCobId) entry.rule = Rule::Plain;  // now as written
    }
    SdoBlock reply = request;
    reply.command = sdo::kDownloadConfirmed;
    reply.data = 0;
    return reply;
}

}  // namespace sim
