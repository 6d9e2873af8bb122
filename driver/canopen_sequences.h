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

// The SYNC objects as far as they were read or written.
struct SyncValues {
    std::optional<std::uint32_t> cobId;         // 0x1005
    std::optional<std::uint32_t> cyclePeriod;   // 0x1006, µs
    std::optional<std::uint32_t> windowLength;  // 0x1007, µs

    bool complete() const { return cobId && cyclePeriod && windowLength; }
};

struct SyncOutcome {
    SyncValues values;   // those read (or written) before the sequence stopped
    SdoResult failure;   // the transfer that stopped it; ok() when none failed
    bool ended = false;  // stopped by its JobControl
};

// Uploads 0x1005, 0x1006 and 0x1007 in this order, up to the first failure.
SyncOutcome readSync(const SdoTransfers& link, const JobControl* control = nullptr);
// Downloads the three values in the same order, each only after the one before succeeded; the
// outcome's values are those the device accepted.
SyncOutcome configureSync(const SdoTransfers& link, std::uint32_t cobId, std::uint32_t cyclePeriod,
                          std::uint32_t windowLength);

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

class PdoLoadSink {
public:
    virtual ~PdoLoadSink() = default;
    virtual void commEntryRead(std::uint8_t subindex, std::uint32_t value) = 0;
    virtual void mappingCountRead(std::uint32_t value) = 0;
    virtual void mappingEntryRead(int entry, std::uint32_t value) = 0;  // entry 1..8
    virtual void failed(const SdoResult& failure) = 0;
};

struct PdoLoadResult {
    bool commRead = false;     // the communication part was read completely (readComm only)
    bool mappingRead = false;  // all eight mapping entries were read
    bool ended = false;        // stopped by its JobControl
};

// With readComm, the communication entries and the mapping count first (a failure ends that part
// only); then mapping entries 1..8, whatever the count, up to the first failure.
PdoLoadResult loadPdo(const SdoTransfers& link, int row, bool readComm, const JobControl& control, PdoLoadSink& sink);

// What a configuration writes; an entry without a value is not written.
struct PdoSettings {
    std::optional<std::uint32_t> cobId;  // as written: bit 30 already set
    std::optional<std::uint8_t> transmissionType;
    std::optional<std::uint16_t> inhibitTime;
    std::optional<std::uint16_t> eventTime;
    std::array<std::optional<std::uint32_t>, kMappingEntries> mapping;  // the ticked entries
    std::uint8_t mappingCount = 0;
};

class PdoConfigureSink {
public:
    virtual ~PdoConfigureSink() = default;
    virtual void commEntryWritten(std::uint8_t subindex, std::uint32_t value) = 0;
    // 0 once the mapping was cleared, then the final count.
    virtual void mappingCountWritten(std::uint8_t count) = 0;
    virtual void failed(const SdoResult& failure) = 0;
};

enum class ConfigureOutcome { Succeeded, Failed, Ended };

// The communication object's entry count, its entries 1..n but 4 that have a value, the mapping
// count 0, the ticked entries, the mapping count. The first failure ends it.
ConfigureOutcome configurePdo(const SdoTransfers& link, int row, const PdoSettings& settings, JobControl& control,
                              PdoConfigureSink& sink);

// ---- Store ----

// Writes the "save" signature to 0x1010 subindex 1.
SdoResult storeParameters(const SdoTransfers& link);

}  // namespace driver::canopen
