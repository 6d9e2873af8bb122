#include "driver/canopen_sequences.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace driver::canopen {
namespace {

// A subindex is a byte: a device that reports more entries is read up to 255.
std::uint8_t lastSubindex(std::uint32_t entries) {
    return static_cast<std::uint8_t>(std::min<std::uint32_t>(entries, 0xFF));
}

// The entries the list and the editor show.
bool isShownCommEntry(std::uint8_t subindex) {
    return subindex == comm_sub::kCobId || subindex == comm_sub::kTransmissionType ||
           subindex == comm_sub::kInhibitTime || subindex == comm_sub::kEventTime;
}

}  // namespace

SdoResult SdoLink::upload(std::uint16_t index, std::uint8_t subindex) const {
    return sdoUpload(master, address, index, subindex);
}

SdoResult SdoLink::download(std::uint16_t index, std::uint8_t subindex, std::uint32_t value, unsigned bytes) const {
    return sdoDownload(master, address, index, subindex, value, bytes);
}

bool JobControl::requestStop() {
    int expected = Running;
    if (m_state.compare_exchange_strong(expected, StopRequested)) return true;
    return expected == StopRequested;
}

void JobControl::abandon() { m_abandoned = true; }

bool JobControl::shouldEnd() const { return m_abandoned.load() || m_state.load() == StopRequested; }

bool JobControl::commit() {
    int expected = Running;
    if (m_state.compare_exchange_strong(expected, Committed)) return true;
    return expected == Committed;
}

// ---- SYNC ----

namespace {

bool endedBy(const JobControl* control) { return control != nullptr && control->shouldEnd(); }

}  // namespace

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

SyncOutcome configureSync(const SdoTransfers& link, std::uint32_t cobId, std::uint32_t cyclePeriod,
                          std::uint32_t windowLength) {
    SyncOutcome outcome;
    const std::tuple<std::uint16_t, std::uint32_t, std::optional<std::uint32_t>*> objects[] = {
        {kSyncCobIdObject, cobId, &outcome.values.cobId},
        {kCyclePeriodObject, cyclePeriod, &outcome.values.cyclePeriod},
        {kWindowLengthObject, windowLength, &outcome.values.windowLength},
    };
    for (const auto& [index, value, written] : objects) {
        const SdoResult result = link.download(index, kSyncSub, value, kSyncBytes);
        if (!result.ok()) {
            outcome.failure = result;
            return outcome;
        }
        *written = value;
    }
    return outcome;
}

// ---- The list ----

namespace {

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
    for (unsigned sub = 1; sub <= last; ++sub) {
        const auto subindex = static_cast<std::uint8_t>(sub);
        if (subindex == comm_sub::kReserved) continue;
        if (const Step step = upload(commObject(row), subindex, read); step != Step::Done) return step;
        if (isShownCommEntry(subindex)) sink.commEntryRead(row, subindex, read.value);
    }
    if (const Step step = upload(mappingObject(row), kMappingCountSub, read); step != Step::Done) return step;
    sink.mappingCountRead(row, read.value);
    sink.rowLoaded(row);
    return Step::Done;
}

}  // namespace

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

// Step 1 of a load with readComm: the communication entries and the mapping count.
Step loadPdoComm(const SdoTransfers& link, int row, const JobControl& control, PdoLoadSink& sink) {
    auto upload = [&](std::uint16_t index, std::uint8_t subindex, SdoResult& read) {
        return uploadStep(link, control, sink, index, subindex, read);
    };
    SdoResult read;
    if (const Step step = upload(commObject(row), comm_sub::kEntries, read); step != Step::Done) return step;
    const std::uint8_t last = lastSubindex(read.value);
    for (unsigned sub = 1; sub <= last; ++sub) {
        const auto subindex = static_cast<std::uint8_t>(sub);
        if (subindex == comm_sub::kReserved) continue;
        if (const Step step = upload(commObject(row), subindex, read); step != Step::Done) return step;
        if (isShownCommEntry(subindex)) sink.commEntryRead(subindex, read.value);
    }
    if (const Step step = upload(mappingObject(row), kMappingCountSub, read); step != Step::Done) return step;
    sink.mappingCountRead(read.value);
    return Step::Done;
}

Step loadPdoMapping(const SdoTransfers& link, int row, const JobControl& control, PdoLoadSink& sink) {
    for (int entry = 1; entry <= kMappingEntries; ++entry) {
        SdoResult read;
        const Step step = uploadStep(link, control, sink, mappingObject(row), static_cast<std::uint8_t>(entry), read);
        if (step != Step::Done) return step;
        sink.mappingEntryRead(entry, read.value);
    }
    return Step::Done;
}

}  // namespace

