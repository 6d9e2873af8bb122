#pragma once
// Read Device Identification (function 0x2B, MEI type 0x0E) of the simulated driver: seven
// objects, some in Chinese and sent as GBK, streamed a few per response so that a master has to
// follow "more follows" to get them all.
#include "sim/pdu.h"

#include <cstddef>
#include <string>
#include <vector>

namespace sim {

struct IdentificationObject {
    std::uint8_t id;
    std::string value;  // the bytes sent (GBK)
};

// Objects 0 (vendor) to 6 (user application name).
const std::vector<IdentificationObject>& identificationObjects();

constexpr std::size_t kObjectsPerResponse = 3;
constexpr std::uint8_t kConformityLevel = 0x01;  // basic identification, stream access

// The response PDU to a 0x2B request PDU (function code first): the objects from the requested
// one on, or an exception.
Bytes answerDeviceIdentification(const std::uint8_t* pdu, std::size_t length);

}  // namespace sim
