// The CANopen sequences of the communication page and its editors against the simulated driver:
// what goes on the wire and in which order, what the sinks are told, where a failure or a stop
// ends a sequence.
#include "driver/canopen_sequences.h"
#include "driver/canopen_text.h"
#include "driver/configuration.h"
#include "driver/register_map.h"
#include "sim_fixture.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using namespace driver::canopen;
using driver::SdoResult;
using testsupport::MasterOnSimulator;

// The SDO initiate-upload command byte. Uploads carry no data, so upload() leaves the data at 0.
constexpr std::uint8_t kUpload = 0x40;

// One SDO request as the driver received it in the tunnel.
struct Request {
    // The command word's low byte, as sdoRequests narrows it.
    std::uint8_t command;
    std::uint16_t index;
    std::uint8_t subindex;
    // Words 4 and 5 of the tunnelled request, high word first.
    std::uint32_t data;
    // Defaulted equality lets whole vectors of requests be compared with EXPECT_EQ.
    bool operator==(const Request&) const = default;
};

// Lets gtest print a mismatched request as command, index and data in hex, with the subindex in
// decimal.
std::ostream& operator<<(std::ostream& out, const Request& r) {
    return out << std::hex << "{0x" << unsigned{r.command} << ", 0x" << r.index << ", " << std::dec
               << unsigned{r.subindex} << ", 0x" << std::hex << r.data << std::dec << "}";
}

Request upload(std::uint16_t index, std::uint8_t subindex) { return {kUpload, index, subindex, 0}; }
// The command byte comes from sdo::downloadCommand for the given byte count. For example, the
// tests pass 4 for a COB-ID, 2 for a time and 1 for a count.
Request download(std::uint16_t index, std::uint8_t subindex, std::uint32_t value, unsigned bytes) {
    return {sdo::downloadCommand(bytes), index, subindex, value};
}

// The SDO requests among the frames: writes of six registers at 0x0200.
std::vector<Request> sdoRequests(const sim::SimulatedDriver& driver) {
    // Collects one Request for each matching frame, in the order the simulator received the
    // frames.
    std::vector<Request> requests;
    for (const auto& frame : driver.receivedFrames()) {
        // Keeps only write-multiple-registers frames (function 0x10) starting at address 0x0200.
        // 21 bytes is the shortest such frame that holds six registers: 7 header bytes, 12 data
        // bytes and a 2-byte CRC.
        if (frame.size() < 21 || frame[1] != 0x10 || frame[2] != 0x02 || frame[3] != 0x00) continue;
        // Register n starts at byte 7 + 2n, big-endian. Word 0 is the command, 1 the index, 2 the
        // subindex, and 4 and 5 the data's high and low words. Word 3 is not read.
        auto word = [&](unsigned n) { return static_cast<std::uint16_t>(frame[7 + 2 * n] << 8 | frame[8 + 2 * n]); };
        requests.push_back({static_cast<std::uint8_t>(word(0)), word(1), static_cast<std::uint8_t>(word(2)),
                            std::uint32_t{word(4)} << 16 | word(5)});
    }
    return requests;
}

// Records every report of a list load.
struct ListRecorder : ListLoadSink {
    // Rows in the order their start and their completion were reported.
    std::vector<int> started, loaded;
    // The communication entries a row reports: row, subindex and value.
    std::vector<std::tuple<int, int, std::uint32_t>> commEntries;  // row, subindex, value
    // The row and its mapping object's entry count.
    std::vector<std::pair<int, std::uint32_t>> mappingCounts;
    std::vector<SdoResult> failures;
    // Each report of the SYNC objects after the PDO rows.
    std::vector<SyncOutcome> syncs;

    void rowStarted(int row) override { started.push_back(row); }
    void commEntryRead(int row, std::uint8_t subindex, std::uint32_t value) override {
        commEntries.emplace_back(row, subindex, value);
    }
    void mappingCountRead(int row, std::uint32_t value) override { mappingCounts.emplace_back(row, value); }
    void rowLoaded(int row) override { loaded.push_back(row); }
    void failed(const SdoResult& failure) override { failures.push_back(failure); }
    void syncRead(const SyncOutcome& sync) override { syncs.push_back(sync); }
};

// A master talking to the simulated driver at kAddress, with helpers for building the link and
// reading the simulator's objects.
class CanopenSequences : public MasterOnSimulator {
protected:
    SdoLink link() { return {master, kAddress}; }
    std::uint32_t object(std::uint16_t index, std::uint8_t subindex) {
        // 0xDEADBEEF stands in for an object the simulator does not hold, so any comparison
        // against it fails visibly rather than matching 0.
        return driver.objectValue(index, subindex).value_or(0xDEADBEEF);
    }
};

// ---- The list ----

