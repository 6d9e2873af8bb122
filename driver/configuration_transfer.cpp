/*
 * Moves a configuration between a driver and memory over a RetryingLink, part by part in one fixed
 * order: the register groups as configurationGroups lists them, then each PDO row, then SYNC.
 * Reading builds a Configuration and stops at the first failure that is not an absence. Writing
 * first lays out a PartOutcome for every part, then walks the same order with an iterator into
 * that list, so partsOf and the loops in writeConfiguration must skip and order parts identically.
 * A PartCounter tells the optional Progress callback about each part before its exchange, against
 * a total computed up front.
 */
#include "driver/configuration_transfer.h"

#include <algorithm>
#include <utility>

namespace driver::configuration {
namespace {

// Modbus exception 2: the registers asked for do not exist.
constexpr ModbusResult kIllegalDataAddress = 2;
// These abort codes count as absent in isAbsent below, alongside exception 2 for registers.
constexpr std::uint32_t kNoSuchObject = 0x06020000;
constexpr std::uint32_t kNoSuchSubindex = 0x06090011;

// Turns a driver's answer into a listed omission; the reason is failureText of the answer, so it
// holds the abort or exception text, not the item's name.
LeftOut leftOut(std::string item, const Failure& answer) { return {std::move(item), failureText(answer)}; }

// Counts the parts as they come and tells the caller of each.
class PartCounter {
public:
    // Holds the callback by reference, so the Progress passed in must outlive the counter; both
    // callers keep it as a parameter for the whole run.
    PartCounter(const Progress& progress, std::size_t total) : m_progress(progress), m_total(total) {}
    void next(const std::string& item) {
        // Reports before incrementing, so the first part is told done = 0 and the last done =
        // total - 1; an empty callback is skipped.
        if (m_progress) m_progress(item, m_done, m_total);
        ++m_done;
    }

private:
    const Progress& m_progress;
    std::size_t m_total;
    std::size_t m_done = 0;
};

// Must match how many times readConfiguration calls next: with no filter that is every group,
// every PDO row and one SYNC; with a filter holding 3 groups, 2 PDOs and SYNC it is 3 + 2 + 1 = 6.
std::size_t partCount(const Configuration* wanted) {
    if (!wanted) return configurationGroups().size() + canopen::kPdoRows + 1;
    std::size_t count = wanted->groups.size() + (wanted->sync ? 1 : 0);
    for (const auto& pdo : wanted->pdos) count += pdo ? 1 : 0;
    return count;
}

}  // namespace

bool isAbsent(ModbusResult result) { return result == kIllegalDataAddress; }

// An abort decides alone: an abort with any other code is a real failure whatever the exchange
// result; only an answer without an abort falls back to the Modbus check.
bool isAbsent(const SdoResult& result) {
    if (result.aborted) return result.abortCode == kNoSuchObject || result.abortCode == kNoSuchSubindex;
    return isAbsent(result.result);
}

// Copies the base failure by assigning through a base reference, then adds the item; callers pass
// an empty item where only the failure's text is wanted.
Failure Failure::of(std::string item, const driver::Failure& failure) {
    Failure part;
    static_cast<driver::Failure&>(part) = failure;
    part.item = std::move(item);
    return part;
}

ReadOutcome readConfiguration(RetryingLink& link, const Configuration* wanted, const Progress& progress) {
    ReadOutcome outcome;
    PartCounter counter(progress, partCount(wanted));
    Configuration& read = outcome.configuration;
    for (const RegisterGroup* group : configurationGroups()) {
        // A filter skips groups it lacks without counting them, in step with partCount.
        if (wanted && !wanted->find(*group)) continue;
        ConfigurationGroup entry{group};
        counter.next(std::string(group->name));
        const ModbusResult result = link.readGroup(*group, entry.image.data());
        if (result == Success) {
            read.groups.push_back(entry);
        } else if (isAbsent(result)) {
            // Exception 2 means the driver lacks the group: it is listed and the read goes on.
            outcome.leftOut.push_back(leftOut(std::string(group->name), Failure::of({}, result)));
        } else {
            // Any other result ends the read at once; the groups already read stay in the
            // outcome's configuration.
            outcome.failure = Failure::of(std::string(group->name), result);
            return outcome;
        }
    }
    for (int row = 0; row < canopen::kPdoRows; ++row) {
        const auto index = static_cast<std::size_t>(row);
        if (wanted && !wanted->pdos[index]) continue;
        counter.next(canopen::rowName(row));
        Read<PdoRecord> pdo = readPdo(link, row);
        if (pdo.value) {
            read.pdos[index] = std::move(pdo.value);
        } else if (isAbsent(pdo.failure)) {
            outcome.leftOut.push_back(leftOut(canopen::rowName(row), Failure::of({}, pdo.failure)));
        } else {
            outcome.failure = Failure::of(canopen::rowName(row), pdo.failure);
            return outcome;
        }
    }
    // SYNC is the last part, so a failure here is stored without an early return.
    if (!wanted || wanted->sync) {
        counter.next(canopen::rowName(canopen::kSyncRow));
        const Read<SyncRecord> sync = readSync(link);
        const std::string item = canopen::rowName(canopen::kSyncRow);
        if (sync.value)
            read.sync = sync.value;
        else if (isAbsent(sync.failure))
            outcome.leftOut.push_back(leftOut(item, Failure::of({}, sync.failure)));
        else
            outcome.failure = Failure::of(item, sync.failure);
    }
    return outcome;
}

bool WriteOutcome::complete() const {
    // An empty parts list counts as complete; any Failed or NotReached part makes it false.
    return std::all_of(parts.begin(), parts.end(), [](const PartOutcome& part) {
        return part.state == PartState::Written || part.state == PartState::LeftOut;
    });
}

namespace {

PartOutcome notReached(std::string item) {
    PartOutcome part;
    part.item = std::move(item);
    return part;
}

// Every part of a configuration, not reached yet.
std::vector<PartOutcome> partsOf(const Configuration& configuration) {
    std::vector<PartOutcome> parts;
    for (const ConfigurationGroup& entry : configuration.groups) parts.push_back(notReached(std::string(entry.group->name)));
    for (int row = 0; row < canopen::kPdoRows; ++row)
        if (configuration.pdos[static_cast<std::size_t>(row)]) parts.push_back(notReached(canopen::rowName(row)));
    if (configuration.sync) parts.push_back(notReached(canopen::rowName(canopen::kSyncRow)));
    return parts;
}

// Records how one part's write went; false when the run ends with it.
bool settle(PartOutcome& part, const Failure& failure, bool absent, WriteOutcome& outcome) {
    // Success needs both a Success exchange and no abort, since an SDO abort arrives over an
    // exchange that succeeded.
    if (failure.result == Success && !failure.aborted) {
        part.state = PartState::Written;
        return true;
    }
    part.failure = failure;
    // Absence is checked before the abort branch, so an abort with a no-such-object code becomes
    // LeftOut rather than Failed.
    if (absent) {
        part.state = PartState::LeftOut;
        return true;
    }
    part.state = PartState::Failed;
    // The driver refused this object; the others may still be written.
    if (failure.aborted) return true;
    // A failure without an abort, such as a stop request's kStoppedResult or a line time-out, ends
    // the run; later parts stay NotReached.
    outcome.ended = failure;
    return false;
}

}  // namespace

WriteOutcome writeConfiguration(RetryingLink& link, const Configuration& configuration, const Progress& progress) {
    WriteOutcome outcome;
    outcome.parts = partsOf(configuration);
    PartCounter counter(progress, outcome.parts.size());
    // The iterator advances exactly once per part written below, which relies on partsOf listing
    // the same parts in the same order.
    auto part = outcome.parts.begin();
    for (const ConfigurationGroup& entry : configuration.groups) {
        counter.next(part->item);
        const ModbusResult result = link.writeGroup(*entry.group, entry.image.data());
        if (!settle(*part++, Failure::of(std::string(entry.group->name), result), isAbsent(result), outcome))
            return outcome;
    }
    for (int row = 0; row < canopen::kPdoRows; ++row) {
        const auto& pdo = configuration.pdos[static_cast<std::size_t>(row)];
        if (!pdo) continue;
        counter.next(part->item);
        const PdoWrite written = writePdo(link, row, *pdo);
        PartOutcome& current = *part++;
        // A switched-off COB-ID is kept only when the write failed; after a success it is cleared
        // even if writePdo reported one.
        current.leftSwitchedOff = written.failure.ok() ? std::nullopt : written.leftSwitchedOff;
        // Left out only when the driver has no such object at all, not when one entry of a PDO
        // already switched off is missing.
        const bool absent = isAbsent(written.failure) && !written.leftSwitchedOff;
        if (!settle(current, Failure::of(canopen::rowName(row), written.failure), absent, outcome)) return outcome;
    }
    if (configuration.sync) {
        counter.next(part->item);
        const SdoResult written = writeSync(link, *configuration.sync);
        // The return value is not needed, as SYNC is the last part.
        settle(*part, Failure::of(canopen::rowName(canopen::kSyncRow), written), isAbsent(written), outcome);
    }
    return outcome;
}

}  // namespace driver::configuration
