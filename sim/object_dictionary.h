#pragma once
// The simulated driver's CANopen object dictionary as the SDO tunnel reaches it: expedited
// uploads and downloads with the CiA 301 abort codes. Communication objects: device type, SYNC,
// store parameters, identity, four RPDOs and four TPDOs with their mappings.
//
// By default it is lenient: any PDO entry may be written at any time. A strict dictionary
// refuses what a CiA 301 device refuses: a COB-ID whose identifier (bits 0..29) changes while
// the PDO is valid, any mapping change while the PDO is valid, a mapping entry written while
// the mapping count is not 0, and an entry or a count that maps an object that does not exist,
// cannot be mapped or has another length. It also holds the CiA 402 objects that its default
// mappings name, so that those can be mapped.
#include "driver/sdo.h"

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>

namespace sim {

namespace abort_code {
constexpr std::uint32_t kUnknownCommand = 0x05040001;
constexpr std::uint32_t kUnsupportedAccess = 0x06010000;
constexpr std::uint32_t kReadOnly = 0x06010002;
constexpr std::uint32_t kNoObject = 0x06020000;
constexpr std::uint32_t kCannotMap = 0x06040041;
constexpr std::uint32_t kMappingTooLong = 0x06040042;
constexpr std::uint32_t kLengthMismatch = 0x06070010;
constexpr std::uint32_t kNoSubindex = 0x06090011;
constexpr std::uint32_t kValueOutOfRange = 0x06090030;
constexpr std::uint32_t kCannotStore = 0x08000020;
}  // namespace abort_code

// "save" as a little-endian u32: the signature that makes object 0x1010 store the parameters.
constexpr std::uint32_t kStoreSignature = 0x65766173;
constexpr int kMaxMappingEntries = 8;

class ObjectDictionary {
public:
    // mappingEntries: how many mapping subindices (1..8) the PDO mapping objects have.
    explicit ObjectDictionary(int mappingEntries = kMaxMappingEntries, bool strict = false);

    // Executes one expedited SDO request and returns the reply (command 0x4F/0x4B/0x43 for an
    // upload, 0x60 for a download, 0x80 with the abort code). Index, subindex and word 3 are
    // handed back as received. nodeId: the CANopen node ID the default COB-IDs are built on.
    SdoBlock execute(const SdoBlock& request, std::uint8_t nodeId);

    // The value an upload would give, or nothing for an object that does not exist.
    std::optional<std::uint32_t> value(std::uint16_t index, std::uint8_t subindex, std::uint8_t nodeId) const;
    // How many times the parameters were stored through 0x1010.
    unsigned storeCount() const { return m_storeCount; }

private:
    enum class Access : std::uint8_t { ReadOnly, ReadWrite };
    // What a download must satisfy besides the size, and how the value is formed.
    enum class Rule : std::uint8_t {
        Plain,
        NodeRelativeCobId,     // the default COB-ID: base + node ID until written
        StoreCommand,          // 0x1010: only the "save" signature is accepted; reads 1
        RpdoTransmissionType,  // 0..240, 254, 255
        TpdoTransmissionType,  // 0..240, 252..255
        MappingCount,          // 0..mapping entries
    };
    struct Entry {
        std::uint8_t size;  // bytes: 1, 2 or 4
        Access access;
        Rule rule;
        std::uint32_t value;
        bool mappable = false;  // may be mapped into a PDO (strict dictionary)
    };
    static constexpr std::uint32_t key(std::uint16_t index, std::uint8_t subindex) {
        return std::uint32_t{index} << 8 | subindex;
    }

    void add(std::uint16_t index, std::uint8_t subindex, std::uint8_t size, Access access, std::uint32_t value,
             Rule rule = Rule::Plain);
    void addCommunicationObjects();
    void addApplicationObjects();
    void addPdo(std::uint16_t commIndex, std::uint16_t mappingIndex, bool transmit, std::uint32_t cobIdBase,
                std::uint16_t eventTime, std::initializer_list<std::uint32_t> mapping);
    std::uint32_t readValue(const Entry& entry, std::uint8_t nodeId) const;
    std::optional<std::uint32_t> checkDownload(const Entry& entry, unsigned size, std::uint32_t value) const;
    SdoBlock upload(const SdoBlock& request, std::uint8_t nodeId) const;
    SdoBlock download(const SdoBlock& request, std::uint8_t nodeId);
    // The strict dictionary's refusal of a PDO download, if any.
    std::optional<std::uint32_t> checkPdoDownload(std::uint16_t index, std::uint8_t subindex, std::uint32_t value,
                                                  std::uint8_t nodeId) const;
    std::optional<std::uint32_t> checkMapping(std::uint16_t mappingIndex, std::uint32_t count) const;
    bool pdoValid(std::uint16_t commIndex, std::uint8_t nodeId) const;
    bool mapsExistingObject(std::uint32_t entry) const;
    std::uint32_t storedValue(std::uint16_t index, std::uint8_t subindex) const;
    std::optional<std::uint32_t> lookupFailure(std::uint16_t index, std::uint8_t subindex) const;

    int m_mappingEntries;
    bool m_strict;
    std::map<std::uint32_t, Entry> m_entries;
    unsigned m_storeCount = 0;
};

}  // namespace sim
