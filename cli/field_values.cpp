#include "cli/field_values.h"

#include "driver/field_codec.h"
#include "platform/str_format.h"
#include "platform/text_codec.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

using platform::strprintf;

namespace cli {
namespace {

std::string withUnit(std::string number, std::string_view unit) {
    if (!unit.empty()) number += " " + std::string(unit);
    return number;
}

// The word of a field with a sentinel that stands for "none" (a brake current of 0x8000), which
// the windows show as -1 and not as a count.
bool holdsSentinel(const driver::FieldSpec& field, const std::uint16_t* words) {
    return field.negativeIsSentinel && words[field.word] == driver::kSentinelWord;
}

}  // namespace

std::string floatText(float value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (ec != std::errc()) return strprintf("%g", static_cast<double>(value));
    return std::string(buffer, end);
}

std::int64_t integerFieldValue(const driver::FieldSpec& field, const std::uint16_t* words) {
    return driver::fieldInteger(field, words);
}

std::string textFieldValue(const driver::FieldSpec& field, const std::uint16_t* words) {
    return driver::fieldTextValue(field, words);
}

std::string fieldValueText(const driver::FieldSpec& field, const std::uint16_t* words) {
    using driver::WordKind;
    if (field.kind == WordKind::Text) return "\"" + textFieldValue(field, words) + "\"";
    if (field.kind == WordKind::F32) return withUnit(floatText(driver::floatFromWords(words + field.word)), field.unit);
    if (holdsSentinel(field, words)) return driver::fieldText(field, words);
    const std::int64_t raw = integerFieldValue(field, words);
    const std::string rawText = strprintf("%lld", static_cast<long long>(raw));
    if (field.decimals == 0) return withUnit(rawText, field.unit);
    const std::string scaled = strprintf("%.*f", static_cast<int>(field.decimals), driver::fieldValue(field, words));
    return rawText + " (" + withUnit(scaled, field.unit) + ")";
}

nlohmann::ordered_json fieldValueJson(const driver::FieldSpec& field, const std::uint16_t* words) {
    using driver::WordKind;
    if (field.kind == WordKind::Text) return textFieldValue(field, words);
    if (field.kind == WordKind::F32) {
        // Through the shortest text, so 0.1f appears as 0.1 and not as its double expansion.
        return std::strtod(floatText(driver::floatFromWords(words + field.word)).c_str(), nullptr);
    }
    if (holdsSentinel(field, words)) return -1;
    return integerFieldValue(field, words);
}

std::vector<std::string> groupTextLines(const driver::RegisterGroup& group, const std::uint16_t* words) {
    std::size_t nameWidth = 0;
    for (const driver::FieldSpec& field : group.fields) nameWidth = std::max(nameWidth, field.name.size());
    std::vector<std::string> lines;
    for (const driver::FieldSpec& field : group.fields) {
        const std::string index = strprintf("w%u", static_cast<unsigned>(field.word));
        lines.push_back(strprintf("%-4s %-*s = %s", index.c_str(), static_cast<int>(nameWidth),
                                  std::string(field.name).c_str(), fieldValueText(field, words).c_str()));
    }
    return lines;
}

nlohmann::ordered_json groupValuesJson(const driver::RegisterGroup& group, const std::uint16_t* words) {
    nlohmann::ordered_json values = nlohmann::ordered_json::object();
    for (const driver::FieldSpec& field : group.fields) values[std::string(field.name)] = fieldValueJson(field, words);
    return values;
}

}  // namespace cli
