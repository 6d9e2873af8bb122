// The 30-register read against the simulated driver pacing its bytes as a real line would, beside
// the time the request and response characters need on the wire at that speed.
#include "bench_stats.h"
#include "driver/modbus_master.h"
#include "platform/port_names.h"
#include "sim/simulated_driver.h"

#include <algorithm>
#include <cstdio>

// Each baud gets a freshly started paced driver on port 2. If either start-up step fails, the
// function prints the reason and returns, so the remaining bauds are skipped.
void benchPacedSimulator(int reads) {
    constexpr unsigned kRequestBytes = 8;
    // The answer is address, function and byte count, then 60 data bytes and a 2-byte CRC: 65
    // bytes in all.
    constexpr unsigned kResponseBytes = 5 + 2 * 30;
    std::printf("\n30-register read against the simulated driver pacing its answer at the line's speed (8,e,1)\n");
    std::printf("A pseudo-terminal hands our request over at once, so only the answer takes its wire time here;\n"
                "the overhead is the round trip less the answer's wire time.\n");
    std::printf("%-8s %14s %14s %11s %9s %13s %7s\n", "baud", "wire req+resp", "wire answer", "median ms", "p99 ms",
                "overhead ms", "reads");
    for (unsigned baud : {9600u, 115200u}) {
        sim::SimOptions options;
        options.pace = true;
        options.line.baud = baud;
        sim::SimulatedDriver driver(options);
        if (!driver.startOnPseudoTerminal()) {
            std::fprintf(stderr, "simulated driver did not start\n");
            return;
        }
        platform::mapPort(2, driver.slavePath());
        CModbusMaster master;
        if (!master.openPort(2, static_cast<int>(baud), 2)) {
            std::fprintf(stderr, "cannot open the simulated driver\n");
            return;
        }
        // For 11 bits a character at 9600 baud, this is about 1.146 ms a byte, which gives about
        // 74.5 ms for the answer and 83.6 ms for request plus answer.
        const double msPerByte = 1000.0 * options.line.bitsPerCharacter() / baud;
        const double wireMs = (kRequestBytes + kResponseBytes) * msPerByte;
        const double answerMs = kResponseBytes * msPerByte;
        // Slow lines get fewer reads. With the default 2000 reads this gives 50 at 9600 and 500 at
        // 115200, with at least 20 and 50 respectively.
        const int count = baud < 19200 ? std::max(20, reads / 40) : std::max(50, reads / 4);
        std::uint8_t data[60];
        const Stats stats = timeCalls(count, [&] {
            unsigned capacity = sizeof data;
            return master.readHoldingRegisters(1, 0x10, 30, data, &capacity) == Success;
        });
        // The overhead subtracts only the answer's wire time, because the unpaced request arrives
        // at once.
        std::printf("%-8u %14.2f %14.2f %11.2f %9.2f %13.2f %7d%s\n", baud, wireMs, answerMs, stats.medianUs / 1000,
                    stats.p99Us / 1000, stats.medianUs / 1000 - answerMs, count, stats.failures ? " (failures!)" : "");
    }
}
