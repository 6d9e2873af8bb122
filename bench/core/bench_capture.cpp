// Fast capture against the simulated driver pacing both directions at the line's speed (it takes a
// request only once its bytes would have arrived, and sends its answer a character at a time): the
// samples a second reached beside the line's limit for the same reads (the wire time of each
// request and its answer, and the silence the master leaves before its next request), for the
// speed alone, six values and every plotted value, at 9600 and 115200 bit/s (8,e,1).
//
//   build/plain/bench/core/bench_capture [seconds per row]
#include "driver/modbus_master.h"
#include "driver/status_capture.h"
#include "driver/status_history.h"
#include "platform/port_names.h"
#include "sim/simulated_driver.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using driver::StatusValue;
using driver::StatusValueSet;

struct ValueChoice {
    const char* name;
    StatusValueSet values;
};

const ValueChoice kChoices[] = {
    {"speed", {StatusValue::MotorSpeed}},
    {"six values",
     {StatusValue::OutputPwm, StatusValue::OutputCurrent, StatusValue::CommutationFrequency,
      StatusValue::SupplyVoltage, StatusValue::MotorSpeed, StatusValue::Temperature}},
    {"all values", StatusValueSet::all()},
};

std::string spansText(const driver::StatusCapturePlan& plan) {
    std::string text;
    for (const driver::StatusSpan& span : plan.spans) {
        if (!text.empty()) text += "+";
        text += std::to_string(span.count);
    }
    return text;
}

bool benchBaud(unsigned baud, double seconds) {
    sim::SimOptions options;
    options.pace = true;
    options.paceRequests = true;  // the pseudo-terminal would hand our requests over at once
    options.line.baud = baud;
    sim::SimulatedDriver simulated(options);
    if (!simulated.startOnPseudoTerminal()) {
        std::fprintf(stderr, "the simulated driver did not start\n");
        return false;
    }
    platform::mapPort(2, simulated.slavePath());
    CModbusMaster master;
    if (!master.openPort(2, static_cast<int>(baud), 2)) {
        std::fprintf(stderr, "cannot open the simulated driver\n");
        return false;
    }
    for (const ValueChoice& choice : kChoices) {
        const driver::StatusCapturePlan plan = driver::planStatusCapture(choice.values, options.line);
        driver::CaptureSettings settings;
        settings.duration = std::chrono::milliseconds(static_cast<long>(seconds * 1000));
        std::atomic<bool> stop{false};
        const driver::CaptureReport report = driver::captureStatus(master, plan, settings, stop, {});
        std::printf("%-7u %-11s %-8s %10.3f %10.1f %10.1f %7.1f %%%s\n", baud, choice.name, spansText(plan).c_str(),
                    plan.secondsPerSample * 1000, report.lineLimitPerSecond, report.samplesPerSecond(),
                    100 * report.ratioOfLimit(), report.failedSamples ? "  (failed reads!)" : "");
    }
    master.closePort();
    platform::clearPortMappings();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    if (!(seconds > 0)) {
        std::fprintf(stderr, "usage: bench_capture [seconds per row]\n");
        return 2;
    }
    std::printf("Fast capture against the simulated driver, requests and answers paced at the line's speed (8,e,1),"
                " %.1f s a row\n",
                seconds);
    std::printf("limit: one sample's reads on the wire (requests, answers, the silence after each answer)\n");
    std::printf("%-7s %-11s %-8s %10s %10s %10s %9s\n", "baud", "values", "registers", "wire ms", "limit/s",
                "reached/s", "of limit");
    for (unsigned baud : {9600u, 115200u})
        if (!benchBaud(baud, seconds)) return 1;

    const driver::StatusHistory hour;
    std::printf("\nhistory of one hour at 10 samples a second: %zu samples, %zu bytes (%zu a sample with its index)\n",
                hour.capacity(), hour.memoryBytes(), hour.memoryBytes() / hour.capacity());
    return 0;
}
