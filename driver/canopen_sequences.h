#pragma once
// The CANopen work of the communication page and its editors, apart from any window: loading the
// list of PDO and SYNC objects, loading and configuring one PDO, reading and writing the SYNC
// objects, storing the parameters. Each sequence runs its SDO exchanges one after the other on
// the calling thread and tells a sink what it read or wrote as it goes; the windows run them on
// worker threads and hand each report to their own thread, the configuration's save and load
// send the SYNC and store sequences through a RetryingLink, the tests and the benchmark call
// them directly.
#include "driver/modbus_master.h"
#include "driver/pdo_records.h"
#include "driver/sdo_service.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>

namespace driver::canopen {

// Where a sequence sends its SDO transfers: straight to the master (SdoLink, the windows) or
// through a RetryingLink that sends a failed exchange again (the configuration's save and load).
// One sequence serves both, so the two never send different frames for the same work.
class SdoTransfers {
public:
    virtual SdoResult upload(std::uint16_t index, std::uint8_t subindex) const = 0;
    virtual SdoResult download(std::uint16_t index, std::uint8_t subindex, std::uint32_t value,
                               unsigned bytes) const = 0;

protected:
    ~SdoTransfers() = default;
};

// The master and the slave address a sequence talks through, one transfer at a time.
struct SdoLink final : SdoTransfers {
    SdoLink(CModbusMaster& linkMaster, int slaveAddress) : master(linkMaster), address(slaveAddress) {}

    CModbusMaster& master;
    int address;

    SdoResult upload(std::uint16_t index, std::uint8_t subindex) const override;
    SdoResult download(std::uint16_t index, std::uint8_t subindex, std::uint32_t value, unsigned bytes) const override;
};

// How a window ends a running sequence. A stop request ends a load after its current transfer,
// and a configuration only as long as it has not sent its first download: once the device has
// begun to change, the configuration runs to its end, so that it never leaves a PDO half
// configured without saying so. Abandoning (the window is going away) ends any sequence after
// its current transfer, silently. One JobControl serves one run of a sequence.
class JobControl {
public:
    // From the window's thread. True when the sequence will end after its current transfer;
    // false when it has committed and runs on.
    bool requestStop();
    void abandon();

