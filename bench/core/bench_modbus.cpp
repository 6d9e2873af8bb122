// Round trips of a 30-register read: our master beside libmodbus against the same fast peer on a
// pseudo-terminal, our master again with a frame log (--frame-log) to a temporary file, the CPU
// an open idle port costs, (with the simulated driver) the round trip on a paced line beside the
// time its characters need on the wire, and our master on the lines over TCP (socket://,
// modbus-tcp:// on the loopback) beside the same read on a pseudo-terminal.
//
//   build/plain/bench/core/bench_modbus [reads [--compare-only | --lines-only]]
//   bench/core/syscalls-per-read [reads]   (system calls of one read, ours and libmodbus's)
#include "bench_stats.h"
#include "fast_peer.h"
#include "fast_tcp_peer.h"
#include "driver/modbus_master.h"
#include "modbus/frame_log.h"
#include "platform/port_names.h"

#include <modbus/modbus.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::uint16_t kStart = 0x10;
constexpr std::uint16_t kCount = 30;

std::chrono::nanoseconds cpuTime() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// A frame log on a file of its own in the temporary directory, removed when done.
struct TemporaryFrameLog {
    std::string path;
    std::unique_ptr<FrameLog> log;

    TemporaryFrameLog() {
        char name[] = "/tmp/qova-bench-frame-log-XXXXXX";
        const int fd = ::mkstemp(name);
        if (fd < 0) return;
        ::close(fd);
        path = name;
        std::string error;
        log = FrameLog::open(path, error);
        if (!log) std::fprintf(stderr, "%s\n", error.c_str());
    }
    ~TemporaryFrameLog() {
        log.reset();
        if (!path.empty()) std::remove(path.c_str());
    }
};

// Our master and libmodbus take turns in rounds, each against its own instance of the same
// peer, so that a change in the machine's load between runs falls on both alike; our master
// takes a third turn in each round with a frame log.
void compareWithLibmodbus(int reads) {
    constexpr int kRounds = 20;
    FastPeer ourPeer, theirPeer;
    platform::mapPort(1, ourPeer.devicePath());
    CModbusMaster master;
    modbus_t* context = modbus_new_rtu(theirPeer.devicePath().c_str(), 115200, 'N', 8, 1);
    TemporaryFrameLog frameLog;
    if (!frameLog.log || !master.openPort(1, 115200, 3) || !context || modbus_connect(context) != 0) {
        std::fprintf(stderr, "cannot open the peers\n");
        std::exit(1);
    }
    modbus_set_slave(context, 1);
    std::uint8_t data[2 * kCount];
    std::uint16_t registers[kCount];
    Samples ours, theirs, logged;
    std::vector<double> roundRatios;  // our median per-read time over libmodbus's, one per round
    std::vector<double> logRatios;    // with the frame log over without, one per round
    for (int round = 0; round < kRounds; ++round) {
        Samples ourRound, theirRound;
        ourRound.run(reads / kRounds, [&] {
            unsigned capacity = sizeof data;
            return master.readHoldingRegisters(1, kStart, kCount, data, &capacity) == Success;
        });
        theirRound.run(reads / kRounds,
                       [&] { return modbus_read_registers(context, kStart, kCount, registers) == kCount; });
        Samples loggedRound;
        master.setFrameObserver(frameLog.log->observer());
        loggedRound.run(reads / kRounds, [&] {
            unsigned capacity = sizeof data;
            return master.readHoldingRegisters(1, kStart, kCount, data, &capacity) == Success;
        });
        master.setFrameObserver(nullptr);
        ours.add(ourRound);
        theirs.add(theirRound);
        logged.add(loggedRound);
        roundRatios.push_back(ourRound.stats().medianUs / theirRound.stats().medianUs);
        logRatios.push_back(loggedRound.stats().medianUs / ourRound.stats().medianUs);
    }
    modbus_close(context);
    modbus_free(context);
    const Stats ourStats = ours.stats();
    const Stats theirStats = theirs.stats();
    printHeader();
    printRow("qova master", ourStats);
    printRow("libmodbus", theirStats);
    const Stats loggedStats = logged.stats();
    printRow("qova+framelog", loggedStats);
    std::printf("throughput ratio qova/libmodbus: %.2f\n", ourStats.perSecond / theirStats.perSecond);
    std::sort(roundRatios.begin(), roundRatios.end());
    std::printf("median per-read time qova/libmodbus, median of %d rounds: %.2f (at most 1: ours is as fast)\n",
                kRounds, roundRatios[roundRatios.size() / 2]);
    std::sort(logRatios.begin(), logRatios.end());
    std::printf("frame log: median %.1f us without, %.1f us with; per-read time with/without, median of %d "
                "rounds: %.3f\n\n",
                ourStats.medianUs, loggedStats.medianUs, kRounds, logRatios[logRatios.size() / 2]);
}

