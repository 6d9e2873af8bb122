/*
 * Builds the object dictionary window's texts from typed fields and SDO reply records. The data
 * and index helpers treat text that does not parse as 0 and show only the bits of the chosen
 * command's width. sdoFrameText lays out the eight frame bytes in wire order, and sdoReplyReading
 * picks a reading by the reply's command byte.
 */
#include "driver/sdo_frame_text.h"

#include "driver/failure.h"
#include "driver/raw_value_text.h"
#include "platform/number_scan.h"
#include "platform/str_format.h"

using platform::strprintf;

namespace driver {
namespace {

// "%02X", "%04X", "%06X" or "%08X": two digits per data byte.
std::string hexDigitsOf(std::uint32_t value, unsigned bits) {
    // The * in the format takes the width from the argument, 4 digits for 16 bits, so the value
    // 0x12345 at 16 bits prints as 2345.
    return strprintf("%0*X", static_cast<int>(bits / 4), lowBits(value, bits));
}

// An upload reply of 1 to 4 bytes: the value's bytes in hexadecimal and, in brackets, in decimal.
std::string uploadReading(const SdoBlock& reply, unsigned bytes, std::int32_t decimal) {
    // The table is indexed by bytes - 1, so bytes must lie in 1..4, and every caller in this file
    // passes one of those literals.
    static constexpr const char* kByteCounts[] = {"单", "双", "三", "四"};
    // The width 2 * bytes pads the hexadecimal part, so a 2-byte reply with data 0x0000FFFE prints
    // FFFE followed by the decimal value the caller computed.
    return strprintf("索引号:0x%04X 子索引:%d \r\n上传%s字节数据：0x%0*X(%d)", static_cast<unsigned>(reply.index),
                     static_cast<int>(reply.subindex), kByteCounts[bytes - 1], static_cast<int>(2 * bytes),
                     lowBits(reply.data, 8 * bytes), decimal);
}

}  // namespace

SdoCommandChoice sdoCommandChoiceAt(int index) {
    // An index such as -1 or 5 falls back to entry 0, the upload.
    if (index < 0 || static_cast<std::size_t>(index) >= kSdoCommandChoices.size()) return kSdoCommandChoices[0];
    return kSdoCommandChoices[static_cast<std::size_t>(index)];
}

// The upload carries no data, so its fields use all 32 bits, while the downloads use 8, 16, 24 or
// 32.
unsigned sdoDataBits(const SdoCommandChoice& choice) { return choice.dataBytes == 0 ? 32 : 8 * choice.dataBytes; }

std::string sdoDataHexFromDecimal(std::string_view decimalText, const SdoCommandChoice& choice) {
    return hexDigitsOf(decimalFromText(decimalText).value_or(0), sdoDataBits(choice));
}

std::string sdoDataDecimalFromHex(std::string_view hexText, const SdoCommandChoice& choice) {
    // For a 1-byte download, both FF and 1FF read as -1, because only the low 8 bits are
    // sign-extended.
    return strprintf("%d", signExtend(hexFromText(hexText).value_or(0), sdoDataBits(choice)));
}

std::string sdoIndexText(std::string_view text) { return strprintf("%04X", lowBits(hexFromText(text).value_or(0), 16)); }

std::string sdoSubindexText(std::string_view text) {
    // The base is chosen from the text itself, and only the low 8 bits are kept, so a decimal 300
    // shows as 44.
    const std::uint32_t value = platform::wrappedValue(platform::scanNumber(text, platform::baseOfIdentifier(text)));
    return strprintf("%u", lowBits(value, 8));
}

std::string sdoFrameText(std::uint8_t command, std::uint16_t index, std::uint8_t subindex, std::uint32_t data) {
    // Index and data go out low byte first: command 0x40, index 0x6040, subindex 0 and data
    // 0x12345678 give "40 40 60 00 78 56 34 12".
    return strprintf("%02X %02X %02X %02X %02X %02X %02X %02X", static_cast<unsigned>(command), index & 0xFFu,
                     static_cast<unsigned>(index >> 8), static_cast<unsigned>(subindex), data & 0xFFu,
                     (data >> 8) & 0xFFu, (data >> 16) & 0xFFu, data >> 24);
}

std::string sdoFrameText(const SdoBlock& reply) {
    return sdoFrameText(static_cast<std::uint8_t>(reply.command), reply.index, static_cast<std::uint8_t>(reply.subindex),
                        reply.data);
}

std::optional<std::string> sdoReplyReading(const SdoBlock& reply) {
    const std::uint32_t data = reply.data;
    switch (reply.command) {
    // The case labels 0x4F, 0x4B, 0x47 and 0x43 come from the constexpr function uploadReply. One-
    // and two-byte values are sign-extended, so data 0xFF in a 0x4F reply reads as -1.
    case sdo::uploadReply(1): return uploadReading(reply, 1, signExtend(data, 8));
    case sdo::uploadReply(2): return uploadReading(reply, 2, signExtend(data, 16));
    // Unlike the other widths, three bytes read as an unsigned number.
    case sdo::uploadReply(3): return uploadReading(reply, 3, static_cast<std::int32_t>(lowBits(data, 24)));
    // All four bytes are taken as signed, so 0xFFFFFFFF reads as -1.
    case sdo::uploadReply(4): return uploadReading(reply, 4, static_cast<std::int32_t>(data));
    case sdo::kDownloadConfirmed:
        return strprintf("索引:0x%04X 子索引:%d 写入成功", static_cast<unsigned>(reply.index),
                         static_cast<int>(reply.subindex));
    case sdo::kAbort:
        return strprintf("索引号:0x%04X 子索引:%d \r\n传送中断：%s", static_cast<unsigned>(reply.index),
                         static_cast<int>(reply.subindex), failureText(Failure::sdoAbort(data)).c_str());
    // Any other command, including 0x42, which gives no size, yields no reading.
    default: return std::nullopt;
    }
}

}  // namespace driver
