#pragma once
// The six-word SDO request/reply record of the tunnel at 0x0200..0x0205.
#include <cstdint>

struct SdoBlock {
    std::uint16_t command = 0;   // command specifier (low byte)
    std::uint16_t index = 0;     // object index
    std::uint16_t subindex = 0;  // subindex (low byte)
    std::uint16_t reserved = 0;  // register 0x0203: sent as 0, handed back as read
    std::uint32_t data = 0;      // value, or the abort code of a 0x80 reply
};

namespace sdo {
// Command specifiers of expedited transfers.
constexpr std::uint8_t kUploadRequest = 0x40;
constexpr std::uint8_t kDownloadConfirmed = 0x60;
constexpr std::uint8_t kAbort = 0x80;
// Download request (0x2F/0x2B/0x27/0x23) and upload reply (0x4F/0x4B/0x47/0x43) for 1..4 bytes.
constexpr std::uint8_t downloadCommand(unsigned bytes) { return static_cast<std::uint8_t>(0x23 | ((4 - bytes) << 2)); }
constexpr std::uint8_t uploadReply(unsigned bytes) { return static_cast<std::uint8_t>(0x43 | ((4 - bytes) << 2)); }
// Data bytes of an expedited command (1..4), or 0 if the command carries no size.
constexpr unsigned expeditedSize(std::uint8_t command) {
    return (command & 0x03) == 0x03 ? 4 - ((command >> 2) & 0x03) : 0;
}
}  // namespace sdo
