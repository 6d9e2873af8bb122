#pragma once
// The one translation between the words of a register group and what a person reads and types:
// the value of a field (scale, signedness, 32-bit pairs), the text a window shows for it (the
// printf format of the field), and a typed text back into the group's words.
//
// A typed text is read as the windows always read it: leading blanks skipped, the longest
// decimal prefix taken, the rest ignored, and a text without a number counts as 0. Hexadecimal,
// "inf" and "nan" are no number. The locale plays no part.
//
// Scaling is exact: the decimal point of the typed digits is shifted by the field's decimals and
// the remaining digits dropped (truncation toward zero), so "2.01" A is 201 counts and never 200.
// A value that does not fit the field's register is refused with the field's limits instead of
// being wrapped into its low bits.
#include "driver/field_spec.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace driver {

// The number a text starts with, as above (0 when there is none). A number too large for a
// double gives ±infinity.
double numberFromText(std::string_view text);

// The text's number times 10^decimals, truncated toward zero; nullopt when its magnitude exceeds
// 2^63 - 1. Integers only (decimals 0 and an integer kind) stop at the decimal point: "1e3" is 1.
std::optional<std::int64_t> scaledIntegerFromText(std::string_view text, unsigned decimals);
std::optional<std::int64_t> integerFromText(std::string_view text);

// The raw value of an integer field (U16, S16, U32, S32) with its sign applied.
std::int64_t fieldInteger(const FieldSpec& field, const std::uint16_t* words);
// The value in the field's unit: the raw value times the scale, or the float of an F32 field.
double fieldValue(const FieldSpec& field, const std::uint16_t* words);
// A Text field: its bytes as they stand in the words' memory, which a read leaves in wire order
// (the first character in the high byte of the register), cut at the first zero
// byte and after maxBytes (0: every byte of the field), decoded from GBK into UTF-8.
std::string fieldTextValue(const FieldSpec& field, const std::uint16_t* words, unsigned maxBytes = 0);

// The text a window shows for the field: its format applied to the value ("%.2f" of the word
// × 0.01), or, without a format, "%d"/"%u" of an unscaled integer and "%.Nf" of a scaled one.
// The sentinel word of a field that has one shows as "-1".
std::string fieldText(const FieldSpec& field, const std::uint16_t* words);

// The smallest and largest value the field's register holds, in its unit, as the windows show
// them in a refusal ("0" and "655.35" for a u16 of 0.01 A).
struct FieldLimits {
    std::string min;
    std::string max;
};
FieldLimits fieldLimits(const FieldSpec& field);

// Stores a typed text into the field's word(s) of the group image. False (and the words
// untouched) when the value does not fit the field's register. A field with a sentinel stores it
// for any negative number.
bool fieldFromText(const FieldSpec& field, std::string_view text, std::uint16_t* words);
// Stores a value already held as a number (the motion page keeps numbers); same refusals.
bool fieldFromInteger(const FieldSpec& field, std::int64_t raw, std::uint16_t* words);
bool fieldFromFloat(const FieldSpec& field, double value, std::uint16_t* words);

}  // namespace driver
