// The judgement of an SDO reply read back from the tunnel. The input is a request (command,
// index, subindex) and a reply block. Properties: success only for a reply about the same object
// with the command that answers the request; an abort exactly for command 0x80; a failure never
// carries an upload value.
#include "driver/sdo_service.h"
#include "fuzz_check.h"

#include <cstring>

namespace {

std::uint16_t wordAt(const std::uint8_t* bytes) { return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kRequestBytes = 4;
    constexpr std::size_t kReplyBytes = 12;
    if (size < kRequestBytes + kReplyBytes) return 0;
    const std::uint8_t command = data[0];
    const std::uint16_t index = wordAt(data + 1);
    const std::uint8_t subindex = data[3];
    const std::uint8_t* r = data + kRequestBytes;
    SdoBlock reply;
    reply.command = wordAt(r);
    reply.index = wordAt(r + 2);
    reply.subindex = wordAt(r + 4);
    reply.reserved = wordAt(r + 6);
    std::memcpy(&reply.data, r + 8, sizeof reply.data);

    const driver::SdoResult result = driver::sdoResultFromReply(command, index, subindex, reply);
    FUZZ_CHECK(result.aborted == (reply.command == sdo::kAbort));
    FUZZ_CHECK(result.result == Success || result.result == BadResponse);
    if (result.aborted) {
        FUZZ_CHECK(!result.ok() && result.abortCode == reply.data && !driver::failureText(result).empty());
        return 0;
    }
    if (result.ok()) {
        FUZZ_CHECK(reply.index == index && reply.subindex == subindex);
        if (command == sdo::kUploadRequest) {
            FUZZ_CHECK(reply.command <= 0xFF && (reply.command & 0xE0) == 0x40 && (reply.command & 0x02) != 0);
            FUZZ_CHECK(result.value == reply.data && result.size <= 4);
        } else {
            FUZZ_CHECK(reply.command == sdo::kDownloadConfirmed && result.value == 0);
        }
    } else {
        FUZZ_CHECK(result.value == 0 && result.size == 0 && driver::failureText(result) == "应答错误");
    }
    return 0;
}
