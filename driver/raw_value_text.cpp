#include "driver/raw_value_text.h"

#include "platform/str_format.h"

#include <bit>
#include <clocale>
#include <cstdlib>
#include <locale.h>

using platform::strprintf;

namespace driver {
namespace {

// The blanks of the "C" locale's isspace.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Where the number starts (after blanks and an optional sign), and whether it is negative.
struct NumberStart {
    std::size_t position = 0;
    bool negative = false;
};

NumberStart numberStart(std::string_view text) {
    NumberStart start;
    while (start.position < text.size() && isBlank(text[start.position])) ++start.position;
    if (start.position < text.size() && (text[start.position] == '+' || text[start.position] == '-')) {
        start.negative = text[start.position] == '-';
        ++start.position;
    }
    return start;
}

// Unsigned arithmetic keeps the low 32 bits of every step, so the result is the number modulo
// 2^32 however many digits it has; the minus sign negates it the same way.
std::optional<std::uint32_t> digitsFrom(std::string_view text, unsigned base) {
    NumberStart start = numberStart(text);
    std::size_t position = start.position;
    bool anyDigit = false;
    if (base == 16 && position + 1 < text.size() && text[position] == '0' &&
        (text[position + 1] == 'x' || text[position + 1] == 'X')) {
        anyDigit = true;  // the 0 of the prefix: "0x" alone reads as 0
        position += 2;
    }
    std::uint32_t value = 0;
    for (; position < text.size(); ++position) {
        const int digit = hexDigit(text[position]);
        if (digit < 0 || static_cast<unsigned>(digit) >= base) break;
        value = value * base + static_cast<std::uint32_t>(digit);
        anyDigit = true;
    }
    if (!anyDigit) return std::nullopt;
    return start.negative ? 0u - value : value;
}

// The "C" locale, so that a decimal point is a point whatever the user's locale.
locale_t cNumericLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

}  // namespace

std::optional<std::uint32_t> hexFromText(std::string_view text) { return digitsFrom(text, 16); }

std::optional<std::uint32_t> decimalFromText(std::string_view text) { return digitsFrom(text, 10); }

std::optional<float> floatFromText(std::string_view text) {
    // strtof is defined for every text (unlike scanf's "%f", whose overflow is undefined):
    // ±HUGE_VALF, which is infinity, above the float range.
    const std::string terminated(text);
    const char* begin = terminated.c_str();
    char* end = nullptr;
    const locale_t locale = cNumericLocale();
    const float value = locale != nullptr ? strtof_l(begin, &end, locale) : std::strtof(begin, &end);
    if (end == begin) return std::nullopt;
    return value;
}

std::uint32_t floatBits(float value) { return std::bit_cast<std::uint32_t>(value); }

float floatFromBits(std::uint32_t bits) { return std::bit_cast<float>(bits); }

std::uint32_t lowBits(std::uint32_t value, unsigned bits) {
    return bits >= 32 ? value : value & ((1u << bits) - 1);
}

std::int32_t signExtend(std::uint32_t value, unsigned bits) {
    std::uint32_t low = lowBits(value, bits);
    if (bits > 0 && bits < 32 && (low >> (bits - 1)) != 0) low |= ~((1u << bits) - 1);
    return static_cast<std::int32_t>(low);
}

RegisterDataType registerDataTypeAt(int index) {
    switch (index) {
    case 1: return RegisterDataType::Long;
    case 2: return RegisterDataType::Float;
    default: return RegisterDataType::Short;
    }
}

std::uint16_t registerCount(RegisterDataType type) { return type == RegisterDataType::Short ? 1 : 2; }

std::string registerAddressText(std::string_view text) {
    return strprintf("%04X", lowBits(hexFromText(text).value_or(0), 16));
}

std::string registerDecimalFromHex(std::string_view hexText, RegisterDataType type) {
    return registerDecimalText(hexFromText(hexText).value_or(0), type);
}

std::string registerHexFromDecimal(std::string_view decimalText, RegisterDataType type) {
    if (type == RegisterDataType::Float) return registerHexText(floatBits(floatFromText(decimalText).value_or(0.0f)), type);
    return registerHexText(decimalFromText(decimalText).value_or(0), type);
}

std::string registerHexText(std::uint32_t value, RegisterDataType type) {
    if (type == RegisterDataType::Short) return strprintf("%04X", lowBits(value, 16));
    return strprintf("%08X", value);
}

std::string registerDecimalText(std::uint32_t value, RegisterDataType type) {
    switch (type) {
    case RegisterDataType::Short: return strprintf("%d", signExtend(value, 16));
    case RegisterDataType::Long: return strprintf("%d", static_cast<std::int32_t>(value));
    case RegisterDataType::Float: return strprintf("%f", static_cast<double>(floatFromBits(value)));
    }
    return {};
}

}  // namespace driver
