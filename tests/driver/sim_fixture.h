#pragma once
// A Modbus master talking to the simulated driver in process over a pseudo-terminal.
#include "driver/modbus_master.h"
#include "platform/port_names.h"
#include "sim/simulated_driver.h"

#include <gtest/gtest.h>

namespace testsupport {

class MasterOnSimulator : public ::testing::Test {
protected:
    static constexpr unsigned kPort = 11;
    static constexpr int kAddress = 1;

    void SetUp() override {
        ASSERT_TRUE(driver.startOnPseudoTerminal());
        platform::mapPort(kPort, driver.slavePath());
        ASSERT_TRUE(master.openPort(kPort, 9600, 2));
    }
    void TearDown() override {
        master.closePort();
        platform::clearPortMappings();
    }

    sim::SimulatedDriver driver;
    CModbusMaster master;
};

}  // namespace testsupport
