#pragma once
// A scripted peer that plays the driver's SDO tunnel at 0x0200: every write of the six tunnel
// registers is acknowledged, every read answered with the registers given, which may be fewer
// than the six asked for or not answer the request at all.
#include "support/scripted_peer.h"

namespace testsupport {

// The answer to a write of the six tunnel registers.
inline Bytes tunnelWriteAcknowledgement() { return withCrc({0x01, 0x10, 0x02, 0x00, 0x00, 0x06}); }

// Acknowledges writes; answers each read with the data bytes of the registers read back.
inline Responder tunnelPeer(Bytes readBack) {
    return [readBack](const Bytes& request) -> std::vector<Chunk> {
        if (request.at(1) == 0x10) return {{std::chrono::milliseconds(0), tunnelWriteAcknowledgement()}};
        Bytes frame = {0x01, 0x03, static_cast<std::uint8_t>(readBack.size())};
        frame.insert(frame.end(), readBack.begin(), readBack.end());
        return {{std::chrono::milliseconds(0), withCrc(frame)}};
    };
}

}  // namespace testsupport
