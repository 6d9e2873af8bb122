#include "driver/configuration.h"

#include "driver/field_codec.h"

#include <algorithm>
#include <utility>

namespace driver::configuration {
namespace {

using namespace canopen;

constexpr std::uint32_t kIdentifierBits = 0x7FF;  // an 11-bit CAN identifier
constexpr std::uint32_t kNodeIdBits = 0x7F;

// The identifier of a PDO's COB-ID in the predefined connection set, before the node id is
// added: TPDO1..4 0x180, 0x280, 0x380, 0x480; RPDO1..4 0x200, 0x300, 0x400, 0x500.
std::uint32_t predefinedBase(int row) {
    return isTransmitRow(row) ? 0x180u + 0x100u * static_cast<unsigned>(pdoNumber(row) - 1)
                              : 0x200u + 0x100u * static_cast<unsigned>(pdoNumber(row) - 1);
}

// The sequences of the windows, sent through the link's retries.
class RetryingTransfers final : public SdoTransfers {
public:
    explicit RetryingTransfers(RetryingLink& link) : m_link(link) {}
    SdoResult upload(std::uint16_t index, std::uint8_t subindex) const override { return m_link.upload(index, subindex); }
    SdoResult download(std::uint16_t index, std::uint8_t subindex, std::uint32_t value, unsigned bytes) const override {
        return m_link.download(index, subindex, value, bytes);
    }

private:
    RetryingLink& m_link;
};

// Uploads one entry into `value`; false (with the failure kept) when it fails.
template <typename Value>
bool upload(RetryingLink& link, std::uint16_t index, std::uint8_t subindex, Value& value, SdoResult& failure) {
    const SdoResult read = link.upload(index, subindex);
    if (!read.ok()) {
        failure = read;
        return false;
    }
    value = static_cast<Value>(read.value);
    return true;
}

// The communication entries a configuration writes, up to the object's own entry count.
struct CommEntry {
    std::uint8_t subindex;
    unsigned bytes;
};
constexpr CommEntry kWrittenCommEntries[] = {
    {comm_sub::kTransmissionType, kTransmissionTypeBytes},
    {comm_sub::kInhibitTime, kTimeBytes},
    {comm_sub::kEventTime, kTimeBytes},
};

std::uint32_t commValue(const PdoConfiguration& pdo, std::uint8_t subindex) {
    switch (subindex) {
    case comm_sub::kTransmissionType: return pdo.transmissionType;
    case comm_sub::kInhibitTime: return pdo.inhibitTime;
    default: return pdo.eventTime;
    }
}

}  // namespace

std::span<const RegisterGroup* const> configurationGroups() {
    static const std::array<const RegisterGroup*, 10> groups = {
        &kSystemParamsA, &kSystemParamsB, &kSignalParams, &kMotionParams, &kPidParamsA,
        &kPidParamsB,    &kPresetSpeed,   &kSafetyParams, &kCommParamsA,  &kCommParamsB,
    };
    return groups;
}

bool isLinkField(const RegisterGroup& group, const FieldSpec& field) {
    if (&group != &kCommParamsB) return false;
    // The custom flag decides whether the RS-485 settings beside it are in force at all.
    return field.word == comm_b::kNodeId.word || field.word == comm_b::kRs485Address.word ||
           field.word == comm_b::kRs485Baud.word || field.word == comm_b::kRs485Parity.word ||
           field.word == comm_b::kRs485Custom.word;
}

void copyLinkFields(const GroupImage& from, GroupImage& to) {
    for (const FieldSpec& field : kCommParamsB.fields) {
        if (!isLinkField(kCommParamsB, field)) continue;
        const unsigned words = isPair(field.kind) ? 2 : 1;
        std::copy_n(from.begin() + field.word, words, to.begin() + field.word);
    }
}

unsigned nodeIdOf(const GroupImage& commB) { return static_cast<unsigned>(fieldInteger(comm_b::kNodeId, commB.data())); }

const ConfigurationGroup* Configuration::find(const RegisterGroup& group) const {
    for (const ConfigurationGroup& entry : groups)
        if (entry.group == &group) return &entry;
    return nullptr;
}

Read<PdoConfiguration> readPdo(RetryingLink& link, int row) {
    Read<PdoConfiguration> read;
    PdoConfiguration pdo;
    std::uint8_t entries = 0;
    if (!upload(link, commObject(row), comm_sub::kEntries, entries, read.failure)) return read;
    if (!upload(link, commObject(row), comm_sub::kCobId, pdo.cobId, read.failure)) return read;
    if (entries >= comm_sub::kTransmissionType &&
        !upload(link, commObject(row), comm_sub::kTransmissionType, pdo.transmissionType, read.failure))
        return read;
    if (entries >= comm_sub::kInhibitTime &&
        !upload(link, commObject(row), comm_sub::kInhibitTime, pdo.inhibitTime, read.failure))
        return read;
    if (entries >= comm_sub::kEventTime &&
        !upload(link, commObject(row), comm_sub::kEventTime, pdo.eventTime, read.failure))
        return read;
    if (!upload(link, mappingObject(row), kMappingCountSub, pdo.mappingCount, read.failure)) return read;
    const int count = std::min<int>(pdo.mappingCount, kMappingEntries);
    pdo.mapping.resize(static_cast<std::size_t>(count));
    for (int entry = 1; entry <= count; ++entry)
        if (!upload(link, mappingObject(row), static_cast<std::uint8_t>(entry), pdo.mapping[entry - 1], read.failure))
            return read;
    read.value = std::move(pdo);
    return read;
}

Read<SyncConfiguration> readSync(RetryingLink& link) {
    const SyncOutcome outcome = canopen::readSync(RetryingTransfers(link));
    Read<SyncConfiguration> read;
    read.failure = outcome.failure;
    const SyncValues& values = outcome.values;
    if (values.complete()) read.value = SyncConfiguration{*values.cobId, *values.cyclePeriod, *values.windowLength};
    return read;
}

PdoWrite writePdo(RetryingLink& link, int row, const PdoConfiguration& pdo) {
    const std::uint16_t comm = commObject(row);
    const std::uint16_t mapping = mappingObject(row);
    PdoWrite write;
    std::uint8_t entries = 0;
    std::uint32_t current = 0;
    if (!upload(link, comm, comm_sub::kEntries, entries, write.failure)) return write;
    if (!upload(link, comm, comm_sub::kCobId, current, write.failure)) return write;
    auto failed = [&write](SdoResult result) {
        if (result.ok()) return false;
        write.failure = std::move(result);
        return true;
    };
    if (!(current & kCobIdInvalid) && failed(link.download(comm, comm_sub::kCobId, current | kCobIdInvalid, kCobIdBytes)))
        return write;
    write.leftSwitchedOff = current | kCobIdInvalid;
    for (const CommEntry& entry : kWrittenCommEntries) {
        if (entry.subindex > entries) break;
        if (failed(link.download(comm, entry.subindex, commValue(pdo, entry.subindex), entry.bytes))) return write;
    }
    if (failed(link.download(mapping, kMappingCountSub, 0, kMappingCountBytes))) return write;
    for (std::size_t i = 0; i < pdo.mapping.size() && i < kMappingEntries; ++i)
        if (failed(link.download(mapping, static_cast<std::uint8_t>(i + 1), pdo.mapping[i], kMappingEntryBytes)))
            return write;
    if (failed(link.download(mapping, kMappingCountSub, pdo.mappingCount, kMappingCountBytes))) return write;
    if (failed(link.download(comm, comm_sub::kCobId, pdo.cobId, kCobIdBytes))) return write;
    write.leftSwitchedOff.reset();
    return write;
}

SdoResult writeSync(RetryingLink& link, const SyncConfiguration& sync) {
    return canopen::configureSync(RetryingTransfers(link), sync.cobId, sync.cyclePeriod, sync.windowLength).failure;
}

SdoResult storeParameters(RetryingLink& link) { return canopen::storeParameters(RetryingTransfers(link)); }

std::uint32_t cobIdForNode(int row, std::uint32_t cobId, std::optional<unsigned> fromNode, unsigned toNode) {
    if (!isPdoRow(row)) return cobId;
    const std::uint32_t base = predefinedBase(row);
    const std::uint32_t identifier = cobId & kIdentifierBits;
    const bool carriesNode = fromNode ? identifier == base + (*fromNode & kNodeIdBits)
                                      : identifier > base && identifier <= base + kNodeIdBits;
    if (!carriesNode) return cobId;
    return (cobId & ~kIdentifierBits) | (base + (toNode & kNodeIdBits));
}

Configuration intendedFor(const Configuration& file, const std::optional<GroupImage>& driverCommB, bool withLink) {
    Configuration intended = file;
    const ConfigurationGroup* fileCommB = file.find(kCommParamsB);
    if (!withLink && driverCommB)
        for (ConfigurationGroup& entry : intended.groups)
            if (entry.group == &kCommParamsB) copyLinkFields(*driverCommB, entry.image);
    const std::optional<unsigned> fromNode = fileCommB ? std::optional(nodeIdOf(fileCommB->image)) : std::nullopt;
    // With the link written, the driver ends up with the file's node id; otherwise it keeps its own.
    std::optional<unsigned> toNode = driverCommB ? std::optional(nodeIdOf(*driverCommB)) : std::nullopt;
    if (withLink && fileCommB) toNode = fromNode;
    if (!toNode) return intended;
    for (int row = 0; row < canopen::kPdoRows; ++row)
        if (auto& pdo = intended.pdos[static_cast<std::size_t>(row)])
            pdo->cobId = cobIdForNode(row, pdo->cobId, fromNode, *toNode);
    return intended;
}

}  // namespace driver::configuration
