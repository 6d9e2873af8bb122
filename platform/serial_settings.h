#pragma once
// The "9600,e,8,1" settings form (baud, parity, data bits, stop bits) that the port is opened with.
#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum class Parity { None, Odd, Even, Mark, Space };
enum class StopBits { One, OnePointFive, Two };

struct SerialSettings {
    unsigned baud = 9600;
    Parity parity = Parity::Even;
    int dataBits = 8;
    StopBits stopBits = StopBits::One;

    // Bits on the line for one character: start bit, data, parity, stop bits (1.5 counts as 2).
    unsigned bitsPerCharacter() const;
    bool operator==(const SerialSettings&) const = default;
};

// Parses "baud,parity,data,stop": parity one of n/o/e/m/s (either case), data bits 5 to 8,
// stop bits 1, 1.5 or 2. Anything else, extra fields or stray characters included, is refused.
std::optional<SerialSettings> parseSerialSettings(std::string_view text);

std::string formatSerialSettings(const SerialSettings& settings);

}  // namespace platform
