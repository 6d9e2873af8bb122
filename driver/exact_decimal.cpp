/*
 * Parses a JSON-style number into a string of significant digits and a power-of-ten exponent, then
 * scales it by the field's decimals in integer arithmetic. Any text outside that grammar, such as
 * a leading plus, a bare '.5', '1.', '1e' or trailing characters, yields NotANumber; zero in any
 * spelling yields Exact 0 without a minus.
 */
#include "driver/exact_decimal.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

namespace driver::configuration {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Far beyond any count, small enough that adding the decimals and the digits cannot overflow.
constexpr long kExponentLimit = 1'000'000;

}  // namespace

ScaledDecimal scaledDecimal(std::string_view text, unsigned decimals) {
    using Fit = ScaledDecimal::Fit;
    ScaledDecimal result;
    std::size_t i = 0;
    const bool minus = i < text.size() && text[i] == '-';
    if (minus) ++i;
    std::string digits;  // every significant digit, the decimal point left out
    long exponent = 0;   // value = digits × 10^exponent
    const std::size_t integerStart = i;
    for (; i < text.size() && isDigit(text[i]); ++i) digits += text[i];
    // At least one integer digit is required, so '.5' and '-' end here.
    if (i == integerStart) return result;
    if (i < text.size() && text[i] == '.') {
        const std::size_t fractionStart = ++i;
        for (; i < text.size() && isDigit(text[i]); ++i) {
            digits += text[i];
            --exponent;
        }
        if (i == fractionStart) return result;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) negativeExponent = text[i++] == '-';
        const std::size_t exponentStart = i;
        long written = 0;
        for (; i < text.size() && isDigit(text[i]); ++i)
            written = std::min(kExponentLimit, written * 10 + (text[i] - '0'));
        if (i == exponentStart) return result;
        exponent += negativeExponent ? -written : written;
    }
    if (i != text.size()) return result;

    const std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) return {Fit::Exact, 0, false};
    digits.erase(0, first);
    // Trailing zeros move into the exponent so the whole-count test sees the true value: '1.50' at
    // one decimal gives digits '15', exponent -1, shift 0 and counts 15, not shift -1 and
    // NotWhole.
    while (digits.back() == '0') {
        digits.pop_back();
        ++exponent;
    }
    result.negative = minus;
    // Example: '2.01' at two decimals has digits '201', exponent -2, shift 0, counts 201; '1e-7'
    // at zero decimals has shift -7 and is NotWhole.
    const long shift = exponent + static_cast<long>(decimals);
    if (shift < 0) {
        result.fit = Fit::NotWhole;
        return result;
    }
    // digits10 + 1 is 19, and any 19-digit value fits in an unsigned 64-bit word, so the loops
    // below cannot wrap; the signed limit is checked after them.
    if (static_cast<long>(digits.size()) + shift > std::numeric_limits<std::int64_t>::digits10 + 1) {
        result.fit = Fit::TooLarge;
        return result;
    }
    std::uint64_t magnitude = 0;
    for (const char digit : digits) magnitude = magnitude * 10 + static_cast<unsigned>(digit - '0');
    for (long k = 0; k < shift; ++k) magnitude *= 10;  // at most 19 digits: no overflow of 64 bits
    // The positive limit applies to both signs, so -2^63 is TooLarge as well.
    if (magnitude > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        result.fit = Fit::TooLarge;
        return result;
    }
    result.fit = Fit::Exact;
    result.counts = minus ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
    return result;
}

}  // namespace driver::configuration
