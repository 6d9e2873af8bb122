#pragma once
// Numbers as the raw tools read and show them: the register tool and the object dictionary
// window take any text the person typed and show 16-bit, 32-bit and float values in hexadecimal
// and decimal.
//
// A text is read the way the C conversions read it: blanks skipped, an optional sign, the longest
// number at the start, the rest ignored; a text without a number gives nothing (the caller's 0).
// A number too long for 32 bits keeps its low 32 bits, as the driver's 32-bit registers would,
// instead of overflowing: "12345" read as a 16-bit hexadecimal address is 0x2345, 70000 typed for
// a 16-bit register is 0x1170. A minus sign gives the two's complement of the digits.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace driver {

// Hexadecimal digits, with or without "0x"/"0X" before them ("%X").
std::optional<std::uint32_t> hexFromText(std::string_view text);
// Decimal digits ("%d", "%ld"); the 32 bits of the number, to be read as signed or unsigned.
std::optional<std::uint32_t> decimalFromText(std::string_view text);
// A floating-point number ("%f"): decimal or hexadecimal digits with an exponent, "inf", "nan".
// Beyond the float range it is ±infinity, below it ±0 or a subnormal. The locale plays no part.
std::optional<float> floatFromText(std::string_view text);

// The IEEE-754 single-precision bits of a float, and back.
std::uint32_t floatBits(float value);
float floatFromBits(std::uint32_t bits);
// The low `bits` bits of value (1..32), unsigned and read as a two's-complement number.
std::uint32_t lowBits(std::uint32_t value, unsigned bits);
std::int32_t signExtend(std::uint32_t value, unsigned bits);

// The register tool's data types, in the order of its lists: a signed 16-bit register, a signed
// 32-bit value in two registers, or a float carried as its 32 raw bits in two registers. Both
// 32-bit types put the high half in the register at the start address.
enum class RegisterDataType { Short = 0, Long = 1, Float = 2 };

// The type at a list index; an index outside the list is the 16-bit type.
RegisterDataType registerDataTypeAt(int index);
std::uint16_t registerCount(RegisterDataType type);

// A typed register address as the window shows it: "%04X" of its low 16 bits, "0000" without one.
std::string registerAddressText(std::string_view text);
// The value field's hexadecimal text read as the type, in decimal: "%d" of the low 16 bits as
// signed, "%d" of the 32 bits as signed, or "%f" of the float they hold.
std::string registerDecimalFromHex(std::string_view hexText, RegisterDataType type);
// The decimal field read as the type and written in hexadecimal: "%04X" of the low 16 bits of an
// integer, "%08X" of a 32-bit integer, "%08X" of a float's bits.
std::string registerHexFromDecimal(std::string_view decimalText, RegisterDataType type);
// A value read from the driver (the register, or the two joined high half first), as the read
// row shows it: "%04X" and "%d" as signed 16-bit; "%08X" and "%d" as signed 32-bit; "%08X" and
// "%f" of the float.
std::string registerHexText(std::uint32_t value, RegisterDataType type);
std::string registerDecimalText(std::uint32_t value, RegisterDataType type);

}  // namespace driver
