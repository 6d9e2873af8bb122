#pragma once
// Parsing of the numbers a user types on the command line. Every parser refuses what it cannot
// take whole (empty text, stray characters, values out of range) with a message that names the
// argument, so a typo never reaches the driver as a different value.
#include "driver/register_map.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace cli {

// A parsed value, or the message that says what is wrong with the text.
template <typename T>
struct Parsed {
    std::optional<T> value;
    std::string error;

    static Parsed ok(T v) { return Parsed{std::move(v), {}}; }
    static Parsed fail(std::string message) { return Parsed{std::nullopt, std::move(message)}; }
    explicit operator bool() const { return value.has_value(); }
    const T& operator*() const { return *value; }
    const T* operator->() const { return &*value; }
};

// Decimal, or hexadecimal with a 0x prefix, each with an optional sign. A leading zero does not
// mean octal ("010" is ten). `what` names the argument in the message.
Parsed<std::int64_t> parseInteger(std::string_view text, std::int64_t min, std::int64_t max, std::string_view what);

// A finite single-precision number ("1.5", "-2e-3"); infinities and NaN are refused because no
// parameter of the driver means them.
Parsed<float> parseFloat(std::string_view text, std::string_view what);

// A value for a register word or pair of the given kind, as the 16 or 32 bits to store.
// Decimal values are checked against the kind's numeric range (-32768..32767 for a signed
// 16-bit word); an unsigned hexadecimal text is the raw bit pattern and may use every bit
// (0x8000 for a signed word). F32 takes a float.
Parsed<std::uint32_t> parseWordValue(std::string_view text, driver::WordKind kind, std::string_view what);

// The number of value bits of a kind (16 or 32).
unsigned kindBits(driver::WordKind kind);

}  // namespace cli