PdoLoadResult loadPdo(const SdoTransfers& link, int row, bool readComm, const JobControl& control, PdoLoadSink& sink) {
    PdoLoadResult result;
    if (readComm) {
        const Step step = loadPdoComm(link, row, control, sink);
        if (step == Step::Ended) {
            result.ended = true;
            return result;
        }
        result.commRead = step == Step::Done;
    }
    const Step step = loadPdoMapping(link, row, control, sink);
    result.ended = step == Step::Ended;
    result.mappingRead = step == Step::Done;
    return result;
}

namespace {

struct CommWrite {
    std::uint32_t value;
    unsigned bytes;
};

// The value and size a communication entry is written with, if the settings give one.
std::optional<CommWrite> commWrite(const PdoSettings& settings, std::uint8_t subindex) {
    switch (subindex) {
    case comm_sub::kCobId:
        if (settings.cobId) return CommWrite{*settings.cobId, kCobIdBytes};
        break;
    case comm_sub::kTransmissionType:
        if (settings.transmissionType) return CommWrite{*settings.transmissionType, kTransmissionTypeBytes};
        break;
    case comm_sub::kInhibitTime:
        if (settings.inhibitTime) return CommWrite{*settings.inhibitTime, kTimeBytes};
        break;
    case comm_sub::kEventTime:
        if (settings.eventTime) return CommWrite{*settings.eventTime, kTimeBytes};
        break;
    default: break;
    }
    return std::nullopt;
}

class PdoWriter {
public:
    PdoWriter(const SdoTransfers& link, JobControl& control, PdoConfigureSink& sink)
        : m_link(link), m_control(control), m_sink(sink) {}

    // One download; Done when the device took it. The first one commits the configuration.
    Step download(std::uint16_t index, std::uint8_t subindex, std::uint32_t value, unsigned bytes) {
        if (!m_control.commit() || m_control.shouldEnd()) return Step::Ended;
        const SdoResult result = m_link.download(index, subindex, value, bytes);
        if (m_control.shouldEnd()) return Step::Ended;
        if (!result.ok()) {
            m_sink.failed(result);
            return Step::Failed;
        }
        return Step::Done;
    }

private:
    const SdoTransfers& m_link;
    JobControl& m_control;
    PdoConfigureSink& m_sink;
};

Step configurePdoComm(const SdoTransfers& link, int row, const PdoSettings& settings, JobControl& control,
                      PdoConfigureSink& sink) {
    SdoResult entries;
    if (const Step step = uploadStep(link, control, sink, commObject(row), comm_sub::kEntries, entries);
        step != Step::Done)
        return step;
    // Entries above 5 are never written, so the loop ends there whatever the count.
    const std::uint8_t last = std::min(lastSubindex(entries.value), comm_sub::kEventTime);
    PdoWriter writer(link, control, sink);
    for (unsigned sub = 1; sub <= last; ++sub) {
        const auto subindex = static_cast<std::uint8_t>(sub);
        const std::optional<CommWrite> write = commWrite(settings, subindex);
        if (subindex == comm_sub::kReserved || !write) continue;
        if (const Step step = writer.download(commObject(row), subindex, write->value, write->bytes);
            step != Step::Done)
            return step;
        sink.commEntryWritten(subindex, write->value);
    }
    return Step::Done;
}

Step configurePdoMapping(const SdoTransfers& link, int row, const PdoSettings& settings, JobControl& control,
                         PdoConfigureSink& sink) {
    PdoWriter writer(link, control, sink);
    const std::uint16_t object = mappingObject(row);
    if (const Step step = writer.download(object, kMappingCountSub, 0, kMappingCountBytes); step != Step::Done)
        return step;
    sink.mappingCountWritten(0);
    for (int entry = 1; entry <= kMappingEntries; ++entry) {
        const std::optional<std::uint32_t>& value = settings.mapping[static_cast<std::size_t>(entry - 1)];
        if (!value) continue;
        if (const Step step = writer.download(object, static_cast<std::uint8_t>(entry), *value, kMappingEntryBytes);
            step != Step::Done)
            return step;
    }
    if (const Step step = writer.download(object, kMappingCountSub, settings.mappingCount, kMappingCountBytes);
        step != Step::Done)
        return step;
    sink.mappingCountWritten(settings.mappingCount);
    return Step::Done;
}

ConfigureOutcome outcomeOf(Step step) {
    return step == Step::Ended ? ConfigureOutcome::Ended : ConfigureOutcome::Failed;
}

}  // namespace

ConfigureOutcome configurePdo(const SdoTransfers& link, int row, const PdoSettings& settings, JobControl& control,
                              PdoConfigureSink& sink) {
    if (const Step step = configurePdoComm(link, row, settings, control, sink); step != Step::Done)
        return outcomeOf(step);
    if (const Step step = configurePdoMapping(link, row, settings, control, sink); step != Step::Done)
        return outcomeOf(step);
    return ConfigureOutcome::Succeeded;
}

SdoResult storeParameters(const SdoTransfers& link) {
    return link.download(kStoreParametersObject, kStoreAllSub, kStoreSignature, 4);
}

}  // namespace driver::canopen
