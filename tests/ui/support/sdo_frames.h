#pragma once
// The SDO tunnel as the driver sees it on the line: an SDO request is a function-16 write of the
// six registers 0x0200..0x0205 (command, index, subindex, a spare word, the data high half
// first), and its reply is read back from the same registers with function 03.
#include "driver/sdo.h"
#include "support/main_window_fixture.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace uitest {

// One SDO request as the driver received it in the tunnel.
struct SdoRequest {
    std::uint8_t command;
    std::uint16_t index;
    std::uint8_t subindex;
    std::uint32_t data;
    bool operator==(const SdoRequest&) const = default;
};
QString describe(const SdoRequest& request);

// The request that puts an SDO request into the tunnel of slave 1 (the spare word 0).
Frame tunnelWriteFrame(std::uint8_t command, std::uint16_t index, std::uint8_t subindex, std::uint32_t data);
// The request that reads the reply back from slave 1.
Frame tunnelReadFrame();
// A driver's answer to that read: the reply's six registers.
Frame tunnelReadAnswer(std::uint8_t address, const SdoBlock& reply);

// The SDO request a frame puts into the tunnel, if it is such a write.
std::optional<SdoRequest> sdoRequestOf(const Frame& frame);
std::vector<SdoRequest> sdoRequestsIn(const std::vector<Frame>& frames);

}  // namespace uitest
