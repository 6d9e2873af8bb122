#pragma once
// Numbers typed into the CANopen fields and the communication page, read as those fields have
// always been read.
#include <cstdint>
#include <optional>
#include <string_view>

namespace driver {

// The hexadecimal number a text starts with, as the "%X" conversion reads it: leading blanks, an
// optional sign, an optional "0x" or "0X", then the hexadecimal digits; the rest is ignored and a
// text without digits counts as 0. nullopt when the magnitude exceeds 2^63 - 1.
std::optional<std::int64_t> hexIntegerFromText(std::string_view text);

// Whether the text holds a hexadecimal number as the "%X" conversion reads it (at least one
// digit after the blanks, the sign and the "0x").
bool startsWithHexNumber(std::string_view text);

// A slave address or node ID: hexadecimal when the text holds an "x" of either case ("0x0A",
// "0X0A"), otherwise the leading decimal integer ("10").
std::optional<std::int64_t> identifierFromText(std::string_view text);

}  // namespace driver
