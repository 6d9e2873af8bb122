#pragma once
// Fast capture: the chosen status values read back to back, as fast as the line allows, for a
// duration or until stopped, each sample handed to a sink as it comes.
//
// The plan covers the values with the reads that take the line the least time: one span of the
// status block, or two when the words between the values cost more than a second transaction.
// Its secondsPerSample is the line's limit for that plan: the wire time of each request and
// answer and the silence the master leaves after each answer before its next request.
//
// The capture runs on the thread that calls it, one transaction after another, and checks the
// stop flag and the duration between samples.
#include "driver/line_timing.h"
#include "driver/status_values.h"
#include "modbus/modbus_result.h"
#include "platform/serial_settings.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class CModbusMaster;

namespace driver {

// Words [firstWord, firstWord + count) of the status block, read in one transaction.
struct StatusSpan {
    std::uint16_t firstWord = 0;
    std::uint16_t count = 0;
    bool operator==(const StatusSpan&) const = default;
};

struct StatusCapturePlan {
    StatusValueSet values;
    std::vector<StatusSpan> spans;  // in register order; empty when there is nothing to read
    StatusWordMask words = 0;       // every word the spans read
    LineTiming timing;
    double secondsPerSample = 0;  // the line's limit

    double samplesPerSecondLimit() const { return secondsPerSample > 0 ? 1 / secondsPerSample : 0; }
};

StatusCapturePlan planStatusCapture(StatusValueSet values, const platform::SerialSettings& line);

// The capacity of the history a capture fills (driver/status_history.h): what the line allows in
// the duration, with a tenth to spare, and at most kMaxCaptureSamples, which a capture without a
// duration (until stopped) gets; the oldest samples of a longer capture drop off.
constexpr std::size_t kMaxCaptureSamples = std::size_t{1} << 18;
std::size_t captureHistoryCapacity(const StatusCapturePlan& plan, std::chrono::milliseconds duration);

// Keeps the silence between the frames of one thread's transactions: each waits until the
// silence after the previous answer has passed.
class LinePacer {
public:
    explicit LinePacer(const LineTiming& timing) : m_silence(timing.silence()) {}
    void awaitSilence() const;
    // The answer of a transaction has just ended (or the transaction failed).
    void answered() { m_lineFreeAt = std::chrono::steady_clock::now() + m_silence; }

private:
    std::chrono::microseconds m_silence;
    std::chrono::steady_clock::time_point m_lineFreeAt{};
};

struct CaptureSettings {
    int address = 1;
    // How long to capture; zero: until stopped.
    std::chrono::milliseconds duration{0};
    // A capture whose driver stopped answering ends after this many failed samples in a row.
    unsigned failuresInARow = 3;
    // The clock that stamps the samples; none: one started with the capture.
    const SampleClock* clock = nullptr;
    // The pacer of the caller's own transactions just before, so that the capture's first
    // request too keeps the silence after them; none: the capture starts at once.
    LinePacer* pacer = nullptr;
};

enum class CaptureEnd {
    DurationReached,
    Stopped,
    Failed,         // failuresInARow samples failed in a row, or the port is not open
    NothingToRead,  // the plan has no values
};

struct CaptureReport {
    CaptureEnd end = CaptureEnd::NothingToRead;
    std::size_t samples = 0;
    std::size_t failedSamples = 0;
    ModbusResult lastFailure = Success;
    double seconds = 0;               // from the first request to the end of the last transaction
    double lineLimitPerSecond = 0;    // the plan's limit, for showing beside the rate reached

    double samplesPerSecond() const { return seconds > 0 ? samples / seconds : 0; }
    // The rate reached as a fraction of the line's limit.
    double ratioOfLimit() const { return lineLimitPerSecond > 0 ? samplesPerSecond() / lineLimitPerSecond : 0; }
};

// Called on the capturing thread for every sample read in full.
using SampleSink = std::function<void(const StatusSample&)>;

CaptureReport captureStatus(CModbusMaster& master, const StatusCapturePlan& plan, const CaptureSettings& settings,
                            const std::atomic<bool>& stop, const SampleSink& sink);

// One sample of the plan's words, read now: stamped with the moment the driver answered, that
// is the end of its (last) answer less the answer's wire time. A failed read leaves `sample`
// unusable. An answer with fewer registers than asked for is refused as BadResponse: a capture
// records only values the driver sent.
ModbusResult readStatusSample(CModbusMaster& master, int address, const StatusCapturePlan& plan,
                              const SampleClock& clock, LinePacer& pacer, StatusSample& sample);

}  // namespace driver