TEST_F(CanopenSequences, ListLoadReadsEveryRowInOrderThenTheSync) {
    // With no faults set, all eight rows load, nothing fails and the load is not ended by a stop.
    ListRecorder sink;
    JobControl control;
    const ListLoadResult result = loadObjectList(link(), control, sink);
    EXPECT_EQ(result.rowsLoaded, 8);
    EXPECT_FALSE(result.ended);
    EXPECT_TRUE(sink.failures.empty());
    EXPECT_EQ(sink.started, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(sink.loaded, sink.started);

    std::vector<Request> expected;
    std::vector<std::tuple<int, int, std::uint32_t>> shown;
    // Builds the expected traffic from the simulator's own objects. Each row reads its
    // communication object's entry count at subindex 0, then each entry up to that count, then its
    // mapping object's count at subindex 0.
    for (int row = 0; row < kPdoRows; ++row) {
        const std::uint16_t comm = commObject(row);
        const auto entries = static_cast<std::uint8_t>(object(comm, 0));
        expected.push_back(upload(comm, 0));
        for (std::uint8_t sub = 1; sub <= entries; ++sub) {
            if (sub == 4) continue;  // the reserved entry is never read
            expected.push_back(upload(comm, sub));
            // Only entries 1 to 5 reach the sink, so a communication object with six entries has
            // entry 6 read but not shown.
            if (sub <= 5) shown.emplace_back(row, sub, object(comm, sub));  // a TPDO's entry 6 is read, not shown
        }
        expected.push_back(upload(mappingObject(row), 0));
    }
    // After the PDO rows come the three SYNC objects, 0x1005 to 0x1007, each at subindex 0.
    for (std::uint16_t index : {0x1005, 0x1006, 0x1007}) expected.push_back(upload(index, 0));
    EXPECT_EQ(sdoRequests(driver), expected);
    EXPECT_EQ(sink.commEntries, shown);
    ASSERT_EQ(sink.mappingCounts.size(), 8u);
    // Row 4 is the first TPDO, so its mapping count comes from 0x1A00.
    EXPECT_EQ(sink.mappingCounts[4], (std::pair<int, std::uint32_t>{4, object(0x1A00, 0)}));

    ASSERT_EQ(sink.syncs.size(), 1u);
    // The one SYNC report holds all three values, and its COB-ID matches what the simulator holds
    // at 0x1005.
    EXPECT_TRUE(sink.syncs[0].values.complete());
    EXPECT_EQ(sink.syncs[0].values.cobId, object(0x1005, 0));
}

TEST_F(CanopenSequences, AnAbortEndsThePdoPartAtItsRowAndTheSyncIsStillRead) {
    // An abort on entry 2 of 0x1802, which is row 6's communication object.
    driver.setObjectFault(0x1802, 2, 0x06090011);
    ListRecorder sink;
    JobControl control;
    const ListLoadResult result = loadObjectList(link(), control, sink);
    // Rows 0 to 5 load. Row 6 reports its entry 1 and then the abort, and the PDO part stops
    // there, with no row 7. The SYNC objects are still read.
    EXPECT_EQ(result.rowsLoaded, 6);
    EXPECT_EQ(sink.started.back(), 6) << "the row being loaded was started";
    EXPECT_EQ(sink.loaded.size(), 6u) << "but is not loaded";
    EXPECT_EQ(sink.commEntries.back(), (std::tuple<int, int, std::uint32_t>{6, 1, object(0x1802, 1)}));
    ASSERT_EQ(sink.failures.size(), 1u);
    // The failure carries the abort code and the index and subindex of the aborted transfer.
    EXPECT_TRUE(sink.failures[0].aborted);
    EXPECT_EQ(sink.failures[0].abortCode, 0x06090011u);
    EXPECT_EQ(sink.failures[0].reply.index, 0x1802);
    EXPECT_EQ(sink.failures[0].reply.subindex, 2);
    ASSERT_EQ(sink.syncs.size(), 1u);
    EXPECT_TRUE(sink.syncs[0].values.complete());
}

TEST_F(CanopenSequences, WithThePortClosedTheFirstRowFailsAndSoDoesTheSync) {
    // With the port closed, every transfer fails with PortNotOpen before reaching the device.
    master.closePort();
    ListRecorder sink;
    JobControl control;
    const ListLoadResult result = loadObjectList(link(), control, sink);
    // The load stops after row 0's failure, but the SYNC part is still tried. Its failure is
    // reported and it gives no COB-ID.
    EXPECT_EQ(result.rowsLoaded, 0);
    EXPECT_EQ(sink.started, std::vector<int>{0});
    ASSERT_EQ(sink.failures.size(), 1u);
    EXPECT_EQ(sink.failures[0].result, PortNotOpen);
    ASSERT_EQ(sink.syncs.size(), 1u);
    EXPECT_EQ(sink.syncs[0].failure.result, PortNotOpen);
    EXPECT_FALSE(sink.syncs[0].values.cobId);
}

// A stop requested while a report is handled ends the load before another transfer, silently.
TEST_F(CanopenSequences, AStopEndsTheListLoadBeforeTheNextTransfer) {
    // Asks for a stop from inside the sink's report, while row 2 starts.
    struct StopAtRow2 : ListRecorder {
        JobControl* control = nullptr;
        void rowStarted(int row) override {
            ListRecorder::rowStarted(row);
            if (row == 2) control->requestStop();
        }
    } sink;
    JobControl control;
    sink.control = &control;
    const ListLoadResult result = loadObjectList(link(), control, sink);
    EXPECT_TRUE(result.ended);
    // Rows 0 and 1 loaded and row 2 sent nothing. An ended load reports no failure and no SYNC.
    EXPECT_EQ(result.rowsLoaded, 2);
    EXPECT_TRUE(sink.failures.empty());
    EXPECT_TRUE(sink.syncs.empty()) << "an ended load reports nothing more";
    const std::vector<Request> requests = sdoRequests(driver);
    ASSERT_FALSE(requests.empty());
    // Row 1 is 0x1401/0x1601, and its mapping count is the last thing a row reads.
    EXPECT_EQ(requests.back(), upload(0x1601, 0)) << "row 1's last transfer was the last one";
}

// ---- One PDO ----

struct PdoRecorder : PdoLoadSink {
    // Subindex and value of each communication entry reported.
    std::vector<std::pair<int, std::uint32_t>> commEntries;
    std::vector<std::uint32_t> mappingCounts;
    // Entry number, from 1, and its value.
    std::vector<std::pair<int, std::uint32_t>> mappingEntries;
    std::vector<SdoResult> failures;
    void commEntryRead(std::uint8_t subindex, std::uint32_t value) override {
        commEntries.emplace_back(subindex, value);
    }
    void mappingCountRead(std::uint32_t value) override { mappingCounts.push_back(value); }
    void mappingEntryRead(int entry, std::uint32_t value) override { mappingEntries.emplace_back(entry, value); }
    void failed(const SdoResult& failure) override { failures.push_back(failure); }
};

TEST_F(CanopenSequences, PdoLoadReadsTheCommunicationPartThenAllEightMappingEntries) {
    PdoRecorder sink;
    JobControl control;
    // Row 4 is TPDO1 (0x1800/0x1A00), read in full as the editor reads it.
    const PdoLoadResult result = readPdo(link(), 4, kEditorRead, control, sink);
    EXPECT_TRUE(result.commRead);
    EXPECT_TRUE(result.mappingRead);
    EXPECT_EQ(sink.commEntries, (std::vector<std::pair<int, std::uint32_t>>{
                                    {1, object(0x1800, 1)}, {2, object(0x1800, 2)}, {3, 0}, {5, object(0x1800, 5)}}));
    EXPECT_EQ(sink.mappingCounts, std::vector<std::uint32_t>{2});
    // All eight mapping entries are read even though the count is 2. Entry 8 holds 0.
    ASSERT_EQ(sink.mappingEntries.size(), 8u);
    EXPECT_EQ(sink.mappingEntries[0], (std::pair<int, std::uint32_t>{1, 0x60410010}));
    EXPECT_EQ(sink.mappingEntries[7], (std::pair<int, std::uint32_t>{8, 0}));
}

TEST_F(CanopenSequences, PdoLoadFromTheRecordReadsOnlyTheMappingEntries) {
    PdoRecorder sink;
    JobControl control;
    // Row 1 is RPDO2. kEditorMappingRead reads neither its communication entries nor the mapping
    // count, only mapping entries 1 to 8 of 0x1601.
    const PdoLoadResult result = readPdo(link(), 1, kEditorMappingRead, control, sink);
    EXPECT_TRUE(result.mappingRead);
    std::vector<Request> expected;
    for (std::uint8_t entry = 1; entry <= 8; ++entry) expected.push_back(upload(0x1601, entry));
    EXPECT_EQ(sdoRequests(driver), expected);
    EXPECT_TRUE(sink.commEntries.empty());
}

TEST_F(CanopenSequences, ACommunicationFailureStillReadsTheMappingButAnEntryAbortEndsIt) {
    // One fault on communication entry 3 and one on mapping entry 5, so both parts fail.
    driver.setObjectFault(0x1800, 3, 0x08000000);
    driver.setObjectFault(0x1A00, 5, 0x06090011);
    PdoRecorder sink;
    JobControl control;
    const PdoLoadResult result = readPdo(link(), 4, kEditorRead, control, sink);
    // The editor read reports the communication failure and goes on to the mapping. It reads the
    // count and entries 1 to 4, then stops at the abort on entry 5, so neither part counts as
    // read.
    EXPECT_FALSE(result.commRead);
    EXPECT_FALSE(result.mappingRead);
    ASSERT_EQ(sink.failures.size(), 2u);
    EXPECT_EQ(sink.failures[0].reply.index, 0x1800);
    EXPECT_EQ(sink.failures[0].reply.subindex, 3);
    EXPECT_EQ(sink.failures[1].reply.index, 0x1A00);
    EXPECT_EQ(sink.failures[1].reply.subindex, 5);
    EXPECT_EQ(sink.mappingEntries.size(), 4u) << "entries 1..4 read, 5 aborted, 6..8 not asked";
    EXPECT_EQ(sdoRequests(driver).back(), upload(0x1A00, 5));

    // A record read (a configuration's save) ends at the communication failure: the mapping
    // entries it would read depend on the count it did not get.
    driver.clearReceivedFrames();
    // The same control and sink are reused, so the sink's failures keep the earlier two. Only the
    // result is checked here.
    const PdoLoadResult record = readPdo(link(), 4, kRecordRead, control, sink);
    EXPECT_FALSE(record.commRead);
    EXPECT_FALSE(record.mappingRead);
    EXPECT_TRUE(record.failure.aborted);
    EXPECT_EQ(record.failure.reply.subindex, 3);
    // The record read sends entries 0 to 3 and stops at the aborted entry 3, without touching
    // 0x1A00.
    EXPECT_EQ(sdoRequests(driver), (std::vector<Request>{upload(0x1800, 0), upload(0x1800, 1), upload(0x1800, 2),
                                                         upload(0x1800, 3)}));
}

struct ConfigureRecorder : PdoConfigureSink {
    // Subindex and value of each communication entry written.
    std::vector<std::pair<int, std::uint32_t>> written;
    // Each mapping count written: the clearing to 0 and then the final count.
    std::vector<int> mappingCounts;
    std::vector<SdoResult> failures;
    void commEntryWritten(std::uint8_t subindex, std::uint32_t value) override {
        written.emplace_back(subindex, value);
    }
    void mappingCountWritten(std::uint8_t count) override { mappingCounts.push_back(count); }
    void failed(const SdoResult& failure) override { failures.push_back(failure); }
};

// Settings used by every write test. cobIdToWrite(0x280) gives 0x40000280, with bit 30 set. A
// mapping entry packs index, subindex and bit length; for example, 0x6041 sub 0 16 bits becomes
// 0x60410010, and 0x6064 sub 0 32 bits becomes 0x60640020.
driver::PdoRecord fullSettings() {
    driver::PdoRecord settings;
    settings.cobId = cobIdToWrite(0x280);
    settings.transmissionType = 254;
    settings.inhibitTime = 100;
    settings.eventTime = 500;
    settings.mapping[0] = encodeMapping({0x6041, 0, 16});
    settings.mapping[1] = encodeMapping({0x6064, 0, 32});
    settings.mappingCount = 2;
    return settings;
}

TEST_F(CanopenSequences, PdoConfigurationWritesInTheOrderTheDeviceNeeds) {
    ConfigureRecorder sink;
    JobControl control;
    // Row 5 is TPDO2, 0x1801/0x1A01.
    EXPECT_EQ(writePdo(link(), 5, fullSettings(), PdoWriteOrder::AsEdited, control, sink), ConfigureOutcome::Succeeded);
    // The sequence: read the entry count, write the COB-ID (4 bytes), transmission type (1),
    // inhibit time (2) and event time (2), skipping entries 4 and 6. Then clear the mapping count
    // to 0, write the entries, and set the count to 2.
    const std::vector<Request> expected = {
        upload(0x1801, 0),
        download(0x1801, 1, 0x40000280, 4),
        download(0x1801, 2, 254, 1),
        download(0x1801, 3, 100, 2),
        download(0x1801, 5, 500, 2),
        download(0x1A01, 0, 0, 1),
        download(0x1A01, 1, 0x60410010, 4),
        download(0x1A01, 2, 0x60640020, 4),
        download(0x1A01, 0, 2, 1),
    };
    EXPECT_EQ(sdoRequests(driver), expected);
    EXPECT_EQ(sink.written,
              (std::vector<std::pair<int, std::uint32_t>>{{1, 0x40000280}, {2, 254}, {3, 100}, {5, 500}}));
    // The sink hears of both count writes, the 0 before the entries and the 2 after them.
    EXPECT_EQ(sink.mappingCounts, (std::vector<int>{0, 2}));
    EXPECT_EQ(object(0x1801, 1), 0x40000280u);
    EXPECT_EQ(object(0x1A01, 2), 0x60640020u);
    EXPECT_EQ(object(0x1A01, 0), 2u);
}

TEST_F(CanopenSequences, EntriesWithoutAValueAreNotWritten) {
    driver::PdoRecord settings = fullSettings();
    // Reset optionals are skipped rather than written as 0.
    settings.inhibitTime.reset();
    settings.eventTime.reset();
    ConfigureRecorder sink;
    JobControl control;
    ASSERT_EQ(writePdo(link(), 4, settings, PdoWriteOrder::AsEdited, control, sink), ConfigureOutcome::Succeeded);
    for (const Request& request : sdoRequests(driver))
        EXPECT_FALSE(request.index == 0x1800 && (request.subindex == 3 || request.subindex == 5)) << request;
    // 100 is what the simulator already held at entry 5 of 0x1800, left untouched.
    EXPECT_EQ(object(0x1800, 5), 100u) << "the event time the device held";
}

TEST_F(CanopenSequences, AStopBeforeTheFirstDownloadLeavesTheDeviceUnchanged) {
    ConfigureRecorder sink;
    JobControl control;
    // Stopping before anything has been written is granted: requestStop returns true.
    ASSERT_TRUE(control.requestStop());
    EXPECT_EQ(writePdo(link(), 5, fullSettings(), PdoWriteOrder::AsEdited, control, sink), ConfigureOutcome::Ended);
    // Only reads went out, so the device is unchanged, and an ended write reports no failure.
    for (const Request& request : sdoRequests(driver)) EXPECT_EQ(request.command, kUpload) << request;
    EXPECT_TRUE(sink.failures.empty());
}

// Once the device has begun to change, only abandoning (the window going away) ends the sequence.
TEST_F(CanopenSequences, OnceCommittedAStopIsRefusedButAbandoningEndsAfterTheCurrentTransfer) {
    // Asks for a stop, and optionally abandons, right after the COB-ID (entry 1) was written.
    struct StopOnFirstWrite : ConfigureRecorder {
        JobControl* control = nullptr;
        bool abandonToo = false;
        bool stopGranted = true;
        void commEntryWritten(std::uint8_t subindex, std::uint32_t value) override {
            ConfigureRecorder::commEntryWritten(subindex, value);
            // Entry 1 is the first download, so the stop comes once the device has begun to
            // change.
            if (subindex != 1) return;
            stopGranted = control->requestStop();
            if (abandonToo) control->abandon();
        }
    };
    {
        StopOnFirstWrite sink;
        JobControl control;
        sink.control = &control;
        EXPECT_EQ(writePdo(link(), 5, fullSettings(), PdoWriteOrder::AsEdited, control, sink), ConfigureOutcome::Succeeded);
        // The stop was refused, and all nine requests of the full write went out.
        EXPECT_FALSE(sink.stopGranted);
        EXPECT_EQ(sdoRequests(driver).size(), 9u);
    }
    driver.clearReceivedFrames();
    {
        StopOnFirstWrite sink;
        JobControl control;
        sink.control = &control;
        sink.abandonToo = true;
        EXPECT_EQ(writePdo(link(), 5, fullSettings(), PdoWriteOrder::AsEdited, control, sink), ConfigureOutcome::Ended);
        // With abandon, the write ends after the transfer in progress: only the entry-count upload
        // and the COB-ID download were sent, and nothing is reported as failed.
        EXPECT_EQ(sdoRequests(driver).size(), 2u) << "the entry count and the COB-ID";
        EXPECT_TRUE(sink.failures.empty());
    }
}

TEST_F(CanopenSequences, AFailureMidwayReportsTheClearedMappingAndEndsThere) {
    // An abort on mapping entry 2 of TPDO2, after the count was cleared and entry 1 was written.
    driver.setObjectFault(0x1A01, 2, 0x06040041);
    ConfigureRecorder sink;
    JobControl control;
    EXPECT_EQ(writePdo(link(), 5, fullSettings(), PdoWriteOrder::AsEdited, control, sink), ConfigureOutcome::Failed);
    // Only the clearing to 0 was reported as written. The final count is never sent, so the device
    // is left with an empty mapping.
    EXPECT_EQ(sink.mappingCounts, std::vector<int>{0});
    ASSERT_EQ(sink.failures.size(), 1u);
    EXPECT_EQ(sink.failures[0].abortCode, 0x06040041u);
    EXPECT_EQ(sdoRequests(driver).back(), download(0x1A01, 2, 0x60640020, 4));
    EXPECT_EQ(object(0x1A01, 0), 0u) << "the device holds an empty mapping";
}

// ---- SYNC and store ----

TEST_F(CanopenSequences, SyncIsReadAndWrittenInObjectOrderUpToTheFirstFailure) {
    // The three SYNC values are COB-ID, cycle period and window length. configureSync downloads
    // them as 4 bytes each in object order, and readSync uploads them in the same order.
    const SyncOutcome written = configureSync(link(), {0x40000080, 1500, 250});
    EXPECT_TRUE(written.failure.ok());
    EXPECT_TRUE(written.values.complete());
    const SyncOutcome read = readSync(link());
    EXPECT_EQ(read.values.cobId, 0x40000080u);
    EXPECT_EQ(read.values.cyclePeriod, 1500u);
    EXPECT_EQ(read.values.windowLength, 250u);
    EXPECT_EQ(sdoRequests(driver), (std::vector<Request>{download(0x1005, 0, 0x40000080, 4),
                                                         download(0x1006, 0, 1500, 4), download(0x1007, 0, 250, 4),
                                                         upload(0x1005, 0), upload(0x1006, 0), upload(0x1007, 0)}));

    // An abort on 0x1006: the COB-ID was already written, the cycle period is refused, and 0x1007
    // is never sent.
    driver.setObjectFault(0x1006, 0, 0x06090030);
    const SyncOutcome refused = configureSync(link(), {0x80, 9, 9});
    EXPECT_TRUE(refused.failure.aborted);
    EXPECT_EQ(refused.values.cobId, 0x80u) << "accepted before the abort";
    EXPECT_FALSE(refused.values.cyclePeriod);
    EXPECT_FALSE(refused.values.windowLength);
    EXPECT_EQ(object(0x1007, 0), 250u) << "not written after the abort";
    // The read stops at the same abort, so only the COB-ID comes back.
    const SyncOutcome partial = readSync(link());
    EXPECT_EQ(partial.values.cobId, 0x80u);
    EXPECT_FALSE(partial.values.cyclePeriod);
}

TEST_F(CanopenSequences, StoreWritesTheSaveSignature) {
    // A store writes the four-byte signature to 0x1010 sub 1, and the simulator counts one store.
    EXPECT_TRUE(storeParameters(link()).ok());
    EXPECT_EQ(driver.storeCount(), 1u);
    EXPECT_EQ(sdoRequests(driver).back(), download(0x1010, 1, 0x65766173, 4));
    driver.setObjectFault(0x1010, 1, 0x08000020);
    // An aborted store does not raise the simulator's store count.
    const SdoResult refused = storeParameters(link());
    EXPECT_TRUE(refused.aborted);
    EXPECT_EQ(driver.storeCount(), 1u);
}

// ---- On a worker thread ----

// The window's arrangement: the load runs on its own thread while the user-interface thread
// keeps using the master (the status poll), and a stop arrives from the other thread.
TEST_F(CanopenSequences, ALoadOnAWorkerStopsWhenAnotherThreadAsks) {
    // Row 3's report blocks the worker until the main thread has asked for the stop. This puts the
    // stop exactly between rows 2 and 3.
    struct HandshakeSink : ListRecorder {
        std::mutex lock;
        std::condition_variable changed;
        bool reachedRow3 = false;
        bool stopSent = false;
        void rowStarted(int row) override {
            ListRecorder::rowStarted(row);
            if (row != 3) return;
            std::unique_lock guard(lock);
            reachedRow3 = true;
            changed.notify_all();
            // The wait with a predicate holds even when the notify comes before the wait or the
            // wakeup is spurious.
            changed.wait(guard, [this] { return stopSent; });
        }
    } sink;
    JobControl control;
    ListLoadResult result;
    // The loads run on the worker while the loop below polls the real-time status on the same
    // master. Both threads use the master at once.
    std::jthread worker([&] { result = loadObjectList(link(), control, sink); });

    std::vector<std::uint16_t> status(driver::kRealtimeStatus.count);
    // Every poll must succeed while the worker's transfers are in flight.
    for (int poll = 0; poll < 5; ++poll) EXPECT_EQ(master.readRealtimeStatus(kAddress, status.data()), Success);
    {
        std::unique_lock guard(sink.lock);
        sink.changed.wait(guard, [&] { return sink.reachedRow3; });
        // The stop is granted because no write is involved. stopSent is set under the lock before
        // notifying, so the worker's predicate sees it.
        EXPECT_TRUE(control.requestStop());
        sink.stopSent = true;
        sink.changed.notify_all();
    }
    // Joined before result is read. The jthread would join on destruction anyway, but too late for
    // the checks.
    worker.join();
    EXPECT_TRUE(result.ended);
    // Rows 0 to 2 loaded. Row 3 was started but sent nothing, so the last request is row 2's
    // mapping count at 0x1602.
    EXPECT_EQ(result.rowsLoaded, 3);
    EXPECT_TRUE(sink.syncs.empty());
    EXPECT_EQ(sdoRequests(driver).back(), upload(0x1602, 0));
}

// ---- Texts and COB-IDs ----

TEST(CanopenText, HexadecimalAsTheConversionReadsIt) {
    // Leading spaces, a sign and a 0x or 0X prefix are accepted, and parsing stops at the first
    // non-hex character ("ABCz" gives 0xABC). Text with no digits gives 0, and 0xFFFFFFFF fits
    // because the result is 64-bit.
    const std::pair<const char*, std::int64_t> cases[] = {
        {"180", 0x180}, {"0x180", 0x180}, {"0X180", 0x180}, {"  0x1f", 0x1F}, {"ABCz", 0xABC},
        {"", 0},        {"zz", 0},        {"0x", 0},        {"-0x10", -16},   {"FFFFFFFF", 0xFFFFFFFF},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(driver::hexIntegerFromText(text), value) << text;
    // A value past the int64 range gives an empty result rather than a wrapped number.
    EXPECT_FALSE(driver::hexIntegerFromText("0x8000000000000000"));
}

TEST(CanopenText, ATextWithoutHexDigitsHoldsNoNumber) {
    // "0x" counts as starting with a number because of its 0. Blank text, a bare sign, or a
    // leading x or g does not.
    for (const char* text : {"80", "0x", " -0X1", "fF"}) EXPECT_TRUE(driver::startsWithHexNumber(text)) << text;
    for (const char* text : {"", "  ", "x80", "g1", "-"}) EXPECT_FALSE(driver::startsWithHexNumber(text)) << text;
}

TEST(CanopenText, IdentifiersAreHexadecimalWithAnXOfEitherCase) {
    // Only a 0x or 0X prefix makes the text hexadecimal. Without it the text is read as decimal up
    // to the first non-digit: "10" gives 10 and "1F" gives 1. A bare x gives 0.
    const std::pair<const char*, std::int64_t> cases[] = {
        {"0x0A", 10}, {"0X0A", 10}, {"0x0a", 10}, {"10", 10}, {"1F", 1}, {"x1F", 0}, {"", 0},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(driver::identifierFromText(text), value) << text;
}

TEST(CanopenCobId, TheEditorKeepsBit31AndWritesBit30) {
    // shownCobId drops bit 30 and keeps bit 31. cobIdToWrite sets bit 30 and keeps bit 31.
    EXPECT_EQ(shownCobId(0xC0000281), 0x80000280u) << "a switched-off TPDO2 stays switched off";
    EXPECT_EQ(cobIdToWrite(0x80000280), 0xC0000280u);
    EXPECT_EQ(shownCobId(0x40000181), 0x180u);
    EXPECT_EQ(cobIdToWrite(0x180), 0x40000180u);
    // A mapping entry decodes and re-encodes to the same word, and its subindex sits in bits 8 to
    // 15.
    EXPECT_EQ(encodeMapping(decodeMapping(0x60000110)), 0x60000110u);
    EXPECT_EQ(decodeMapping(0x60000110).subindex, 1);
}

TEST(CanopenRows, NamesAndObjects) {
    // Rows 0 to 3 are RPDO1 to RPDO4 at 0x1400 onward, and rows 4 to 7 are TPDO1 to TPDO4 at
    // 0x1800/0x1A00 onward.
    EXPECT_EQ(rowName(0), "RPDO1");
    EXPECT_EQ(rowName(7), "TPDO4");
    EXPECT_EQ(rowName(kSyncRow), "SYNC");
    EXPECT_EQ(commObject(3), 0x1403);
    EXPECT_EQ(mappingObject(5), 0x1A01);
}


// ---- One record, read and written in either order ----

// The two reads of one PDO: the editor's takes every communication entry but 4 and all eight
// mapping entries; a configuration's save takes the entries a record holds and the mapping up to
// its count. TPDO1 has six communication entries and two mapping entries.
struct ReadCase {
    const char* name;
    PdoReadScope scope;
    // The requests the simulator must receive, in order.
    std::vector<Request> expected;
};

void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

// The fixture plus a parameter, so each case runs against a fresh simulator.
class PdoReads : public CanopenSequences, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(PdoReads, SendTheirOwnRequestsAndFillTheRecord) {
    // Precondition: TPDO1 has six communication entries, which the expected lists rely on.
    ASSERT_EQ(object(0x1800, 0), 6u);
    PdoRecorder sink;
    JobControl control;
    const PdoLoadResult result = readPdo(link(), 4, GetParam().scope, control, sink);
    EXPECT_TRUE(result.commRead);
    EXPECT_TRUE(result.mappingRead);
    EXPECT_TRUE(result.failure.ok());
    EXPECT_EQ(sdoRequests(driver), GetParam().expected);
    // Both scopes must fill the record identically, whatever they send.
    EXPECT_EQ(result.record.cobId, object(0x1800, 1));
    EXPECT_EQ(result.record.transmissionType, object(0x1800, 2));
    EXPECT_EQ(result.record.eventTime, object(0x1800, 5));
    EXPECT_EQ(int{result.record.mappingCount}, 2);
    EXPECT_EQ(result.record.mapping[0], 0x60410010u);
    // This value comes from the simulator, not from fullSettings, which maps 0x6064.
    EXPECT_EQ(result.record.mapping[1], 0x606C0020u);
}

// One upload per subindex, in the order given.
std::vector<Request> uploads(std::uint16_t index, std::initializer_list<std::uint8_t> subindices) {
    std::vector<Request> requests;
    for (std::uint8_t subindex : subindices) requests.push_back(upload(index, subindex));
    return requests;
}

// Concatenates request lists in order.
std::vector<Request> joined(std::initializer_list<std::vector<Request>> parts) {
    std::vector<Request> all;
    for (const std::vector<Request>& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The editor reads communication entries 0 to 6 except 4, and the count plus all eight mapping
// entries. A record read stops at entry 5 and reads mapping entries only up to the count of 2.
INSTANTIATE_TEST_SUITE_P(
    Scopes, PdoReads,
    ::testing::Values(ReadCase{"Editor", kEditorRead,
                               joined({uploads(0x1800, {0, 1, 2, 3, 5, 6}), uploads(0x1A00, {0, 1, 2, 3, 4, 5, 6, 7, 8})})},
                      ReadCase{"Record", kRecordRead,
                               joined({uploads(0x1800, {0, 1, 2, 3, 5}), uploads(0x1A00, {0, 1, 2})})}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

// The two write orders of one record: the editor's writes the COB-ID in its place; a
// configuration's load switches the PDO off first (unless it is off) and writes the COB-ID last.
struct WriteCase {
    const char* name;
    PdoWriteOrder order;
    int row;
    std::vector<Request> expected;
    // Communication entries in the order the sink was told.
    std::vector<std::pair<int, std::uint32_t>> written;
    // The COB-IDs the sink was told the PDO was switched off with.
    std::vector<std::uint32_t> switchedOff;
};

void PrintTo(const WriteCase& c, std::ostream* out) { *out << c.name; }

class PdoWrites : public CanopenSequences, public ::testing::WithParamInterface<WriteCase> {};

struct OrderRecorder : ConfigureRecorder {
    std::vector<std::uint32_t> off;
    void switchedOff(std::uint32_t cobId) override { off.push_back(cobId); }
};

TEST_P(PdoWrites, SendTheEntriesInTheirOrder) {
    const WriteCase& c = GetParam();
    OrderRecorder sink;
    JobControl control;
    // The row chooses the PDO: 4 is TPDO1 and 5 is TPDO2, which the simulator holds switched on
    // and switched off respectively.
    EXPECT_EQ(writePdo(link(), c.row, fullSettings(), c.order, control, sink), ConfigureOutcome::Succeeded);
    EXPECT_EQ(sdoRequests(driver), c.expected);
    EXPECT_EQ(sink.written, c.written);
    EXPECT_EQ(sink.off, c.switchedOff);
    EXPECT_EQ(sink.mappingCounts, (std::vector<int>{0, 2}));
    // Whatever the order, the written COB-ID with bit 30 set ends the write.
    EXPECT_EQ(object(commObject(c.row), 1), 0x40000280u) << "switched on with the COB-ID written";
}

// The steps shared by every order: times, then mapping cleared, filled and counted. Only the
// COB-ID's place differs.
std::vector<Request> timesAndMapping(std::uint16_t comm, std::uint16_t mapping) {
    return {download(comm, 2, 254, 1),          download(comm, 3, 100, 2),
            download(comm, 5, 500, 2),          download(mapping, 0, 0, 1),
            download(mapping, 1, 0x60410010, 4), download(mapping, 2, 0x60640020, 4),
            download(mapping, 0, 2, 1)};
}

// SwitchedOffFirst also reads entry 1. A running PDO is switched off by writing back its COB-ID
// with bit 31 set, 0xC0000181, and the new COB-ID comes last. A PDO already off is not written off
// again, yet its COB-ID is still reported.
INSTANTIATE_TEST_SUITE_P(
    Orders, PdoWrites,
    ::testing::Values(
        WriteCase{"AsEditedOnARunningPdo", PdoWriteOrder::AsEdited, 4,
                  joined({uploads(0x1800, {0}), {download(0x1800, 1, 0x40000280, 4)}, timesAndMapping(0x1800, 0x1A00)}),
                  {{1, 0x40000280}, {2, 254}, {3, 100}, {5, 500}},
                  {}},
        WriteCase{"SwitchedOffFirstOnARunningPdo", PdoWriteOrder::SwitchedOffFirst, 4,
                  joined({uploads(0x1800, {0, 1}), {download(0x1800, 1, 0xC0000181, 4)}, timesAndMapping(0x1800, 0x1A00),
                          {download(0x1800, 1, 0x40000280, 4)}}),
                  {{2, 254}, {3, 100}, {5, 500}, {1, 0x40000280}},
                  {0xC0000181}},
        WriteCase{"SwitchedOffFirstOnAPdoAlreadyOff", PdoWriteOrder::SwitchedOffFirst, 5,
                  joined({uploads(0x1801, {0, 1}), timesAndMapping(0x1801, 0x1A01), {download(0x1801, 1, 0x40000280, 4)}}),
                  {{2, 254}, {3, 100}, {5, 500}, {1, 0x40000280}},
                  {0xC0000281}}),
    [](const ::testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

// A configuration's load through the link's retries: a failure after the switch-off says the PDO
// was left off, with which COB-ID; a write that ran to its end leaves nothing off.
TEST_F(CanopenSequences, ALoadThatFailsMidwaySaysThePdoWasLeftSwitchedOff) {
    // Goes through driver::configuration rather than the sequence directly.
    driver::RetryingLink retrying(master, kAddress);
    // A write that completes leaves nothing switched off.
    EXPECT_FALSE(driver::configuration::writePdo(retrying, 4, fullSettings()).leftSwitchedOff);
    driver.clearReceivedFrames();
    driver.setObjectFault(0x1A00, 2, 0x06040041);
    // The first write left TPDO1 at 0x40000280, so the switch-off writes 0xC0000280. The abort on
    // mapping entry 2 ends the write before the final COB-ID.
    const driver::configuration::PdoWrite failed = driver::configuration::writePdo(retrying, 4, fullSettings());
    EXPECT_EQ(failed.failure.abortCode, 0x06040041u);
    // The PDO stays off on the device with the COB-ID reported, and the last frame is the failing
    // entry.
    EXPECT_EQ(failed.leftSwitchedOff, 0xC0000280u);
    EXPECT_EQ(object(0x1800, 1), 0xC0000280u);
    EXPECT_EQ(sdoRequests(driver).back(), download(0x1A00, 2, 0x60640020, 4));
}

}  // namespace
