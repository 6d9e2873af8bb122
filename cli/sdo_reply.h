#pragma once
// Whether an SDO reply read back from the tunnel answers the request that was written.
#include "driver/sdo.h"

#include <cstdint>
#include <string>

namespace cli {

// Empty if the reply (not an abort) answers the request: same object, and an expedited upload
// response to an upload or the download confirmation to a download. Otherwise what is wrong:
// such a reply carries no value of the object and must not pass for success.
std::string sdoReplyMismatch(std::uint8_t requestCommand, std::uint16_t index, std::uint8_t subindex,
                             const SdoBlock& reply);

}  // namespace cli
