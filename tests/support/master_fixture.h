#pragma once
// A Modbus master opened on one side of a pseudo-terminal with a scripted peer on the other.
#include "driver/modbus_master.h"
#include "platform/port_names.h"
#include "support/pty_pair.h"
#include "support/scripted_peer.h"

#include <gtest/gtest.h>

namespace testsupport {

class MasterOnPty : public ::testing::Test {
protected:
    static constexpr unsigned kPort = 7;
    static constexpr unsigned kTestTimeoutMs = 200;

    void SetUp() override {
        platform::mapPort(kPort, pty.slavePath());
        ASSERT_TRUE(master.openPort(kPort, 9600, 2));
        master.setTimeout(kTestTimeoutMs);
    }
    void TearDown() override {
        master.closePort();
        peer.stop();
        platform::clearPortMappings();
    }

    // Every request gets these pieces.
    void answerWith(std::vector<Chunk> chunks) {
        peer.setResponder([chunks](const Bytes&) { return chunks; });
    }
    void answerWith(Bytes frame) { answerWith(std::vector<Chunk>{{std::chrono::milliseconds(0), std::move(frame)}}); }

    PtyPair pty;
    ScriptedPeer peer{pty.masterFd()};
    CModbusMaster master;
};

}  // namespace testsupport
