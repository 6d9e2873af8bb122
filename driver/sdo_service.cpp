/*
 * Judges the reply read back from one SDO tunnel exchange against its request. sdoRequest runs a
 * single CModbusMaster::sdoTransfer and passes a failed exchange on unchanged. Otherwise
 * sdoResultFromReply checks for an abort first, then for a mismatch of object or command, and only
 * after both fills in an upload's value and size. sdoUpload and sdoDownload fix the command and,
 * for a download, the data width.
 */
#include "driver/sdo_service.h"

#include "platform/str_format.h"

using platform::strprintf;

namespace driver {
namespace {

// Server command specifier 2 with the expedited bit: 0x42 (size not given), 0x43/0x47/0x4B/0x4F.
bool isExpeditedUploadReply(std::uint16_t command) { return command <= 0xFF && (command & 0xE2) == 0x42; }

}  // namespace

std::string sdoReplyMismatch(std::uint8_t requestCommand, std::uint16_t index, std::uint8_t subindex,
                             const SdoBlock& reply) {
    // The object is checked first, so a reply for another object is reported that way even if its
    // command is also wrong.
    if (reply.index != index || reply.subindex != subindex)
        return strprintf("the reply is for object 0x%04X sub %u", static_cast<unsigned>(reply.index),
                         static_cast<unsigned>(reply.subindex));
    const bool upload = requestCommand == sdo::kUploadRequest;
    // The mask 0xE2 keeps the specifier bits and the expedited bit: 0x4B & 0xE2 gives 0x42, which
    // is accepted, while 0x60 gives 0x60 and any value above 0xFF fails the range test. Any other
    // request must be answered with exactly 0x60.
    const bool answers = upload ? isExpeditedUploadReply(reply.command) : reply.command == sdo::kDownloadConfirmed;
    if (!answers) return strprintf("unexpected reply command 0x%02X", static_cast<unsigned>(reply.command));
    return {};
}

SdoResult sdoResultFromReply(std::uint8_t command, std::uint16_t index, std::uint8_t subindex, const SdoBlock& reply) {
    SdoResult outcome;
    outcome.reply = reply;
    // An abort is taken before the mismatch test, so it is reported with the object named in the
    // reply, whatever the request was.
    if (reply.command == sdo::kAbort) {
        // Only the Failure base is overwritten, so the reply stored just above is kept.
        static_cast<Failure&>(outcome) = Failure::sdoAbort(reply.data, reply.index, reply.subindex);
        return outcome;
    }
    if (!sdoReplyMismatch(command, index, subindex, reply).empty()) {
        outcome.result = BadResponse;
        return outcome;
    }
    if (command == sdo::kUploadRequest) {
        // A 0x42 reply gives size 0, because expeditedSize finds no size bits set.
        outcome.value = reply.data;
        outcome.size = sdo::expeditedSize(static_cast<std::uint8_t>(reply.command));
    }
    return outcome;
}

SdoResult sdoRequest(CModbusMaster& master, int address, std::uint8_t command, std::uint16_t index,
                     std::uint8_t subindex, std::uint32_t data) {
    SdoBlock reply;
    const ModbusResult result = master.sdoTransfer(address, command, index, subindex, data, reply);
    if (result != Success) {
        SdoResult failed;
        failed.result = result;
        return failed;
    }
    return sdoResultFromReply(command, index, subindex, reply);
}

SdoResult sdoUpload(CModbusMaster& master, int address, std::uint16_t index, std::uint8_t subindex) {
    return sdoRequest(master, address, sdo::kUploadRequest, index, subindex, 0);
}

SdoResult sdoDownload(CModbusMaster& master, int address, std::uint16_t index, std::uint8_t subindex,
                      std::uint32_t value, unsigned bytes) {
    // A width outside 1..4 becomes 4. Four bytes need their own mask because shifting 1u by 32 is
    // undefined. With bytes = 2, a value of 0x12345678 is sent as 0x5678 under command 0x2B.
    if (bytes < 1 || bytes > 4) bytes = 4;
    const std::uint32_t mask = bytes == 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1;
    return sdoRequest(master, address, sdo::downloadCommand(bytes), index, subindex, value & mask);
}

}  // namespace driver
