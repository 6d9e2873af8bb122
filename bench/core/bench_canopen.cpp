// The communication page's CANopen work against the simulated driver pacing its answers as a real
// line would: the whole list load (eight PDO rows and the SYNC objects) and one PDO configuration
// (five communication entries, two mapping entries), beside the time their bytes need on the wire.
//
// One SDO exchange is a 21-byte write request, its 8-byte echo, an 8-byte read request and the
// 17-byte answer. A pseudo-terminal hands our requests over at once, so only the driver's 25
// bytes per exchange take their wire time here; the overhead is the time above that.
//
//   build/plain/bench/core/bench_canopen [runs]
#include "bench_stats.h"
#include "driver/canopen_sequences.h"
#include "platform/port_names.h"
#include "sim/simulated_driver.h"

#include <cstdio>
#include <cstdlib>

namespace {

using namespace driver::canopen;

constexpr unsigned kRequestBytes = 21 + 8;  // write request, read request
constexpr unsigned kAnswerBytes = 8 + 17;   // echo, answer

struct CountingListSink : ListLoadSink {
    int rows = 0;
    void rowStarted(int) override {}
    void commEntryRead(int, std::uint8_t, std::uint32_t) override {}
    void mappingCountRead(int, std::uint32_t) override {}
    void rowLoaded(int) override { ++rows; }
    void failed(const driver::SdoResult&) override {}
    void syncRead(const SyncOutcome&) override {}
};

// RPDO1 has five communication entries: 1, 2, 3 and 5 are written.
driver::PdoRecord rpdo1Settings() {
    driver::PdoRecord settings;
    settings.cobId = cobIdToWrite(0x200);
    settings.transmissionType = 255;
    settings.inhibitTime = 10;
    settings.eventTime = 100;
    settings.mapping[0] = encodeMapping({0x6040, 0, 16});
    settings.mapping[1] = encodeMapping({0x60FF, 0, 32});
    settings.mappingCount = 2;
    return settings;
}

// SDO requests received by the driver: writes of six registers at 0x0200.
std::size_t sdoExchanges(const sim::SimulatedDriver& driver) {
    std::size_t count = 0;
    for (const auto& frame : driver.receivedFrames())
        if (frame.size() >= 21 && frame[1] == 0x10 && frame[2] == 0x02 && frame[3] == 0x00) ++count;
    return count;
}

void printRow(const char* what, unsigned baud, std::size_t exchanges, double msPerByte, const Stats& stats, int runs) {
    const double wireMs = static_cast<double>(exchanges) * (kRequestBytes + kAnswerBytes) * msPerByte;
    const double answerMs = static_cast<double>(exchanges) * kAnswerBytes * msPerByte;
    std::printf("%-22s %7u %9zu %12.1f %12.1f %11.1f %9.1f %13.1f %5d%s\n", what, baud, exchanges, wireMs, answerMs,
                stats.medianUs / 1000, stats.p99Us / 1000, stats.medianUs / 1000 - answerMs, runs,
                stats.failures ? " (failures!)" : "");
}

bool benchAtBaud(unsigned baud, int runs) {
    sim::SimOptions options;
    options.pace = true;
    options.line.baud = baud;
    sim::SimulatedDriver driver(options);
    if (!driver.startOnPseudoTerminal()) return false;
    platform::mapPort(3, driver.slavePath());
    CModbusMaster master;
    if (!master.openPort(3, static_cast<int>(baud), 2)) return false;
    const SdoLink link{master, options.address};
    const double msPerByte = 1000.0 * options.line.bitsPerCharacter() / baud;

    driver.clearReceivedFrames();
    const Stats load = timeCalls(runs, [&] {
        CountingListSink sink;
        JobControl control;
        const ListLoadResult result = loadObjectList(link, control, sink);
        return result.rowsLoaded == kPdoRows;
    });
    printRow("list load (9 rows)", baud, sdoExchanges(driver) / static_cast<std::size_t>(runs), msPerByte, load, runs);

    driver.clearReceivedFrames();
    const Stats configure = timeCalls(runs, [&] {
        PdoConfigureSink sink;
        JobControl control;
        return writePdo(link, 0, rpdo1Settings(), PdoWriteOrder::AsEdited, control, sink) == ConfigureOutcome::Succeeded;
    });
    printRow("PDO configuration", baud, sdoExchanges(driver) / static_cast<std::size_t>(runs), msPerByte, configure,
             runs);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
    if (runs <= 0) {
        std::fprintf(stderr, "usage: %s [runs]\n", argv[0]);
        return 2;
    }
    std::printf("CANopen work against the simulated driver pacing its answers (8,e,1: 11 bits a character)\n");
    std::printf("wire: all 54 bytes of each exchange; answers: the driver's 25 bytes, all the pseudo-terminal paces\n");
    std::printf("%-22s %7s %9s %12s %12s %11s %9s %13s %5s\n", "", "baud", "exchanges", "wire ms", "answers ms",
                "median ms", "p99 ms", "overhead ms", "runs");
    for (unsigned baud : {9600u, 115200u}) {
        if (!benchAtBaud(baud, runs)) {
            std::fprintf(stderr, "the simulated driver could not be reached at %u baud\n", baud);
            return 1;
        }
    }
    return 0;
}
