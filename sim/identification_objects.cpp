/*
 * Builds the answer to a read-device-identification request from a fixed table of seven objects,
 * built once on first use. Each response carries at most kObjectsPerResponse objects, starting at
 * the requested object id. When more remain, it names the next id so that the master can ask again
 * from there.
 */
#include "sim/identification_objects.h"

#include "platform/text_codec.h"

#include <algorithm>

namespace sim {
namespace {

constexpr std::uint8_t kFunction = 0x2B;
constexpr std::uint8_t kMeiReadDeviceId = 0x0E;

}  // namespace

const std::vector<IdentificationObject>& identificationObjects() {
    static const std::vector<IdentificationObject> objects = {
        {0, platform::utf8ToGbk("QOVA驱动技术")},
        {1, platform::utf8ToGbk("QOVA-TK3")},
        {2, platform::utf8ToGbk("V1.03")},
        {3, platform::utf8ToGbk("www.qova-drive.example")},
        {4, platform::utf8ToGbk("直流有刷电机驱动器")},
        {5, platform::utf8ToGbk("TK3-24V15A")},
        {6, platform::utf8ToGbk("Modbus RTU / CANopen")},
    };
    return objects;
}

Bytes answerDeviceIdentification(const std::uint8_t* pdu, std::size_t length) {
    // Any MEI type other than read device identification is answered as an illegal function.
    if (length < 2 || pdu[1] != kMeiReadDeviceId) return exceptionPdu(kFunction, exception_code::kIllegalFunction);
    // The PDU must be exactly the function code, MEI type, read code and object id.
    if (length != 4) return exceptionPdu(kFunction, exception_code::kIllegalDataValue);
    const std::uint8_t code = pdu[2];
    // Codes 1 to 3 stream the objects (this driver streams all seven for each of them); it
    // offers no individual access (code 4).
    if (code < 1 || code > 3) return exceptionPdu(kFunction, exception_code::kIllegalDataValue);

    const auto& objects = identificationObjects();
    // An object id the driver does not have restarts the stream at object 0.
    const std::size_t first = pdu[3] < objects.size() ? pdu[3] : 0;
    // For example, a request from object 3 gives end = min(7, 6) = 6, so objects 3 to 5 are sent,
    // more-follows is set and the next id is 6. A request from object 6 sends only that object and
    // clears more-follows.
    const std::size_t end = std::min(objects.size(), first + kObjectsPerResponse);
    const bool more = end < objects.size();

    Bytes response = {kFunction,
                      kMeiReadDeviceId,
                      code,
                      kConformityLevel,
                      static_cast<std::uint8_t>(more ? 0xFF : 0x00),
                      static_cast<std::uint8_t>(more ? objects[end].id : 0),
                      static_cast<std::uint8_t>(end - first)};
    for (std::size_t i = first; i < end; ++i) {
        const std::string& value = objects[i].value;
        // Each object is its id, one length byte, then the stored GBK bytes.
        response.push_back(objects[i].id);
        response.push_back(static_cast<std::uint8_t>(value.size()));
        response.insert(response.end(), value.begin(), value.end());
    }
    return response;
}

}  // namespace sim
