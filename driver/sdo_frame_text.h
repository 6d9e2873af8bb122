#pragma once
// The object dictionary window's texts: its commands with their data widths, the index, subindex
// and data fields as it normalises them, an expedited SDO frame in hexadecimal and the plain
// reading of a reply. Typed texts are read as in raw_value_text.h.
#include "driver/sdo.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace driver {

// One entry of the window's command list: the SDO command byte and the data bytes it carries
// (0 for the upload, which sends no data).
struct SdoCommandChoice {
    std::uint8_t command;
    unsigned dataBytes;
};

// In list order: upload, then downloads of 1, 2, 3 and 4 bytes.
constexpr std::array<SdoCommandChoice, 5> kSdoCommandChoices = {{
    {sdo::kUploadRequest, 0},
    {sdo::downloadCommand(1), 1},
    {sdo::downloadCommand(2), 2},
    {sdo::downloadCommand(3), 3},
    {sdo::downloadCommand(4), 4},
}};

// The choice at a list index; an index outside the list is the upload.
SdoCommandChoice sdoCommandChoiceAt(int index);

// The data width in bits that the fields show for a choice: 8 to 32, and 32 for the upload.
unsigned sdoDataBits(const SdoCommandChoice& choice);
// The decimal field written into the hexadecimal one: "%02X", "%04X", "%06X" or "%08X" of the
// low bits the command carries.
std::string sdoDataHexFromDecimal(std::string_view decimalText, const SdoCommandChoice& choice);
// The hexadecimal field read as a signed number of the command's width, in decimal. Digits beyond
// the width do not count here (the hexadecimal text itself is left as typed).
std::string sdoDataDecimalFromHex(std::string_view hexText, const SdoCommandChoice& choice);

// An index as the window shows it: "%04X" of its low 16 bits.
std::string sdoIndexText(std::string_view text);
// A subindex as the window shows it: in decimal, the low 8 bits of a decimal number or, when the
// text holds an "x" ("0x10", "0X10"), of a hexadecimal one.
std::string sdoSubindexText(std::string_view text);

// The eight bytes of an expedited SDO frame as "%02X" separated by blanks: command, index low and
// high byte, subindex, data bits 0-7 up to 24-31.
std::string sdoFrameText(std::uint8_t command, std::uint16_t index, std::uint8_t subindex, std::uint32_t data);
// The same of a reply record (its command and subindex cut to their low byte).
std::string sdoFrameText(const SdoBlock& reply);

// What a reply says, with its own index and subindex: the uploaded value in hexadecimal and
// decimal for 0x4F/0x4B/0x47/0x43, the confirmation of a download (0x60), the abort and its
// reason (0x80). Nothing for any other command.
std::optional<std::string> sdoReplyReading(const SdoBlock& reply);

}  // namespace driver
