#pragma once
// Expedited SDO uploads and downloads through the driver's tunnel, each giving the value or the
// failure as one result: the Modbus exchange failed, the driver aborted the transfer, or the
// reply does not answer the request (another command, another object), which is BadResponse.
#include "driver/failure.h"
#include "driver/sdo.h"
#include "driver/modbus_master.h"

#include <cstdint>
#include <string>

namespace driver {

// The failure (the exchange's result, BadResponse for a reply that does not answer, or the
// driver's abort with its object) and what a transfer that did not fail carries.
struct SdoResult : Failure {
    std::uint32_t value = 0;  // an upload's data as the reply carries it
    unsigned size = 0;        // an upload's data bytes (1..4), 0 when the reply gives none
    SdoBlock reply;           // the reply as read back, when the exchange succeeded
};

// Empty if the reply (not an abort) answers the request: the same object, and an expedited upload
// response to an upload or the download confirmation to a download. Otherwise what is wrong.
std::string sdoReplyMismatch(std::uint8_t requestCommand, std::uint16_t index, std::uint8_t subindex,
                             const SdoBlock& reply);

// The result of a reply read back for a request: an abort, BadResponse for a reply that does
// not answer the request, or success with an upload's value and size.
SdoResult sdoResultFromReply(std::uint8_t command, std::uint16_t index, std::uint8_t subindex, const SdoBlock& reply);

// Reads index:subindex.
SdoResult sdoUpload(CModbusMaster& master, int address, std::uint16_t index, std::uint8_t subindex);
// Writes the low `bytes` (1..4) bytes of value to index:subindex.
SdoResult sdoDownload(CModbusMaster& master, int address, std::uint16_t index, std::uint8_t subindex,
                      std::uint32_t value, unsigned bytes);
// One exchange with any command, judged as above (an unknown request command is never answered).
SdoResult sdoRequest(CModbusMaster& master, int address, std::uint8_t command, std::uint16_t index,
                     std::uint8_t subindex, std::uint32_t data);

}  // namespace driver
