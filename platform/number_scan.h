#pragma once
// The one reading of an integer at the start of a typed text. Every field, window and argument
// that takes an integer finds its number here; the callers differ only in their policy: which
// base, whether the text must be the number alone, what a text without digits means, and what
// happens to a number too large for them (kept to its low 32 bits, or refused).
//
// The syntax: blanks (those of the "C" locale), an optional sign, for a hexadecimal number an
// optional "0x" or "0X", then the digits of the base. The scan stops at the first character
// that is not a digit of the base.
#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

enum class NumberBase {
    Decimal,
    Hexadecimal,
    PrefixSelects,  // hexadecimal after a "0x" or "0X", decimal otherwise ("010" is ten)
};

struct NumberScan {
    std::size_t begin = 0;     // where the sign or the number starts, after the blanks
    std::size_t end = 0;       // just after the last digit (or the prefix)
    bool signed_ = false;      // a '+' or '-' was written
    bool negative = false;
    bool prefixed = false;     // a "0x" was taken; its 0 is a number even without digits after it
    unsigned base = 10;
    std::string_view digits;   // the digits of the base after blanks, sign and prefix; may be empty

    // Whether the text starts with a number at all.
    bool found() const { return prefixed || !digits.empty(); }
    // Whether the text is nothing but the number: no blanks, nothing after it, digits present.
    bool whole(std::string_view text) const { return begin == 0 && end == text.size() && !digits.empty(); }
};

bool isBlank(char c);
NumberScan scanNumber(std::string_view text, NumberBase base);

// The value of the digits modulo 2^32, negated modulo 2^32 for a minus sign: what a 32-bit
// register keeps of any number.
std::uint32_t wrappedValue(const NumberScan& scan);
// The magnitude of the digits when it is at most `limit`, else nullopt.
std::optional<std::uint64_t> magnitudeUpTo(const NumberScan& scan, std::uint64_t limit);
// The signed value when its magnitude is at most 2^63 - 1, else nullopt.
std::optional<std::int64_t> signedValue(const NumberScan& scan);

// The identifier rule of the windows: a text that holds an "x" of either case is hexadecimal.
NumberBase baseOfIdentifier(std::string_view text);

}  // namespace platform
