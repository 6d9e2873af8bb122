// The identification walk over answers taken from the input: each request is answered with the
// next length-prefixed payload (or a failure when the input runs out). Properties: the walk ends
// within its request limit, asks for strictly later objects each time, and succeeds only when an
// answer said no more objects follow, with a text that starts with a caption.
#include "fuzz_check.h"
#include "modbus/device_identification.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::size_t offset = 0;
    unsigned requests = 0;
    int lastObject = -1;
    bool lastSaidDone = false;
    const auto request = [&](std::uint8_t objectId, std::uint8_t* payload, unsigned* capacity) -> ModbusResult {
        ++requests;
        FUZZ_CHECK(static_cast<int>(objectId) > lastObject);
        lastObject = objectId;
        if (offset >= size) return ResponseTimeout;
        const unsigned length = std::min<unsigned>({data[offset], *capacity, static_cast<unsigned>(size - offset - 1)});
        std::memcpy(payload, data + offset + 1, length);
        offset += 1 + length;
        *capacity = length;
        lastSaidDone = length > 0 && payload[0] != 0xFF;
        return Success;
    };
    std::string text = "unchanged";
    const ModbusResult result = walkIdentificationObjects(request, std::chrono::milliseconds(0), text);
    FUZZ_CHECK(requests <= kMaxIdentificationRequests);
    if (result == Success) {
        FUZZ_CHECK(lastSaidDone);
        // The text starts with a caption; values come as the driver sends them and may hold line
        // breaks of their own, so only the first line is sure to be "caption:value".
        if (!text.empty()) FUZZ_CHECK(text.substr(0, text.find("\r\n")).find(':') != std::string::npos);
    } else {
        FUZZ_CHECK(text == "unchanged");
    }
    return 0;
}
