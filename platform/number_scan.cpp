/*
 * Reads a number from text in two stages. scanNumber only records where the digits lie, their
 * sign, their base and any 0x prefix. The value functions then turn a scan into a number, either
 * wrapped to 32 bits or bounded by a limit, refusing anything beyond it.
 */
#include "platform/number_scan.h"

#include <limits>

namespace platform {
namespace {

int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isDigitOf(char c, unsigned base) {
    const int digit = digitValue(c);
    return digit >= 0 && static_cast<unsigned>(digit) < base;
}

bool hexPrefixAt(std::string_view text, std::size_t at) {
    return at + 1 < text.size() && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X');
}

}  // namespace

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

NumberScan scanNumber(std::string_view text, NumberBase base) {
    NumberScan scan;
    std::size_t at = 0;
    while (at < text.size() && isBlank(text[at])) ++at;
    scan.begin = at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        scan.signed_ = true;
        scan.negative = text[at++] == '-';
    }
    // With NumberBase::Decimal, "0x10" yields the digits "0" and stops at 'x'. With any other base
    // the prefix switches the scan to base 16.
    if (base != NumberBase::Decimal && hexPrefixAt(text, at)) {
        scan.prefixed = true;
        at += 2;
    }
    scan.base = base == NumberBase::Hexadecimal || scan.prefixed ? 16 : 10;
    const std::size_t digitsBegin = at;
    while (at < text.size() && isDigitOf(text[at], scan.base)) ++at;
    // The digits may be empty, as for "-" or for "0x" with no hex digit after it. Callers tell
    // this from an empty digits view.
    scan.digits = text.substr(digitsBegin, at - digitsBegin);
    scan.end = at;
    return scan;
}

std::uint32_t wrappedValue(const NumberScan& scan) {
    // Unsigned arithmetic keeps the low 32 bits of every step.
    std::uint32_t value = 0;
    for (const char c : scan.digits) value = value * scan.base + static_cast<std::uint32_t>(digitValue(c));
    // Negation is modular, so "-1" gives 0xFFFFFFFF.
    return scan.negative ? 0u - value : value;
}

std::optional<std::uint64_t> magnitudeUpTo(const NumberScan& scan, std::uint64_t limit) {
    std::uint64_t magnitude = 0;
    for (const char c : scan.digits) {
        const auto digit = static_cast<std::uint64_t>(digitValue(c));
        // The test runs before multiplying, so the arithmetic never overflows. With limit 255 in
        // base 10, "256" is refused at its last digit, since magnitude 25 exceeds (255 - 6) / 10 =
        // 24.
        if (digit > limit || magnitude > (limit - digit) / scan.base) return std::nullopt;
        magnitude = magnitude * scan.base + digit;
    }
    return magnitude;
}

std::optional<std::int64_t> signedValue(const NumberScan& scan) {
    const std::optional<std::uint64_t> magnitude = magnitudeUpTo(scan, std::numeric_limits<std::int64_t>::max());
    if (!magnitude) return std::nullopt;
    const auto value = static_cast<std::int64_t>(*magnitude);
    // The limit is INT64_MAX, so the lowest int64 value is refused rather than produced.
    return scan.negative ? -value : value;
}

NumberBase baseOfIdentifier(std::string_view text) {
    // Any x or X anywhere in the text selects hexadecimal.
    return text.find_first_of("xX") != std::string_view::npos ? NumberBase::Hexadecimal : NumberBase::Decimal;
}

}  // namespace platform
