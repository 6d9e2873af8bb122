/*
 * Converts between a register field's words and text or numbers. Text is read by decimalPrefix,
 * which takes the decimal number at the start (blanks, sign, digits, fraction, exponent) and
 * ignores whatever follows. shiftedInteger then scales it by the field's decimals, truncating
 * toward zero, and the fieldFrom functions check the raw count against the word kind's range
 * before storing it. In the other direction fieldInteger and fieldValue decode the words,
 * fieldText formats them, and fieldLimits shows each kind's raw range in the field's unit.
 */
#include "driver/field_codec.h"

#include "driver/register_map.h"
#include "platform/number_scan.h"
#include "platform/str_format.h"
#include "platform/text_codec.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

using platform::strprintf;

namespace driver {
namespace {

// The decimal number at the start of a text: value = ±digits × 10^exponent.
struct DecimalPrefix {
    bool found = false;
    bool negative = false;
    std::string digits;     // leading zeros removed
    long exponent = 0;      // saturated far beyond any scale
    std::string_view chars;  // the prefix itself, for the floating-point conversion
};

using platform::isBlank;
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Caps the exponent so parsing cannot overflow; 100000 is still far past both the 19-digit limit
// and a double's range.
constexpr long kExponentLimit = 100000;

DecimalPrefix decimalPrefix(std::string_view text, bool integerOnly) {
    DecimalPrefix number;
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    const std::size_t begin = i;
    // Unlike the configuration file's parser, this accepts a leading plus.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) number.negative = text[i++] == '-';
    bool anyDigit = false;
    auto takeDigit = [&number](char c) {
        // Leading zeros are dropped so digits.size() counts significant digits; a zero value
        // leaves digits empty.
        if (number.digits.empty() && c == '0') return;
        number.digits.push_back(c);
    };
    for (; i < text.size() && isDigit(text[i]); ++i) {
        anyDigit = true;
        takeDigit(text[i]);
    }
    if (!integerOnly && i < text.size() && text[i] == '.') {
        std::size_t j = i + 1;
        for (; j < text.size() && isDigit(text[j]); ++j) {
            anyDigit = true;
            // Fraction zeros before the first significant digit are skipped but still lower the
            // exponent: '0.05' gives digits '5', exponent -2.
            if (!number.digits.empty() || text[j] != '0') number.digits.push_back(text[j]);
            --number.exponent;
        }
        // A '.' with no digit on either side consumes nothing and fails below; '5.' keeps the dot
        // in the prefix.
        if (anyDigit) i = j;
    }
    if (!anyDigit) return {};
    if (!integerOnly && i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        bool negativeExponent = false;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) negativeExponent = text[j++] == '-';
        // An 'e' with no digits after it is left outside the prefix, so '12e' reads as 12.
        if (j < text.size() && isDigit(text[j])) {
            long exponent = 0;
            for (; j < text.size() && isDigit(text[j]); ++j)
                exponent = std::min(kExponentLimit, exponent * 10 + (text[j] - '0'));
            number.exponent += negativeExponent ? -exponent : exponent;
            i = j;
        }
    }
    number.found = true;
    number.chars = text.substr(begin, i - begin);
    return number;
}

// ±digits × 10^(exponent + decimals), truncated toward zero.
std::optional<std::int64_t> shiftedInteger(const DecimalPrefix& number, unsigned decimals) {
    // Text without a number reads as 0, as does any zero.
    if (!number.found || number.digits.empty()) return 0;
    const long shift = number.exponent + static_cast<long>(decimals);
    const long integerDigits = static_cast<long>(number.digits.size()) + shift;
    // Digits below the unit are dropped: '2.019' at two decimals has digits '2019' and shift -1,
    // so 3 integer digits give 201; '12e2' at zero decimals pads with zeros to 1200.
    if (integerDigits <= 0) return 0;
    // Nineteen decimal digits fit in 64 unsigned bits, so the loop cannot wrap; the signed limit
    // is checked after it.
    if (integerDigits > 19) return std::nullopt;
    std::uint64_t magnitude = 0;
    for (long k = 0; k < integerDigits; ++k) {
        const int digit = k < static_cast<long>(number.digits.size()) ? number.digits[static_cast<std::size_t>(k)] - '0' : 0;
        magnitude = magnitude * 10 + static_cast<unsigned>(digit);
    }
    if (magnitude > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    const auto value = static_cast<std::int64_t>(magnitude);
    return number.negative ? -value : value;
}

bool isIntegerKind(WordKind kind) { return kind != WordKind::F32 && kind != WordKind::Text; }

struct RawRange {
    std::int64_t min;
    std::int64_t max;
};

// Floating and text kinds get an empty range; fieldFromInteger tests isIntegerKind before using
// it.
RawRange rawRange(WordKind kind) {
    switch (kind) {
    case WordKind::U16: return {0, 0xFFFF};
    case WordKind::S16: return {-0x8000, 0x7FFF};
    case WordKind::U32: return {0, 0xFFFFFFFFLL};
    case WordKind::S32: return {-0x80000000LL, 0x7FFFFFFF};
    case WordKind::F32:
    case WordKind::Text: break;
    }
    return {0, 0};
}

// The raw count in the field's unit, without trailing zeros: 65535 at two decimals is "655.35",
// 0 is "0".
std::string scaledText(std::int64_t raw, unsigned decimals) {
    std::string text = strprintf("%lld", static_cast<long long>(raw < 0 ? -raw : raw));
    if (decimals != 0) {
        // Pads so that a digit sits before the point: 5 at three decimals becomes '0005', then
        // '0.005'.
        if (text.size() <= decimals) text.insert(0, decimals + 1 - text.size(), '0');
        text.insert(text.size() - decimals, 1, '.');
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    return raw < 0 ? "-" + text : text;
}

bool formatTakesDouble(std::string_view format) {
    return format.find_first_of("fgeFGE") != std::string_view::npos;
}

}  // namespace

double numberFromText(std::string_view text) {
    const DecimalPrefix number = decimalPrefix(text, false);
    if (!number.found) return 0.0;
    double value = 0.0;
    const char* first = number.chars.data();
    // from_chars rejects a leading plus, so it is skipped; a minus stays.
    if (*first == '+') ++first;
    const auto [end, error] = std::from_chars(first, number.chars.data() + number.chars.size(), value);
    (void)end;
    if (error == std::errc::result_out_of_range) {
        // Too large gives infinity; too small gives zero.
        const bool large = static_cast<long>(number.digits.size()) + number.exponent > 0;
        value = large ? std::numeric_limits<double>::infinity() : 0.0;
        if (number.negative) value = -value;
    }
    return value;
}

std::optional<std::int64_t> scaledIntegerFromText(std::string_view text, unsigned decimals) {
    return shiftedInteger(decimalPrefix(text, false), decimals);
}

std::optional<std::int64_t> integerFromText(std::string_view text) {
    return shiftedInteger(decimalPrefix(text, true), 0);
}

std::int64_t fieldInteger(const FieldSpec& field, const std::uint16_t* words) {
    switch (field.kind) {
    case WordKind::U16: return words[field.word];
    // S16 and S32 reinterpret the same bits as two's complement: the word 0xFFFF reads as -1.
    case WordKind::S16: return static_cast<std::int16_t>(words[field.word]);
    case WordKind::U32: return u32FromWords(words + field.word);
    case WordKind::S32: return static_cast<std::int32_t>(u32FromWords(words + field.word));
    case WordKind::F32:
    case WordKind::Text: break;
    }
    return 0;
}

double fieldValue(const FieldSpec& field, const std::uint16_t* words) {
    if (field.kind == WordKind::F32) return floatFromWords(words + field.word);
    return static_cast<double>(fieldInteger(field, words)) * field.scale();
}

std::string fieldTextValue(const FieldSpec& field, const std::uint16_t* words, unsigned maxBytes) {
    // The words hold the text bytes in wire order (readDeviceInfo leaves them so).
    std::string bytes(field.textWords * 2u, '\0');
    // Copies the bytes as they lie in memory, without swapping within each word.
    std::memcpy(bytes.data(), words + field.word, bytes.size());
    if (maxBytes != 0 && maxBytes < bytes.size()) bytes.resize(maxBytes);
    // Cuts at the first zero byte, so the field's padding never reaches gbkToUtf8.
    bytes.resize(std::strlen(bytes.c_str()));
    return platform::gbkToUtf8(bytes);
}

std::string fieldText(const FieldSpec& field, const std::uint16_t* words) {
    if (field.kind == WordKind::Text) return fieldTextValue(field, words);
    // The sentinel word shows as -1 whatever the field's format.
    if (field.negativeIsSentinel && words[field.word] == kSentinelWord) return "-1";
    const bool isFloat = field.kind == WordKind::F32;
    std::string format(field.format);
    if (format.empty()) {
        if (isFloat) format = "%g";
        else if (field.decimals != 0) format = strprintf("%%.%uf", static_cast<unsigned>(field.decimals));
        else format = field.kind == WordKind::U32 ? "%u" : "%d";
    }
    // A format with a floating conversion letter receives the scaled double, so '%.2f' on a U16
    // prints the value times scale(); otherwise the raw integer is passed, as unsigned for U32 so
    // that values above INT_MAX print correctly under '%u'.
    if (isFloat || formatTakesDouble(format)) return strprintf(format.c_str(), fieldValue(field, words));
    const std::int64_t raw = fieldInteger(field, words);
    if (field.kind == WordKind::U32) return strprintf(format.c_str(), static_cast<unsigned>(raw));
    return strprintf(format.c_str(), static_cast<int>(raw));
}

FieldLimits fieldLimits(const FieldSpec& field) {
    if (field.kind == WordKind::F32) {
        const double max = std::numeric_limits<float>::max();
        // Floating fields are bounded by float's largest finite value, the same bound
        // fieldFromFloat enforces.
        return {strprintf("%g", -max), strprintf("%g", max)};
    }
    const RawRange range = rawRange(field.kind);
    // Example: a U16 at two decimals gives '0' to '655.35'.
    return {scaledText(range.min, field.decimals), scaledText(range.max, field.decimals)};
}

bool fieldFromInteger(const FieldSpec& field, std::int64_t raw, std::uint16_t* words) {
    if (!isIntegerKind(field.kind)) return false;
    const RawRange range = rawRange(field.kind);
    // The check is on the raw count, so S16 accepts -32768..32767, and a negative S32 is stored as
    // its two's complement bits.
    if (raw < range.min || raw > range.max) return false;
    if (isPair(field.kind))
        wordsFromU32(static_cast<std::uint32_t>(raw), words + field.word);
    else
        words[field.word] = static_cast<std::uint16_t>(raw);
    return true;
}

bool fieldFromFloat(const FieldSpec& field, double value, std::uint16_t* words) {
    if (field.kind != WordKind::F32 || !std::isfinite(value)) return false;
    // Refusing values beyond float's maximum keeps the narrowing cast from producing infinity.
    if (std::fabs(value) > std::numeric_limits<float>::max()) return false;
    wordsFromFloat(static_cast<float>(value), words + field.word);
    return true;
}

bool fieldFromText(const FieldSpec& field, std::string_view text, std::uint16_t* words) {
    if (field.kind == WordKind::Text) return false;
    // Text with no number gives 0.0, which is stored.
    if (field.kind == WordKind::F32) return fieldFromFloat(field, numberFromText(text), words);
    // With zero decimals the fraction and exponent are not read: '1.5' stores 1, and '1e3' stores
    // 1.
    const bool integerOnly = field.decimals == 0;
    const DecimalPrefix number = decimalPrefix(text, integerOnly);
    // Any nonzero negative, such as '-5', stores the sentinel; '-0' has no digits and stores 0.
    if (field.negativeIsSentinel && number.negative && !number.digits.empty()) {
        words[field.word] = kSentinelWord;
        return true;
    }
    const std::optional<std::int64_t> raw = shiftedInteger(number, field.decimals);
    // Too many digits give nullopt and false; otherwise the kind's raw range decides.
    return raw && fieldFromInteger(field, *raw, words);
}

}  // namespace driver