    // From the sequence. Checked after every transfer, before its result is reported.
    bool shouldEnd() const;
    // Before the first download; false (and the sequence ends) when a stop came first.
    bool commit();
    bool committed() const { return m_state.load() == Committed; }

private:
    enum State : int { Running, StopRequested, Committed };
    std::atomic<int> m_state{Running};
    std::atomic<bool> m_abandoned{false};
};

// ---- SYNC ----

struct SyncOutcome {
    SyncRecord values;   // those read (or written) before the sequence stopped
    SdoResult failure;   // the transfer that stopped it; ok() when none failed
    bool ended = false;  // stopped by its JobControl
};

// Uploads 0x1005, 0x1006 and 0x1007 in this order, up to the first failure.
SyncOutcome readSync(const SdoTransfers& link, const JobControl* control = nullptr);
// Downloads the values the record holds in the same order, each only after the one before
// succeeded; the outcome's values are those the device accepted.
SyncOutcome configureSync(const SdoTransfers& link, const SyncRecord& record);

// ---- The list of PDO and SYNC objects ----

class ListLoadSink {
public:
    virtual ~ListLoadSink() = default;
    virtual void rowStarted(int row) = 0;
    // Entry 1, 2, 3 or 5 of the row's communication object, as uploaded.
    virtual void commEntryRead(int row, std::uint8_t subindex, std::uint32_t value) = 0;
    virtual void mappingCountRead(int row, std::uint32_t value) = 0;
    virtual void rowLoaded(int row) = 0;
    // The transfer that ended the PDO part (a failed exchange or an abort).
    virtual void failed(const SdoResult& failure) = 0;
    virtual void syncRead(const SyncOutcome& sync) = 0;
};

struct ListLoadResult {
    int rowsLoaded = 0;  // PDO rows completely loaded, from the first
    bool ended = false;  // stopped by its JobControl
};

// For each PDO row in order: the communication object's entry count, its entries 1..n but 4,
// the mapping object's count; the first failure ends the PDO part. Then the SYNC objects.
ListLoadResult loadObjectList(const SdoTransfers& link, const JobControl& control, ListLoadSink& sink);

// ---- One PDO ----

// What a PDO read takes of the communication object.
enum class PdoCommRead {
    None,         // nothing: the mapping entries only
    EveryEntry,   // the entry count, entries 1..count but 4 (a TPDO's SYNC start value too), the mapping count
    RecordEntries,  // the entry count, the COB-ID, entries 2, 3 and 5 up to the count, the mapping count
};
// Which mapping entries a PDO read takes.
enum class PdoMappingRead {
    AllEight,   // entries 1..8, whatever the count
    UpToCount,  // entries 1..count
};
struct PdoReadScope {
    PdoCommRead comm;
    PdoMappingRead mapping;
};
// The editor's load: the communication part (unless the list already loaded it) and all eight
// mapping entries.
inline constexpr PdoReadScope kEditorRead{PdoCommRead::EveryEntry, PdoMappingRead::AllEight};
inline constexpr PdoReadScope kEditorMappingRead{PdoCommRead::None, PdoMappingRead::AllEight};
// A configuration's save: the entries a record holds, the mapping as far as it is used.
inline constexpr PdoReadScope kRecordRead{PdoCommRead::RecordEntries, PdoMappingRead::UpToCount};

// Told what a read takes as it goes. Each report does nothing unless a sink wants it.
class PdoLoadSink {
public:
    virtual ~PdoLoadSink() = default;
    virtual void commEntryRead(std::uint8_t /*subindex*/, std::uint32_t /*value*/) {}
    virtual void mappingCountRead(std::uint32_t /*value*/) {}
    virtual void mappingEntryRead(int /*entry*/, std::uint32_t /*value*/) {}  // entry 1..8
    virtual void failed(const SdoResult& /*failure*/) {}
};

struct PdoLoadResult {
    bool commRead = false;     // the communication part was read completely (not asked for: false)
    bool mappingRead = false;  // the mapping entries asked for were all read
    bool ended = false;        // stopped by its JobControl
    PdoRecord record;          // what was read: entries 1, 2, 3, 5, the mapping count and entries
    SdoResult failure;         // the transfer that failed, if one did
};

// The communication part first, as the scope asks; a failure there ends that part only when the
// mapping entries to read do not depend on its count (AllEight), and the whole read otherwise.
// Then the mapping entries, up to the first failure.
PdoLoadResult readPdo(const SdoTransfers& link, int row, PdoReadScope scope, const JobControl& control,
                      PdoLoadSink& sink);

// In what order a PDO write sends the record's entries.
enum class PdoWriteOrder {
    // The editor's: the communication entries in subindex order, the COB-ID in its place, then
    // the mapping. A PDO left on is changed while it runs; the device may refuse that.
    AsEdited,
    // A configuration's load, the way any device accepts a change: the PDO switched off first
    // (its current COB-ID with bit 31), then transmission type, times and mapping, then the COB-ID
    // as it is to be, which switches it on again when bit 31 is clear.
    SwitchedOffFirst,
};

class PdoConfigureSink {
public:
    virtual ~PdoConfigureSink() = default;
    virtual void commEntryWritten(std::uint8_t /*subindex*/, std::uint32_t /*value*/) {}
    // 0 once the mapping was cleared, then the final count.
    virtual void mappingCountWritten(std::uint8_t /*count*/) {}
    // SwitchedOffFirst: the PDO is off with this COB-ID (it may have been off already) until the
    // COB-ID is written at the end.
    virtual void switchedOff(std::uint32_t /*cobId*/) {}
    virtual void failed(const SdoResult& /*failure*/) {}
};

enum class ConfigureOutcome { Succeeded, Failed, Ended };

// The communication object's entry count, then in the order asked the communication entries 1..n
// but 4 (none above 5) that the record holds, the mapping count 0, the mapping entries the record
// holds, the mapping count. The first failure ends it.
ConfigureOutcome writePdo(const SdoTransfers& link, int row, const PdoRecord& record, PdoWriteOrder order,
                          JobControl& control, PdoConfigureSink& sink);

// ---- Store ----

// Writes the "save" signature to 0x1010 subindex 1.
SdoResult storeParameters(const SdoTransfers& link);

}  // namespace driver::canopen
