/*
 * Decides whether an SDO reply answers the request just written: an empty string means it does,
 * otherwise the message names the mismatch.
 */
#include "cli/sdo_reply.h"

#include "platform/str_format.h"

using platform::strprintf;

namespace cli {
namespace {

// Server command specifier 2 with the expedited bit: 0x42 (size not given), 0x43/0x47/0x4B/0x4F.
bool isExpeditedUploadReply(std::uint16_t command) { return command <= 0xFF && (command & 0xE2) == 0x42; }

}  // namespace

std::string sdoReplyMismatch(std::uint8_t requestCommand, std::uint16_t index, std::uint8_t subindex,
                             const SdoBlock& reply) {
    // The object is compared before the command, so a reply for another object is reported by its
    // index and subindex, whatever its command.
    if (reply.index != index || reply.subindex != subindex)
        return strprintf("the reply is for object 0x%04X sub %u", static_cast<unsigned>(reply.index),
                         static_cast<unsigned>(reply.subindex));
    const bool upload = requestCommand == sdo::kUploadRequest;
    // Every request command other than the upload request is treated as a download.
    const bool answers = upload ? isExpeditedUploadReply(reply.command) : reply.command == sdo::kDownloadConfirmed;
    if (!answers) return strprintf("unexpected reply command 0x%02X", static_cast<unsigned>(reply.command));
    return {};
}

}  // namespace cli
