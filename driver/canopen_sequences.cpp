/*
 * Runs the multi-transfer SDO sequences for CANopen SYNC and PDO objects: reading and writing the
 * SYNC objects, loading the PDO list, reading one PDO, writing one PDO and storing the parameters.
 * All transfers go through an SdoTransfers link. In the list, PDO read and PDO write sequences, a
 * JobControl is checked before and after each transfer, so a stop seen around a transfer ends the
 * sequence as Ended and that transfer's result is dropped. Those sequences also report each value
 * to a sink as it is read or written, and a failed transfer goes to the sink and ends the
 * sequence. Writing a PDO commits the JobControl at its first download, after which a stop request
 * is refused and only abandon ends it.
 */
#include "driver/canopen_sequences.h"

#include <algorithm>
#include <tuple>
#include <utility>
#include <vector>

namespace driver::canopen {
namespace {

// A subindex is a byte: a device that reports more entries is read up to 255.
std::uint8_t lastSubindex(std::uint32_t entries) {
    // For example, a count of 300 reads up to 255; a count of 0 gives 0, so the loops over
    // subindices run no passes.
    return static_cast<std::uint8_t>(std::min<std::uint32_t>(entries, 0xFF));
}

// The entries the list and the editor show.
bool isShownCommEntry(std::uint8_t subindex) {
    return subindex == comm_sub::kCobId || subindex == comm_sub::kTransmissionType ||
           subindex == comm_sub::kInhibitTime || subindex == comm_sub::kEventTime;
}

}  // namespace

// Forwards to sdoUpload with the link's master and address.
SdoResult SdoLink::upload(std::uint16_t index, std::uint8_t subindex) const {
    return sdoUpload(master, address, index, subindex);
}

SdoResult SdoLink::download(std::uint16_t index, std::uint8_t subindex, std::uint32_t value, unsigned bytes) const {
    return sdoDownload(master, address, index, subindex, value, bytes);
}

// Moves Running to StopRequested. It returns true if a stop now holds, also when one was already
// requested; once the job has committed it returns false, the state stays Committed and shouldEnd
// does not report a stop.
bool JobControl::requestStop() {
    int expected = Running;
    if (m_state.compare_exchange_strong(expected, StopRequested)) return true;
    return expected == StopRequested;
}

// Unlike a stop request, abandoning holds in any state, committed or not, and shouldEnd reports it
// from then on.
void JobControl::abandon() { m_abandoned = true; }

bool JobControl::shouldEnd() const { return m_abandoned.load() || m_state.load() == StopRequested; }

// Moves Running to Committed and returns true, also on every call after the first. It returns
// false if a stop was requested first, which PdoWriter::download turns into Ended before anything
// is sent.
bool JobControl::commit() {
    int expected = Running;
    if (m_state.compare_exchange_strong(expected, Committed)) return true;
    return expected == Committed;
}

// ---- SYNC ----

namespace {

// readSync may be called without a JobControl; then nothing ends it early.
bool endedBy(const JobControl* control) { return control != nullptr && control->shouldEnd(); }

}  // namespace

// Reads the three SYNC objects in order, each at kSyncSub. Values read before a stop or failure
// stay in outcome.values, and a failed result goes to outcome.failure rather than to a sink. A
// stop seen after an upload drops that value.
SyncOutcome readSync(const SdoTransfers& link, const JobControl* control) {
    SyncOutcome outcome;
    const std::pair<std::uint16_t, std::optional<std::uint32_t>*> objects[] = {
        {kSyncCobIdObject, &outcome.values.cobId},
        {kCyclePeriodObject, &outcome.values.cyclePeriod},
        {kWindowLengthObject, &outcome.values.windowLength},
    };
    for (const auto& [index, value] : objects) {
        if (endedBy(control)) {
            outcome.ended = true;
            return outcome;
        }
        const SdoResult read = link.upload(index, kSyncSub);
        if (endedBy(control)) {
            outcome.ended = true;
            return outcome;
        }
        if (!read.ok()) {
            outcome.failure = read;
            return outcome;
        }
        *value = read.value;
    }
    return outcome;
}

// Downloads only the objects the record holds, in readSync's order, and copies each into
// outcome.values once the device took it. The first failure stops the sequence, so if the COB-ID
// download fails, nothing after it is sent. No JobControl is consulted.
SyncOutcome configureSync(const SdoTransfers& link, const SyncRecord& record) {
    SyncOutcome outcome;
    const std::tuple<std::uint16_t, const std::optional<std::uint32_t>*, std::optional<std::uint32_t>*> objects[] = {
        {kSyncCobIdObject, &record.cobId, &outcome.values.cobId},
        {kCyclePeriodObject, &record.cyclePeriod, &outcome.values.cyclePeriod},
        {kWindowLengthObject, &record.windowLength, &outcome.values.windowLength},
    };
    for (const auto& [index, value, written] : objects) {
        if (!*value) continue;
        const SdoResult result = link.download(index, kSyncSub, **value, kSyncBytes);
        if (!result.ok()) {
            outcome.failure = result;
            return outcome;
        }
        *written = *value;
    }
    return outcome;
}

// ---- The list ----

namespace {

// Failed means a transfer failed and has already been reported; Ended means a stop or abandon was
// seen.
enum class Step { Done, Failed, Ended };

// One upload between two looks at the stop request (a stop goes before the upload's result); a
// failed upload is reported to the sink.
template <typename Sink>
Step uploadStep(const SdoTransfers& link, const JobControl& control, Sink& sink, std::uint16_t index,
                std::uint8_t subindex, SdoResult& read) {
    if (control.shouldEnd()) return Step::Ended;
    read = link.upload(index, subindex);
    if (control.shouldEnd()) return Step::Ended;
    if (!read.ok()) {
        sink.failed(read);
        return Step::Failed;
    }
    return Step::Done;
}

// One PDO row of the list; Done when the row is completely loaded.
Step loadListRow(const SdoTransfers& link, int row, const JobControl& control, ListLoadSink& sink) {
    sink.rowStarted(row);
    auto upload = [&](std::uint16_t index, std::uint8_t subindex, SdoResult& read) {
        return uploadStep(link, control, sink, index, subindex, read);
    };
    SdoResult read;
    if (const Step step = upload(commObject(row), comm_sub::kEntries, read); step != Step::Done) return step;
    const std::uint8_t last = lastSubindex(read.value);
    // Every communication entry up to the device's count is uploaded, shown or not, but only the
    // shown ones are passed to the sink.
    for (unsigned sub = 1; sub <= last; ++sub) {
        const auto subindex = static_cast<std::uint8_t>(sub);
        if (subindex == comm_sub::kReserved) continue;
        if (const Step step = upload(commObject(row), subindex, read); step != Step::Done) return step;
        if (isShownCommEntry(subindex)) sink.commEntryRead(row, subindex, read.value);
    }
    // The list reads the mapping count but not the mapping entries themselves.
    if (const Step step = upload(mappingObject(row), kMappingCountSub, read); step != Step::Done) return step;
    sink.mappingCountRead(row, read.value);
    sink.rowLoaded(row);
    return Step::Done;
}

}  // namespace

// Loads rows 0 to kPdoRows-1 in order; rowsLoaded counts the rows completed before the first
// failure. A failed row stops the rows, but the SYNC objects are still read and passed to
// syncRead, with any SYNC failure inside the outcome; only a stop skips syncRead.
ListLoadResult loadObjectList(const SdoTransfers& link, const JobControl& control, ListLoadSink& sink) {
    ListLoadResult result;
    for (int row = 0; row < kPdoRows; ++row) {
        const Step step = loadListRow(link, row, control, sink);
        if (step == Step::Ended) {
            result.ended = true;
            return result;
        }
        if (step == Step::Failed) break;
        ++result.rowsLoaded;
    }
    const SyncOutcome sync = readSync(link, &control);
    if (sync.ended) {
        result.ended = true;
        return result;
    }
    sink.syncRead(sync);
    return result;
}

// ---- One PDO ----

namespace {

// The communication entries a read takes after the entry count, in order.
std::vector<std::uint8_t> commEntriesToRead(PdoCommRead comm, std::uint8_t last) {
    // RecordEntries reads only the four shown entries that the count covers, plus the COB-ID; any
    // other mode reads every subindex from 1 to the count except the reserved one. For example,
    // with a count of 0, RecordEntries gives just the COB-ID, and the other modes give nothing.
    std::vector<std::uint8_t> subindices;
    if (comm == PdoCommRead::RecordEntries) {
        // The COB-ID whatever the count: every PDO has one.
        subindices.push_back(comm_sub::kCobId);
        for (std::uint8_t subindex : {comm_sub::kTransmissionType, comm_sub::kInhibitTime, comm_sub::kEventTime})
            if (subindex <= last) subindices.push_back(subindex);
        return subindices;
    }
    for (unsigned sub = 1; sub <= last; ++sub)
        if (sub != comm_sub::kReserved) subindices.push_back(static_cast<std::uint8_t>(sub));
    return subindices;
}

// The communication part of a read: the entry count, the entries, the mapping count.
Step readPdoComm(const SdoTransfers& link, int row, PdoCommRead comm, const JobControl& control, PdoLoadSink& sink,
                 PdoLoadResult& result) {
    // Like the list's upload step, but a failed result is also kept in result.failure for the
    // caller.
    auto upload = [&](std::uint16_t index, std::uint8_t subindex, SdoResult& read) {
        const Step step = uploadStep(link, control, sink, index, subindex, read);
        if (step == Step::Failed) result.failure = read;
        return step;
    };
    SdoResult read;
    if (const Step step = upload(commObject(row), comm_sub::kEntries, read); step != Step::Done) return step;
    for (std::uint8_t subindex : commEntriesToRead(comm, lastSubindex(read.value))) {
        if (const Step step = upload(commObject(row), subindex, read); step != Step::Done) return step;
        // Entries outside the four shown ones are read but neither stored nor reported.
        if (!isShownCommEntry(subindex)) continue;
        setCommEntry(result.record, subindex, read.value);
        sink.commEntryRead(subindex, read.value);
    }
    if (const Step step = upload(mappingObject(row), kMappingCountSub, read); step != Step::Done) return step;
    // Stored as a byte; readPdo uses it to bound the mapping read when the scope is UpToCount.
    result.record.mappingCount = static_cast<std::uint8_t>(read.value);
    sink.mappingCountRead(read.value);
    return Step::Done;
}

// Uploads mapping entries 1..entries into record.mapping[0..entries-1], so entries must not exceed
// kMappingEntries; readPdo keeps it within that.
Step readPdoMapping(const SdoTransfers& link, int row, int entries, const JobControl& control, PdoLoadSink& sink,
                    PdoLoadResult& result) {
    for (int entry = 1; entry <= entries; ++entry) {
        SdoResult read;
        const Step step = uploadStep(link, control, sink, mappingObject(row), static_cast<std::uint8_t>(entry), read);
        if (step == Step::Failed) result.failure = read;
        if (step != Step::Done) return step;
        result.record.mapping[static_cast<std::size_t>(entry - 1)] = read.value;
        sink.mappingEntryRead(entry, read.value);
    }
    return Step::Done;
}

}  // namespace

// Reads the communication part when the scope asks for it, then the mapping entries. With
// UpToCount, a failed communication read ends the call, since no count is known. Otherwise the
// number of entries is the count just read, capped at kMappingEntries. With AllEight, all
// kMappingEntries are read even after a failed communication read. commRead and mappingRead tell
// which parts completed.
PdoLoadResult readPdo(const SdoTransfers& link, int row, PdoReadScope scope, const JobControl& control,
                      PdoLoadSink& sink) {
    PdoLoadResult result;
    if (scope.comm != PdoCommRead::None) {
        const Step step = readPdoComm(link, row, scope.comm, control, sink, result);
        if (step == Step::Ended) {
            result.ended = true;
            return result;
        }
        result.commRead = step == Step::Done;
        if (!result.commRead && scope.mapping == PdoMappingRead::UpToCount) return result;
    }
    const int entries = scope.mapping == PdoMappingRead::AllEight
                            ? kMappingEntries
                            : std::min<int>(result.record.mappingCount, kMappingEntries);
    const Step step = readPdoMapping(link, row, entries, control, sink, result);
    result.ended = step == Step::Ended;
    result.mappingRead = step == Step::Done;
    return result;
}

namespace {

struct CommWrite {
    std::uint32_t value;
    unsigned bytes;
};

// The value and size a communication entry is written with, if the record holds one.
std::optional<CommWrite> commWrite(const PdoRecord& record, std::uint8_t subindex) {
    // Subindices other than the four shown entries, and entries the record leaves empty, yield
    // nothing, so the write skips them.
    switch (subindex) {
    case comm_sub::kCobId:
        if (record.cobId) return CommWrite{*record.cobId, kCobIdBytes};
        break;
    case comm_sub::kTransmissionType:
        if (record.transmissionType) return CommWrite{*record.transmissionType, kTransmissionTypeBytes};
        break;
    case comm_sub::kInhibitTime:
        if (record.inhibitTime) return CommWrite{*record.inhibitTime, kTimeBytes};
        break;
    case comm_sub::kEventTime:
        if (record.eventTime) return CommWrite{*record.eventTime, kTimeBytes};
        break;
    default: break;
    }
    return std::nullopt;
}

// Holds the link, control and sink of one writePdo call by reference, so they must outlive it.
// Every download of a PDO write goes through it, which is how the first download commits the job.
class PdoWriter {
public:
    PdoWriter(const SdoTransfers& link, JobControl& control, PdoConfigureSink& sink)
        : m_link(link), m_control(control), m_sink(sink) {}

