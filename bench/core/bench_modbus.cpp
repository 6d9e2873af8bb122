// Round trips of a 30-register read: our master beside libmodbus against the same fast peer on a
// pseudo-terminal, the CPU an open idle port costs, and (with the simulated driver) the round
// trip on a paced line beside the time its characters need on the wire.
//
//   build/plain/bench/core/bench_modbus [reads]
#include "bench_stats.h"
#include "fast_peer.h"
#include "driver/modbus_master.h"
#include "platform/port_names.h"

#include <modbus/modbus.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

namespace {

constexpr std::uint16_t kStart = 0x10;
constexpr std::uint16_t kCount = 30;

std::chrono::nanoseconds cpuTime() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// Our master and libmodbus take turns in rounds, each against its own instance of the same
// peer, so that a change in the machine's load between runs falls on both alike.
void compareWithLibmodbus(int reads) {
    constexpr int kRounds = 10;
    FastPeer ourPeer, theirPeer;
    platform::mapPort(1, ourPeer.devicePath());
    CModbusMaster master;
    modbus_t* context = modbus_new_rtu(theirPeer.devicePath().c_str(), 115200, 'N', 8, 1);
    if (!master.openPort(1, 115200, 3) || !context || modbus_connect(context) != 0) {
        std::fprintf(stderr, "cannot open the peers\n");
        std::exit(1);
    }
    modbus_set_slave(context, 1);
    std::uint8_t data[2 * kCount];
    std::uint16_t registers[kCount];
    Samples ours, theirs;
    for (int round = 0; round < kRounds; ++round) {
        ours.run(reads / kRounds, [&] {
            unsigned capacity = sizeof data;
            return master.readHoldingRegisters(1, kStart, kCount, data, &capacity) == Success;
        });
        theirs.run(reads / kRounds, [&] { return modbus_read_registers(context, kStart, kCount, registers) == kCount; });
    }
    modbus_close(context);
    modbus_free(context);
    const Stats ourStats = ours.stats();
    const Stats theirStats = theirs.stats();
    printHeader();
    printRow("qova master", ourStats);
    printRow("libmodbus", theirStats);
    std::printf("throughput ratio qova/libmodbus: %.2f\n\n", ourStats.perSecond / theirStats.perSecond);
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
    const int reads = argc > 1 ? std::atoi(argv[1]) : 2000;
    if (reads <= 0) {
        std::fprintf(stderr, "usage: bench_modbus [reads]\n");
        return 2;
    }
    std::printf("30-register read (03 at 0x0010), %d reads each in 10 alternating rounds, same peer on a "
                "pseudo-terminal\n", reads);
    compareWithLibmodbus(reads);

    FastPeer idlePeer;
    std::printf("CPU of an open idle port over 5 s: %.3f %% of one core\n",
                idleCpuPercent(idlePeer.devicePath(), std::chrono::seconds(5)));
#ifdef QOVA_BENCH_WITH_SIMULATOR
    benchPacedSimulator(reads);
#endif
    return 0;
}
