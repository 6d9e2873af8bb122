#pragma once
// Parsing of the numbers a user types on the command line. Every parser refuses what it cannot
// take whole (empty text, stray characters, values out of range) with a message that names the
// argument, so a typo never reaches the driver as a different value.
#include "driver/parsed.h"
#include "driver/register_map.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace cli {

// A parsed value, or the message that says what is wrong with the text.
using driver::Parsed;

// Decimal, or hexadecimal with a 0x prefix, each with an optional sign. A leading zero does not
// mean octal ("010" is ten). `what` names the argument in the message.
Parsed<std::int64_t> parseInteger(std::string_view text, std::int64_t min, std::int64_t max, std::string_view what);

// A finite single-precision number ("1.5", "-2e-3"); infinities and NaN are refused because no
// parameter of the driver means them.
Parsed<float> parseFloat(std::string_view text, std::string_view what);

// A value for a field of the register table, as the 16 or 32 bits to store. An integer field
// takes a count of its register (decimal, checked against the field's register: -32768..32767
// for a signed word), or an unsigned hexadecimal text that is the raw bit pattern and may use
// every bit (0x8000 for a signed word); a field with a sentinel takes any negative count as it
// (a negative brake current sends 0x8000). A float field takes a float. The checks and the stored
// bits are the field codec's (driver/field_codec.h); the message names the field.
Parsed<std::uint32_t> parseFieldValue(std::string_view text, const driver::FieldSpec& field);

}  // namespace cli
