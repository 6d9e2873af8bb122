/*
 * Parses and prints the comma-separated serial settings text, and counts the bits one character
 * takes on the line. parseSerialSettings splits the text at every comma and parses each of the
 * four fields with its own helper. Only after that does it check the ranges, so one bad field
 * refuses the whole text. formatSerialSettings writes the same form back with lowercase parity
 * letters, so parsing its output gives equal settings.
 */
#include "platform/serial_settings.h"

#include <cctype>
#include <charconv>
#include <vector>

namespace platform {
namespace {

// Each comma starts a new field, so empty fields are kept: "9600,,8,1" gives four fields with an
// empty second one, and a trailing comma adds an empty fifth field that fails the count check.
std::vector<std::string_view> splitFields(std::string_view text) {
    std::vector<std::string_view> fields;
    std::size_t begin = 0;
    while (true) {
        const std::size_t comma = text.find(',', begin);
        fields.push_back(text.substr(begin, comma == std::string_view::npos ? std::string_view::npos : comma - begin));
        if (comma == std::string_view::npos) return fields;
        begin = comma + 1;
    }
}

// from_chars takes no sign or spaces, and a value too large for unsigned is an error rather than a
// wrap. The end check refuses trailing characters such as "8x".
std::optional<unsigned> parseUnsigned(std::string_view field) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (field.empty() || error != std::errc() || end != field.data() + field.size()) return std::nullopt;
    return value;
}

std::optional<Parity> parseParity(std::string_view field) {
    if (field.size() != 1) return std::nullopt;
    switch (std::tolower(static_cast<unsigned char>(field[0]))) {
    case 'n': return Parity::None;
    case 'o': return Parity::Odd;
    case 'e': return Parity::Even;
    case 'm': return Parity::Mark;
    case 's': return Parity::Space;
    default: return std::nullopt;
    }
}

std::optional<StopBits> parseStopBits(std::string_view field) {
    if (field == "1") return StopBits::One;
    if (field == "1.5") return StopBits::OnePointFive;
    if (field == "2") return StopBits::Two;
    return std::nullopt;
}

}  // namespace

unsigned SerialSettings::bitsPerCharacter() const {
    const unsigned parityBits = parity == Parity::None ? 0 : 1;
    // OnePointFive takes the two-bit branch: for 9600,e,8,1 the count is 1 start + 8 data + 1
    // parity + 1 stop = 11.
    const unsigned stop = stopBits == StopBits::One ? 1 : 2;
    return 1 + static_cast<unsigned>(dataBits) + parityBits + stop;
}

std::optional<SerialSettings> parseSerialSettings(std::string_view text) {
    const std::vector<std::string_view> fields = splitFields(text);
    if (fields.size() != 4) return std::nullopt;
    const auto baud = parseUnsigned(fields[0]);
    const auto parity = parseParity(fields[1]);
    const auto dataBits = parseUnsigned(fields[2]);
    const auto stopBits = parseStopBits(fields[3]);
    // A baud of 0 is refused, but any other baud passes without being matched against a list of
    // standard rates.
    if (!baud || *baud == 0 || !parity || !dataBits || *dataBits < 5 || *dataBits > 8 || !stopBits)
        return std::nullopt;
    return SerialSettings{*baud, *parity, static_cast<int>(*dataBits), *stopBits};
}

std::string formatSerialSettings(const SerialSettings& s) {
    // Both tables are indexed by the enum value, so their order must follow the declarations of
    // Parity and StopBits.
    static constexpr char kParityLetters[] = {'n', 'o', 'e', 'm', 's'};
    static constexpr const char* kStopTexts[] = {"1", "1.5", "2"};
    return std::to_string(s.baud) + ',' + kParityLetters[static_cast<int>(s.parity)] + ',' +
           std::to_string(s.dataBits) + ',' + kStopTexts[static_cast<int>(s.stopBits)];
}

}  // namespace platform
