#pragma once
// What one word of a register group (or, for the 32-bit kinds, the pair starting at it) means:
// its position, type, unit and how the windows show it.
#include <cstdint>
#include <string_view>

namespace driver {

// How a word (or the pair starting at it) is read.
enum class WordKind : std::uint8_t { U16, S16, U32, S32, F32, Text };

constexpr bool isPair(WordKind kind) {
    return kind == WordKind::U32 || kind == WordKind::S32 || kind == WordKind::F32;
}

struct FieldSpec {
    std::uint8_t word;       // index into the group's word array
    WordKind kind;
    std::string_view name;   // the command-line name of the field
    std::uint8_t decimals = 0;       // one count is 10^-decimals of the unit (2: 0.01 A)
    std::string_view unit = {};
    std::string_view format = {};    // printf format of the scaled value in the windows; empty: by decimals
    std::uint8_t textWords = 0;      // Text only: the number of words holding the text
    bool negativeIsSentinel = false;  // 0x8000 is shown as "-1" and any negative text sends it

    // The unit of one count, for display: 0.01 for two decimals.
    constexpr double scale() const {
        constexpr double kScales[] = {1.0, 0.1, 0.01, 0.001, 0.0001};
        return kScales[decimals];
    }
};

// The word a field whose text is negative sends, and shows as "-1".
constexpr std::uint16_t kSentinelWord = 0x8000;

}  // namespace driver
