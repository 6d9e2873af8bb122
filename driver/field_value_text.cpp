/*
 * Renders the fields of a register group image as the text the command line prints and as JSON
 * values. Each field goes down one of four paths, chosen in a fixed order: Text fields come out
 * quoted, F32 fields as their shortest float text, a field holding its sentinel as -1, and every
 * other field as its signed raw count, with the scaled value beside it when the field has
 * decimals. groupValuesJson applies the JSON path to each field of the group in table order.
 */
#include "driver/field_value_text.h"

#include "driver/field_codec.h"
#include "platform/str_format.h"
#include "platform/text_codec.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

using platform::strprintf;

namespace driver {
namespace {

// The unit follows the number after one space, and only when the field has one, so "1000" with
// "rpm/s" gives "1000 rpm/s" and a unitless field gives the bare number.
std::string withUnit(std::string number, std::string_view unit) {
    if (!unit.empty()) number += " " + std::string(unit);
    return number;
}

// The word of a field with a sentinel that stands for "none" (a brake current of 0x8000), which
// the windows show as -1 and not as a count.
bool holdsSentinel(const FieldSpec& field, const std::uint16_t* words) {
    return field.negativeIsSentinel && words[field.word] == kSentinelWord;
}

}  // namespace

std::string floatText(float value) {
    char buffer[64];
    // std::to_chars for a float with no format or precision writes the shortest text that reads
    // back to the same float; the printf fallback only runs if the 64-byte buffer is too small.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (ec != std::errc()) return strprintf("%g", static_cast<double>(value));
    return std::string(buffer, end);
}

std::int64_t integerFieldValue(const FieldSpec& field, const std::uint16_t* words) {
    return fieldInteger(field, words);
}

std::string textFieldValue(const FieldSpec& field, const std::uint16_t* words) {
    return fieldTextValue(field, words);
}

std::string fieldValueText(const FieldSpec& field, const std::uint16_t* words) {
    if (field.kind == WordKind::Text) return "\"" + textFieldValue(field, words) + "\"";
    if (field.kind == WordKind::F32) return withUnit(floatText(floatFromWords(words + field.word)), field.unit);
    // Checked before the integer read, so a sentinel word shows as fieldText's "-1" rather than as
    // the count 32768 or -32768.
    if (holdsSentinel(field, words)) return fieldText(field, words);
    const std::int64_t raw = integerFieldValue(field, words);
    const std::string rawText = strprintf("%lld", static_cast<long long>(raw));
    if (field.decimals == 0) return withUnit(rawText, field.unit);
    // For a u16 of 150 with two decimals and unit "A", this prints fieldValue's 1.5 as "1.50", and
    // the result is "150 (1.50 A)".
    const std::string scaled = strprintf("%.*f", static_cast<int>(field.decimals), fieldValue(field, words));
    return rawText + " (" + withUnit(scaled, field.unit) + ")";
}

nlohmann::ordered_json fieldValueJson(const FieldSpec& field, const std::uint16_t* words) {
    if (field.kind == WordKind::Text) return textFieldValue(field, words);
    if (field.kind == WordKind::F32) {
        // Through the shortest text, so 0.1f appears as 0.1 and not as its double expansion.
        return std::strtod(floatText(floatFromWords(words + field.word)).c_str(), nullptr);
    }
    // The JSON value of a sentinel is the number -1, matching the "-1" the text path shows.
    if (holdsSentinel(field, words)) return -1;
    return integerFieldValue(field, words);
}

nlohmann::ordered_json groupValuesJson(const RegisterGroup& group, const std::uint16_t* words) {
    nlohmann::ordered_json values = nlohmann::ordered_json::object();
    // Keys are inserted in the order of group.fields, so the object keeps table order; a repeated
    // field name would overwrite the earlier entry's value.
    for (const FieldSpec& field : group.fields) values[std::string(field.name)] = fieldValueJson(field, words);
    return values;
}

}  // namespace driver
