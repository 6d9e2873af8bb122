#pragma once
// What an RTU line allows: the time its characters take at the line's settings, and the silence
// that must separate two frames. A master that sends its next request before the silence has
// passed risks the slaves on the line reading the answer and the request as one frame.
#include "platform/serial_settings.h"

#include <chrono>

namespace driver {

struct LineTiming {
    double characterSeconds = 0;  // start bit, data bits, parity and stop bits
    double silenceSeconds = 0;    // 3.5 characters; a fixed 1.75 ms above 19200 bit/s

    std::chrono::microseconds silence() const;
    // The wire time of `bytes` characters.
    double bytesSeconds(unsigned bytes) const { return bytes * characterSeconds; }
};

LineTiming lineTiming(const platform::SerialSettings& line);

// Frame lengths of the transactions a capture and a step test make, CRC included.
constexpr unsigned kReadRequestBytes = 8;
constexpr unsigned readAnswerBytes(unsigned registers) { return 5 + 2 * registers; }
constexpr unsigned kWriteSingleBytes = 8;  // the request and its echo alike

// The shortest time one read of `registers` registers occupies the line: its request and answer,
// and the silence before the master's next request (a slave that answers at once).
double readTransactionSeconds(const LineTiming& timing, unsigned registers);

}  // namespace driver