    // One download; Done when the device took it. The first one commits the configuration.
    Step download(std::uint16_t index, std::uint8_t subindex, std::uint32_t value, unsigned bytes) {
        // commit fails only if a stop was requested before the first download; shouldEnd still
        // catches an abandon after the commit.
        if (!m_control.commit() || m_control.shouldEnd()) return Step::Ended;
        const SdoResult result = m_link.download(index, subindex, value, bytes);
        if (m_control.shouldEnd()) return Step::Ended;
        if (!result.ok()) {
            m_sink.failed(result);
            return Step::Failed;
        }
        return Step::Done;
    }

    // A communication entry the record holds, reported once the device took it.
    Step commEntry(int row, const PdoRecord& record, std::uint8_t subindex) {
        const std::optional<CommWrite> write = commWrite(record, subindex);
        // An entry the record does not hold counts as done without a transfer.
        if (!write) return Step::Done;
        if (const Step step = download(commObject(row), subindex, write->value, write->bytes); step != Step::Done)
            return step;
        m_sink.commEntryWritten(subindex, write->value);
        return Step::Done;
    }

private:
    const SdoTransfers& m_link;
    JobControl& m_control;
    PdoConfigureSink& m_sink;
};

// Switches the PDO off unless it is off already: its current COB-ID with bit 31.
Step switchOff(const SdoTransfers& link, int row, JobControl& control, PdoConfigureSink& sink, PdoWriter& writer) {
    SdoResult current;
    if (const Step step = uploadStep(link, control, sink, commObject(row), comm_sub::kCobId, current);
        step != Step::Done)
        return step;
    // The flag is ORed into the value just read, so the rest of the COB-ID is kept. When the flag
    // was already set, nothing is downloaded, but switchedOff is still reported.
    const std::uint32_t off = current.value | kCobIdInvalid;
    if (!(current.value & kCobIdInvalid))
        if (const Step step = writer.download(commObject(row), comm_sub::kCobId, off, kCobIdBytes); step != Step::Done)
            return step;
    sink.switchedOff(off);
    return Step::Done;
}

Step writePdoComm(const SdoTransfers& link, int row, const PdoRecord& record, PdoWriteOrder order,
                  JobControl& control, PdoConfigureSink& sink, PdoWriter& writer) {
    // The device's own entry count bounds which entries are written, so a record entry beyond it
    // is not sent.
    SdoResult entries;
    if (const Step step = uploadStep(link, control, sink, commObject(row), comm_sub::kEntries, entries);
        step != Step::Done)
        return step;
    // With SwitchedOffFirst, the PDO is switched off before any other entry, and its COB-ID is
    // skipped here and written by writePdo after the mapping. With any other order, the COB-ID
    // goes in subindex order with the rest.
    const bool cobIdLast = order == PdoWriteOrder::SwitchedOffFirst;
    if (cobIdLast)
        if (const Step step = switchOff(link, row, control, sink, writer); step != Step::Done) return step;
    // Entries above 5 are never written, so the loop ends there whatever the count.
    const std::uint8_t last = std::min(lastSubindex(entries.value), comm_sub::kEventTime);
    for (unsigned sub = 1; sub <= last; ++sub) {
        const auto subindex = static_cast<std::uint8_t>(sub);
        if (subindex == comm_sub::kReserved || (cobIdLast && subindex == comm_sub::kCobId)) continue;
        if (const Step step = writer.commEntry(row, record, subindex); step != Step::Done) return step;
    }
    return Step::Done;
}

// The count is set to 0, each mapping entry the record holds is written, and then the record's
// count is written, so entries change only while the mapping is empty. For example, with entries 1
// and 2 set and mappingCount 2, the downloads are: count 0, entry 1, entry 2, count 2. Entries the
// record leaves empty are not sent.
Step writePdoMapping(int row, const PdoRecord& record, PdoConfigureSink& sink, PdoWriter& writer) {
    const std::uint16_t object = mappingObject(row);
    if (const Step step = writer.download(object, kMappingCountSub, 0, kMappingCountBytes); step != Step::Done)
        return step;
    sink.mappingCountWritten(0);
    for (int entry = 1; entry <= kMappingEntries; ++entry) {
        const std::optional<std::uint32_t>& value = record.mapping[static_cast<std::size_t>(entry - 1)];
        if (!value) continue;
        if (const Step step = writer.download(object, static_cast<std::uint8_t>(entry), *value, kMappingEntryBytes);
            step != Step::Done)
            return step;
    }
    if (const Step step = writer.download(object, kMappingCountSub, record.mappingCount, kMappingCountBytes);
        step != Step::Done)
        return step;
    sink.mappingCountWritten(record.mappingCount);
    return Step::Done;
}

ConfigureOutcome outcomeOf(Step step) {
    switch (step) {
    case Step::Done: return ConfigureOutcome::Succeeded;
    case Step::Ended: return ConfigureOutcome::Ended;
    default: return ConfigureOutcome::Failed;
    }
}

}  // namespace

// Writes the communication entries, then the mapping, then, with SwitchedOffFirst, the record's
// COB-ID, whose invalid bit decides whether the PDO is switched back on; a record without a COB-ID
// leaves it switched off. A stop seen during the uploads before the first download ends the write
// with nothing sent.
ConfigureOutcome writePdo(const SdoTransfers& link, int row, const PdoRecord& record, PdoWriteOrder order,
                          JobControl& control, PdoConfigureSink& sink) {
    PdoWriter writer(link, control, sink);
    if (const Step step = writePdoComm(link, row, record, order, control, sink, writer); step != Step::Done)
        return outcomeOf(step);
    if (const Step step = writePdoMapping(row, record, sink, writer); step != Step::Done) return outcomeOf(step);
    if (order == PdoWriteOrder::SwitchedOffFirst)
        if (const Step step = writer.commEntry(row, record, comm_sub::kCobId); step != Step::Done)
            return outcomeOf(step);
    return ConfigureOutcome::Succeeded;
}

SdoResult storeParameters(const SdoTransfers& link) {
    // Sends kStoreSignature as 4 bytes to kStoreAllSub of the store-parameters object, with no
    // JobControl, so it cannot be stopped.
    return link.download(kStoreParametersObject, kStoreAllSub, kStoreSignature, 4);
}

}  // namespace driver::canopen
