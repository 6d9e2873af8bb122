#include "cli/value_parse.h"

#include "platform/str_format.h"

#include <charconv>
#include <cmath>
#include <cstring>

using platform::strprintf;

namespace cli {
namespace {

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

struct SplitNumber {
    bool negative = false;
    bool hex = false;
    std::string_view digits;
};

SplitNumber splitSignAndBase(std::string_view text) {
    SplitNumber split;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        split.negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        split.hex = true;
        text.remove_prefix(2);
    }
    split.digits = text;
    return split;
}

// The magnitude of the digits, or nothing if they are not all digits of the base or overflow.
std::optional<std::uint64_t> parseMagnitude(std::string_view digits, int base) {
    // from_chars takes a sign itself; the sign has already been split off, so refuse another.
    if (digits.empty() || digits.front() == '-' || digits.front() == '+') return std::nullopt;
    std::uint64_t magnitude = 0;
    const char* end = digits.data() + digits.size();
    auto [ptr, ec] = std::from_chars(digits.data(), end, magnitude, base);
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return magnitude;
}

std::string rangeText(std::int64_t min, std::int64_t max) {
    return strprintf("%lld..%lld", static_cast<long long>(min), static_cast<long long>(max));
}

}  // namespace

Parsed<std::int64_t> parseInteger(std::string_view text, std::int64_t min, std::int64_t max, std::string_view what) {
    const SplitNumber split = splitSignAndBase(text);
    const std::optional<std::uint64_t> magnitude = parseMagnitude(split.digits, split.hex ? 16 : 10);
    if (!magnitude)
        return Parsed<std::int64_t>::fail(std::string(what) + ": " + quoted(text) + " is not an integer");
    // Anything beyond 2^62 is out of every range this tool takes; keeping below it avoids overflow.
    constexpr std::uint64_t kLargest = std::uint64_t{1} << 62;
    if (*magnitude > kLargest)
        return Parsed<std::int64_t>::fail(std::string(what) + ": " + quoted(text) + " is out of range " +
                                          rangeText(min, max));
    const std::int64_t value = split.negative ? -static_cast<std::int64_t>(*magnitude)
                                              : static_cast<std::int64_t>(*magnitude);
    if (value < min || value > max)
        return Parsed<std::int64_t>::fail(std::string(what) + ": " + quoted(text) + " is out of range " +
                                          rangeText(min, max));
    return Parsed<std::int64_t>::ok(value);
}

Parsed<float> parseFloat(std::string_view text, std::string_view what) {
    float value = 0.0f;
    const char* end = text.data() + text.size();
    // from_chars accepts no leading '+', which a user may well type.
    std::string_view body = text;
    if (!body.empty() && body.front() == '+') body.remove_prefix(1);
    auto [ptr, ec] = std::from_chars(body.data(), end, value, std::chars_format::general);
    if (body.empty() || ptr != end || ec == std::errc::invalid_argument)
        return Parsed<float>::fail(std::string(what) + ": " + quoted(text) + " is not a number");
    if (ec == std::errc::result_out_of_range || !std::isfinite(value))
        return Parsed<float>::fail(std::string(what) + ": " + quoted(text) +
                                   " is not a finite single-precision number");
    return Parsed<float>::ok(value);
}

unsigned kindBits(driver::WordKind kind) { return driver::isPair(kind) ? 32 : 16; }

Parsed<std::uint32_t> parseWordValue(std::string_view text, driver::WordKind kind, std::string_view what) {
    using driver::WordKind;
    if (kind == WordKind::Text)
        return Parsed<std::uint32_t>::fail(std::string(what) + ": a text field cannot be written");
    if (kind == WordKind::F32) {
        const Parsed<float> number = parseFloat(text, what);
        if (!number) return Parsed<std::uint32_t>::fail(number.error);
        std::uint32_t bits;
        std::memcpy(&bits, &*number, sizeof bits);
        return Parsed<std::uint32_t>::ok(bits);
    }

    const bool wide = kindBits(kind) == 32;
    const std::int64_t unsignedMax = wide ? 0xFFFFFFFFLL : 0xFFFFLL;
    const bool isSigned = kind == WordKind::S16 || kind == WordKind::S32;
    const SplitNumber split = splitSignAndBase(text);
    const bool rawBits = split.hex && !split.negative && text.front() != '+';

    std::int64_t min = 0;
    std::int64_t max = unsignedMax;
    if (isSigned && !rawBits) {
        min = wide ? -0x80000000LL : -0x8000LL;
        max = wide ? 0x7FFFFFFFLL : 0x7FFFLL;
    }
    const Parsed<std::int64_t> number = parseInteger(text, min, max, what);
    if (!number) return Parsed<std::uint32_t>::fail(number.error);
    // Two's complement keeps a negative value's bits; the mask drops what the word cannot hold.
    const auto bits = static_cast<std::uint32_t>(static_cast<std::uint64_t>(*number) & unsignedMax);
    return Parsed<std::uint32_t>::ok(bits);
}

}  // namespace cli
