#pragma once
// The values of a register group image as the tool's texts and files show them: a field's value
// with its raw count and its scaled value beside it (32-bit pairs as one value, floats as
// floats), or as a JSON value keyed by field name. The command line prints them, a configuration
// file holds them, and the windows show the differences between two configurations with them.
#include "driver/register_map.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace driver {

// The shortest text that reads back as the same float ("0.1", "1.5", "-2e-05").
std::string floatText(float value);

// The raw value of an integer field (U16, S16, U32, S32) with its sign applied.
std::int64_t integerFieldValue(const FieldSpec& field, const std::uint16_t* words);
// The text of a Text field: its bytes in wire order, cut at the first zero, decoded from GBK.
std::string textFieldValue(const FieldSpec& field, const std::uint16_t* words);

// "150 (1.50 A)", "1000 rpm/s", "1.5", "QOVA-TK3"; "-1" (and -1) for a brake current of 0x8000.
std::string fieldValueText(const FieldSpec& field, const std::uint16_t* words);
nlohmann::ordered_json fieldValueJson(const FieldSpec& field, const std::uint16_t* words);

// {"field-name": raw value, ...} in table order.
nlohmann::ordered_json groupValuesJson(const RegisterGroup& group, const std::uint16_t* words);

}  // namespace driver
