/*
 * Formats a register group image as aligned text, one line per field, with the value texts of
 * fieldValueText.
 */
#include "cli/field_values.h"

#include "platform/str_format.h"

#include <algorithm>

using platform::strprintf;

namespace cli {

std::vector<std::string> groupTextLines(const driver::RegisterGroup& group, const std::uint16_t* words) {
    std::size_t nameWidth = 0;
    // The longest field name sets the column width: with names "kp" and "max-feedback-frequency",
    // "kp" is padded to 22 characters so every "=" lines up.
    for (const driver::FieldSpec& field : group.fields) nameWidth = std::max(nameWidth, field.name.size());
    std::vector<std::string> lines;
    for (const driver::FieldSpec& field : group.fields) {
        const std::string index = strprintf("w%u", static_cast<unsigned>(field.word));
        // "%-4s" pads the word index, so "w4" and "w12" take the same width.
        lines.push_back(strprintf("%-4s %-*s = %s", index.c_str(), static_cast<int>(nameWidth),
                                  std::string(field.name).c_str(), fieldValueText(field, words).c_str()));
    }
    return lines;
}

}  // namespace cli
