/*
 * Maps the configuration's reads and writes of PDO and SYNC objects onto the canopen sequences,
 * and fits a configuration to the driver it is written to. Each read or write wraps the
 * RetryingLink in RetryingTransfers and runs one sequence under a JobControl that is never
 * stopped. It keeps only what the caller needs: a record when every part asked for was read, or
 * the failure and a COB-ID left switched off. intendedFor copies the file, keeps the driver's own
 * link fields unless the link is to be written, and moves each PDO COB-ID that carries a node id
 * to the node id the driver will have.
 */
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
    // For example, TPDO3 gives 0x180 + 0x100 * 2 = 0x380, and RPDO1 gives 0x200 + 0 = 0x200.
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

// What a load's write reports: the failure, and whether it left the PDO switched off.
class PdoWriteReport final : public PdoConfigureSink {
public:
    void commEntryWritten(std::uint8_t subindex, std::uint32_t) override {
        // Any reported COB-ID write clears the switched-off value, so the report keeps a
        // switched-off COB-ID only when no COB-ID write is reported after switchedOff.
        if (subindex == comm_sub::kCobId) write.leftSwitchedOff.reset();
    }
    void switchedOff(std::uint32_t cobId) override { write.leftSwitchedOff = cobId; }
    void failed(const SdoResult& failure) override { write.failure = failure; }

    PdoWrite write;
};

}  // namespace

std::span<const RegisterGroup* const> configurationGroups() {
    // The static array outlives every span returned, so callers may keep the span.
    static const std::array<const RegisterGroup*, 10> groups = {
        &kSystemParamsA, &kSystemParamsB, &kSignalParams, &kMotionParams, &kPidParamsA,
        &kPidParamsB,    &kPresetSpeed,   &kSafetyParams, &kCommParamsA,  &kCommParamsB,
    };
    return groups;
}

bool isLinkField(const RegisterGroup& group, const FieldSpec& field) {
    // Only block B has link fields, and a field is matched by its first word.
    if (&group != &kCommParamsB) return false;
    // The custom flag decides whether the RS-485 settings beside it are in force at all.
    return field.word == comm_b::kNodeId.word || field.word == comm_b::kRs485Address.word ||
           field.word == comm_b::kRs485Baud.word || field.word == comm_b::kRs485Parity.word ||
           field.word == comm_b::kRs485Custom.word;
}

void copyLinkFields(const GroupImage& from, GroupImage& to) {
    for (const FieldSpec& field : kCommParamsB.fields) {
        if (!isLinkField(kCommParamsB, field)) continue;
        // A pair kind spans two words, so both are copied: a pair at word 4 copies words 4 and 5.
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

Read<PdoRecord> readPdo(RetryingLink& link, int row) {
    // Nothing calls requestStop or abandon on this control, so the read ends only by finishing or
    // failing.
    const JobControl runsToItsEnd;
    // The base sink's reports do nothing; only the returned result is used.
    PdoLoadSink quiet;
    PdoLoadResult loaded = canopen::readPdo(RetryingTransfers(link), row, kRecordRead, runsToItsEnd, quiet);
    Read<PdoRecord> read;
    read.failure = loaded.failure;
    // A partly read record is dropped, but the failure that cut it short is kept.
    if (loaded.commRead && loaded.mappingRead) read.value = std::move(loaded.record);
    return read;
}

Read<SyncRecord> readSync(RetryingLink& link) {
    const SyncOutcome outcome = canopen::readSync(RetryingTransfers(link));
    Read<SyncRecord> read;
    read.failure = outcome.failure;
    if (outcome.values.complete()) read.value = outcome.values;
    return read;
}

PdoWrite writePdo(RetryingLink& link, int row, const PdoRecord& pdo) {
    // This control is not const, because the write sequence commits it before its first download.
    JobControl runsToItsEnd;
    PdoWriteReport report;
    // The ConfigureOutcome is not kept; the report's failure and switched-off COB-ID carry what
    // the caller needs.
    canopen::writePdo(RetryingTransfers(link), row, pdo, PdoWriteOrder::SwitchedOffFirst, runsToItsEnd, report);
    return report.write;
}

SdoResult writeSync(RetryingLink& link, const SyncRecord& sync) {
    // Only the failure is returned; the values the device accepted are not passed on.
    return canopen::configureSync(RetryingTransfers(link), sync).failure;
}

SdoResult storeParameters(RetryingLink& link) { return canopen::storeParameters(RetryingTransfers(link)); }

std::uint32_t cobIdForNode(int row, std::uint32_t cobId, std::optional<unsigned> fromNode, unsigned toNode) {
    // The SYNC row and any other non-PDO row keep their COB-ID as it is.
    if (!isPdoRow(row)) return cobId;
    const std::uint32_t base = predefinedBase(row);
    const std::uint32_t identifier = cobId & kIdentifierBits;
    // Worked example for TPDO1 (base 0x180): with fromNode 5, only 0x185 matches. With fromNode
    // unknown, 0x181 to 0x1FF match, but 0x180 itself does not.
    const bool carriesNode = fromNode ? identifier == base + (*fromNode & kNodeIdBits)
                                      : identifier > base && identifier <= base + kNodeIdBits;
    if (!carriesNode) return cobId;
    // The bits above the 11-bit identifier, such as bit 31, are kept. For example, 0x80000185
    // moved to node 10 becomes 0x8000018A.
    return (cobId & ~kIdentifierBits) | (base + (toNode & kNodeIdBits));
}

Configuration intendedFor(const Configuration& file, const std::optional<GroupImage>& driverCommB, bool withLink) {
    Configuration intended = file;
    const ConfigurationGroup* fileCommB = file.find(kCommParamsB);
    // Without the link, the intended block B takes the driver's RS-485 settings and node id in
    // place of the file's.
    if (!withLink && driverCommB)
        for (ConfigurationGroup& entry : intended.groups)
            if (entry.group == &kCommParamsB) copyLinkFields(*driverCommB, entry.image);
    const std::optional<unsigned> fromNode = fileCommB ? std::optional(nodeIdOf(fileCommB->image)) : std::nullopt;
    // With the link written, the driver ends up with the file's node id; otherwise it keeps its own.
    std::optional<unsigned> toNode = driverCommB ? std::optional(nodeIdOf(*driverCommB)) : std::nullopt;
    // When the link is written from the file's block B, the driver takes the file's node id, so
    // matching COB-IDs keep their identifiers.
    if (withLink && fileCommB) toNode = fromNode;
    // With no target node id known, the COB-IDs are left as the file holds them.
    if (!toNode) return intended;
    for (int row = 0; row < canopen::kPdoRows; ++row)
        if (auto& pdo = intended.pdos[static_cast<std::size_t>(row)]; pdo && pdo->cobId)
            pdo->cobId = cobIdForNode(row, *pdo->cobId, fromNode, *toNode);
    return intended;
}

}  // namespace driver::configuration