// The same read on a pseudo-terminal, over a TCP stream carrying RTU frames, and through Modbus
// TCP, each against a peer that answers at once, in alternating rounds.
void compareLines(int reads) {
    constexpr int kRounds = 20;
    FastPeer ptyPeer;
    FastTcpPeer socketPeer(FastTcpPeer::Framing::Rtu);
    FastTcpPeer gatewayPeer(FastTcpPeer::Framing::ModbusTcp);
    struct Line {
        const char* name;
        std::string device;
        unsigned port;
        CModbusMaster master;
        Samples samples;
    };
    Line lines[] = {{"pseudo-tty", ptyPeer.devicePath(), 3, {}, {}},
                    {"socket://", socketPeer.url(), 4, {}, {}},
                    {"modbus-tcp://", gatewayPeer.url(), 5, {}, {}}};
    for (Line& line : lines) {
        platform::mapPort(line.port, line.device);
        if (!line.master.openPort(line.port, 115200, 3)) {
            std::fprintf(stderr, "cannot open %s: %s\n", line.device.c_str(), line.master.port().lastOpenFailure().c_str());
            std::exit(1);
        }
    }
    std::uint8_t data[2 * kCount];
    for (int round = 0; round < kRounds; ++round) {
        for (Line& line : lines) {
            Samples roundSamples;
            roundSamples.run(reads / kRounds, [&] {
                unsigned capacity = sizeof data;
                return line.master.readHoldingRegisters(1, kStart, kCount, data, &capacity) == Success;
            });
            line.samples.add(roundSamples);
        }
    }
    std::printf("30-register read on each kind of line, %d reads each in %d alternating rounds, peers that answer "
                "at once (TCP on the loopback)\n",
                reads, kRounds);
    printHeader();
    for (Line& line : lines) printRow(line.name, line.samples.stats());
}

double idleCpuPercent(const std::string& device, std::chrono::seconds span) {
    platform::mapPort(1, device);
    CModbusMaster master;
    if (!master.openPort(1, 9600, 2)) return -1;
    const auto before = cpuTime();
    std::this_thread::sleep_for(span);
    const auto used = cpuTime() - before;
    return 100.0 * std::chrono::duration<double>(used).count() / std::chrono::duration<double>(span).count();
}

}  // namespace

#ifdef QOVA_BENCH_WITH_SIMULATOR
void benchPacedSimulator(int reads);
#endif

int main(int argc, char** argv) {
    // --compare-only stops after the comparison, for counting its system calls under strace;
    // --lines-only measures the lines over TCP beside the pseudo-terminal and nothing else.
    const bool compareOnly = argc > 2 && std::string(argv[2]) == "--compare-only";
    const bool linesOnly = argc > 2 && std::string(argv[2]) == "--lines-only";
    const int reads = argc > 1 ? std::atoi(argv[1]) : 2000;
    if (reads <= 0 || (argc > 2 && !compareOnly && !linesOnly)) {
        std::fprintf(stderr, "usage: bench_modbus [reads [--compare-only | --lines-only]]\n");
        return 2;
    }
    if (linesOnly) {
        compareLines(reads);
        return 0;
    }
    std::printf("30-register read (03 at 0x0010), %d reads each in 20 alternating rounds, same peer on a "
                "pseudo-terminal\n", reads);
    compareWithLibmodbus(reads);
    if (compareOnly) return 0;

    FastPeer idlePeer;
    std::printf("CPU of an open idle port over 5 s: %.3f %% of one core\n",
                idleCpuPercent(idlePeer.devicePath(), std::chrono::seconds(5)));
#ifdef QOVA_BENCH_WITH_SIMULATOR
    benchPacedSimulator(reads);
#endif
    std::printf("\n");
    compareLines(reads);
    return 0;
}
