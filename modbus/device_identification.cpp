// The identification objects as captioned text lines: the request is repeated from object 0 for
// as long as the driver says more objects follow.
#include "modbus/device_identification.h"

#include "platform/text_codec.h"

#include <chrono>
#include <cstring>
#include <string_view>
#include <thread>

namespace {

constexpr std::uint8_t kMoreFollows = 0xFF;
constexpr unsigned kPayloadHeader = 3;  // more follows, next object id, object count

std::string_view objectCaption(std::uint8_t objectId) {
    static constexpr std::string_view kCaptions[] = {
        "公司名称", "产品代码", "主要修订版本", "供应商网址", "产品名称", "模式名称", "用户应用名称",
    };
    return objectId < std::size(kCaptions) ? kCaptions[objectId] : "扩展描述";
}

// Appends one line per object of the payload; an object whose length runs past the end is
// taken up to the end, and a value ends early at a zero byte.
void appendObjectLines(const std::uint8_t* payload, unsigned length, std::string& text) {
    for (unsigned offset = kPayloadHeader; offset < length;) {
        if (!text.empty()) text += "\r\n";
        const std::uint8_t objectId = payload[offset];
        const unsigned valueLength = offset + 1 < length ? payload[offset + 1] : 0;
        const unsigned valueStart = std::min(offset + 2, length);
        const unsigned available = std::min(valueLength, length - valueStart);
        const auto* value = reinterpret_cast<const char*>(payload + valueStart);
        const std::size_t shown = ::strnlen(value, available);
        text += objectCaption(objectId);
        text += ':';
        text += platform::gbkToUtf8(std::string_view(value, shown));
        offset += valueLength + 2;
    }
}

}  // namespace

ModbusResult readIdentificationText(CModbusRtu& rtu, int address, std::string& text) {
    const auto request = [&rtu, address](std::uint8_t objectId, std::uint8_t* payload, unsigned* capacity) {
        return rtu.readDeviceIdentification(address, 1, objectId, payload, capacity);
    };
    return walkIdentificationObjects(request, std::chrono::milliseconds(10), text);
}

ModbusResult walkIdentificationObjects(const IdentificationRequest& requestObjects, std::chrono::milliseconds pause,
                                       std::string& text) {
    std::string gathered;
    std::uint8_t objectId = 0;
    for (unsigned request = 0; request < kMaxIdentificationRequests; ++request) {
        std::uint8_t payload[255];
        unsigned capacity = sizeof payload;
        const ModbusResult result = requestObjects(objectId, payload, &capacity);
        if (result != Success) return result;
        // An answer shorter than 7 bytes has no payload: not even whether more objects follow.
        if (capacity == 0) return BadResponse;
        if (capacity > kPayloadHeader) appendObjectLines(payload, capacity, gathered);
        if (payload[0] != kMoreFollows) {
            text = std::move(gathered);
            return Success;
        }
        // A continuation that does not move forward would repeat for ever.
        if (capacity < 2 || payload[1] <= objectId) return BadResponse;
        if (pause.count() > 0) std::this_thread::sleep_for(pause);
        objectId = payload[1];
    }
    return BadResponse;
}
