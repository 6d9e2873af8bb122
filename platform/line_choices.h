#pragma once
// The line settings the connection panel offers: its baud rates and its parity choices, in the
// order of its lists (the parity choice's index is what CModbusMaster::openPort takes). The
// window fills its lists from here and the command-line tool names and scans the same ones.
#include "platform/serial_settings.h"

#include <array>
#include <optional>
#include <string_view>

namespace platform {

inline constexpr std::array<int, 6> kListedBaudRates = {9600, 14400, 19200, 38400, 57600, 115200};

struct ParityChoice {
    std::string_view name;   // on command lines: "n2"
    std::string_view label;  // in the window's list: "无+2停止位"
    Parity parity;
    StopBits stopBits;
};

inline constexpr std::array<ParityChoice, 4> kParityChoices = {{
    {"n2", "无+2停止位", Parity::None, StopBits::Two},
    {"o1", "奇+1停止位", Parity::Odd, StopBits::One},
    {"e1", "偶+1停止位", Parity::Even, StopBits::One},
    {"n1", "无+1停止位", Parity::None, StopBits::One},
}};

// The index of the choice with that command-line name.
inline std::optional<int> parityChoiceIndex(std::string_view name) {
    for (std::size_t i = 0; i < kParityChoices.size(); ++i)
        if (kParityChoices[i].name == name) return static_cast<int>(i);
    return std::nullopt;
}

}  // namespace platform
