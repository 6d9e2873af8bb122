/*
 * Reads the numbers typed into CANopen fields through the platform's number scanner: hexadecimal
 * for plain numbers, and for identifiers in the base that baseOfIdentifier picks from the text.
 */
#include "driver/canopen_text.h"

#include "driver/field_codec.h"
#include "platform/number_scan.h"

namespace driver {

bool startsWithHexNumber(std::string_view text) {
    return platform::scanNumber(text, platform::NumberBase::Hexadecimal).found();
}

std::optional<std::int64_t> hexIntegerFromText(std::string_view text) {
    return platform::signedValue(platform::scanNumber(text, platform::NumberBase::Hexadecimal));
}

std::optional<std::int64_t> identifierFromText(std::string_view text) {
    return platform::signedValue(platform::scanNumber(text, platform::baseOfIdentifier(text)));
}

}  // namespace driver
