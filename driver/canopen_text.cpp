#include "driver/canopen_text.h"

#include "driver/field_codec.h"

#include <cctype>
#include <limits>

namespace driver {
namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Where the digits start: after the blanks, the sign and a "0x" or "0X".
struct NumberStart {
    std::size_t at = 0;
    bool negative = false;
    bool prefixed = false;  // a "0x" was taken; its 0 is a number even without digits after it
};

NumberStart numberStart(std::string_view text) {
    NumberStart start;
    std::size_t& at = start.at;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) start.negative = text[at++] == '-';
    if (at + 1 < text.size() && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X')) {
        at += 2;
        start.prefixed = true;
    }
    return start;
}

}  // namespace

bool startsWithHexNumber(std::string_view text) {
    const NumberStart start = numberStart(text);
    return start.prefixed || (start.at < text.size() && hexDigit(text[start.at]) >= 0);
}

std::optional<std::int64_t> hexIntegerFromText(std::string_view text) {
    const NumberStart start = numberStart(text);
    constexpr std::uint64_t kLimit = std::numeric_limits<std::int64_t>::max();
    std::uint64_t magnitude = 0;
    for (std::size_t at = start.at; at < text.size() && hexDigit(text[at]) >= 0; ++at) {
        const auto digit = static_cast<std::uint64_t>(hexDigit(text[at]));
        if (magnitude > (kLimit - digit) / 16) return std::nullopt;
        magnitude = magnitude * 16 + digit;
    }
    const auto value = static_cast<std::int64_t>(magnitude);
    return start.negative ? -value : value;
}

std::optional<std::int64_t> identifierFromText(std::string_view text) {
    if (text.find_first_of("xX") != std::string_view::npos) return hexIntegerFromText(text);
    return integerFromText(text);
}

}  // namespace driver
