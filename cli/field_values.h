#pragma once
// The values of a register group image as the tool prints them: one line per field of the
// register table, or one JSON object of raw values keyed by field name. The value texts are
// driver/field_value_text.h's, shared with the configuration file and the windows.
#include "driver/field_value_text.h"
#include "driver/register_map.h"

#include <cstdint>
#include <string>
#include <vector>

namespace cli {

using driver::fieldValueJson;
using driver::fieldValueText;
using driver::floatText;
using driver::groupValuesJson;
using driver::integerFieldValue;
using driver::textFieldValue;

// One line per field: "w4  max-feedback-frequency = -100 Hz".
std::vector<std::string> groupTextLines(const driver::RegisterGroup& group, const std::uint16_t* words);

}  // namespace cli
