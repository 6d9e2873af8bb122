/*
 * Converts typed text to register values, and register values to the hexadecimal and decimal texts
 * the raw tools show. Integers are scanned and wrapped to 32 bits; floats go through strtof under
 * the C locale and cross to and from their raw bits by bit_cast. The register helpers then cut,
 * sign-extend or reinterpret those 32 bits as Short, Long or Float before formatting them.
 */
#include "driver/raw_value_text.h"

#include "platform/number_scan.h"
#include "platform/str_format.h"

#include <bit>
#include <clocale>
#include <cstdlib>
#include <locale.h>

using platform::strprintf;

namespace driver {
namespace {

// What a 32-bit register keeps of the number: its value modulo 2^32 however many digits it has.
std::optional<std::uint32_t> wrappedFromText(std::string_view text, platform::NumberBase base) {
    const platform::NumberScan scan = platform::scanNumber(text, base);
    if (!scan.found()) return std::nullopt;
    return platform::wrappedValue(scan);
}

// The "C" locale, so that a decimal point is a point whatever the user's locale.
locale_t cNumericLocale() {
    // The locale is built once, on the first call. If newlocale fails it stays null, and
    // floatFromText then falls back to plain strtof under the current locale.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

}  // namespace

std::optional<std::uint32_t> hexFromText(std::string_view text) {
    return wrappedFromText(text, platform::NumberBase::Hexadecimal);
}

std::optional<std::uint32_t> decimalFromText(std::string_view text) {
    return wrappedFromText(text, platform::NumberBase::Decimal);
}

std::optional<float> floatFromText(std::string_view text) {
    // strtof is defined for every text (unlike scanf's "%f", whose overflow is undefined):
    // ±HUGE_VALF, which is infinity, above the float range.
    const std::string terminated(text);
    const char* begin = terminated.c_str();
    char* end = nullptr;
    const locale_t locale = cNumericLocale();
    const float value = locale != nullptr ? strtof_l(begin, &end, locale) : std::strtof(begin, &end);
    // If end is still at begin, nothing was converted, as with "abc" or an empty text.
    if (end == begin) return std::nullopt;
    return value;
}

std::uint32_t floatBits(float value) { return std::bit_cast<std::uint32_t>(value); }

float floatFromBits(std::uint32_t bits) { return std::bit_cast<float>(bits); }

std::uint32_t lowBits(std::uint32_t value, unsigned bits) {
    // At 32 or more the value comes back unchanged, because shifting 1u by 32 is undefined;
    // lowBits(0x12345, 16) is 0x2345.
    return bits >= 32 ? value : value & ((1u << bits) - 1);
}

std::int32_t signExtend(std::uint32_t value, unsigned bits) {
    std::uint32_t low = lowBits(value, bits);
    // If the top kept bit is set, every bit above it is filled: 0x8000 at 16 bits gives -32768,
    // while 0x7FFF stays 32767.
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
    // A text with no hexadecimal number shows as "0000", and "1FFFF" shows as "FFFF".
    return strprintf("%04X", lowBits(hexFromText(text).value_or(0), 16));
}

std::string registerDecimalFromHex(std::string_view hexText, RegisterDataType type) {
    return registerDecimalText(hexFromText(hexText).value_or(0), type);
}

std::string registerHexFromDecimal(std::string_view decimalText, RegisterDataType type) {
    // Float text is turned into its bits first, so "1.5" becomes 3FC00000; text without a number
    // gives 0.0, shown as 00000000.
    if (type == RegisterDataType::Float) return registerHexText(floatBits(floatFromText(decimalText).value_or(0.0f)), type);
    return registerHexText(decimalFromText(decimalText).value_or(0), type);
}

std::string registerHexText(std::uint32_t value, RegisterDataType type) {
    if (type == RegisterDataType::Short) return strprintf("%04X", lowBits(value, 16));
    return strprintf("%08X", value);
}

std::string registerDecimalText(std::uint32_t value, RegisterDataType type) {
    switch (type) {
    // Short reads the low 16 bits back as signed, so 0xFFFF shows as -1.
    case RegisterDataType::Short: return strprintf("%d", signExtend(value, 16));
    case RegisterDataType::Long: return strprintf("%d", static_cast<std::int32_t>(value));
    case RegisterDataType::Float: return strprintf("%f", static_cast<double>(floatFromBits(value)));
    }
    return {};
}

}  // namespace driver
