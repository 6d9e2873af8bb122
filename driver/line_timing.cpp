/*
 * Derives a line's character time from its bits per character and baud, its inter-frame silence
 * from that, and from both the line time one register read occupies.
 */
#include "driver/line_timing.h"

#include <cmath>

namespace driver {
namespace {
// With 10 bits per character at 9600 bit/s, 3.5 characters take about 3.65 ms; above 19200 bit/s
// the silence is this fixed 1.75 ms.
constexpr double kFixedSilenceSeconds = 0.00175;
constexpr unsigned kFixedSilenceAboveBaud = 19200;
}  // namespace

std::chrono::microseconds LineTiming::silence() const {
    // The silence is rounded up to whole microseconds, so it is never shortened: 1.75 ms gives
    // 1750 µs.
    return std::chrono::microseconds(static_cast<long long>(std::ceil(silenceSeconds * 1e6)));
}

LineTiming lineTiming(const platform::SerialSettings& line) {
    LineTiming timing;
    // A baud of 0 is taken as 1, which avoids dividing by zero and gives very long times instead.
    const unsigned baud = line.baud == 0 ? 1 : line.baud;
    timing.characterSeconds = static_cast<double>(line.bitsPerCharacter()) / baud;
    timing.silenceSeconds = baud > kFixedSilenceAboveBaud ? kFixedSilenceSeconds : 3.5 * timing.characterSeconds;
    return timing;
}

double readTransactionSeconds(const LineTiming& timing, unsigned registers) {
    return timing.bytesSeconds(kReadRequestBytes + readAnswerBytes(registers)) + timing.silenceSeconds;
}

}  // namespace driver
