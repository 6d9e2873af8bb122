#pragma once
// Talking to the pure driver model in frames, as the line would.
#include "driver/sdo.h"
#include "line_client.h"
#include "sim/driver_model.h"

#include <optional>

namespace simtest {

// The answer PDU to a request PDU sent to the model's address (1), after checking that the
// answer carries that address and a good CRC; nothing when the model stays silent.
std::optional<Bytes> answerPdu(sim::DriverModel& model, const Bytes& pdu, std::uint8_t address = 1);

Bytes readRequest(std::uint16_t start, std::uint16_t count);
Bytes writeRequest(std::uint16_t start, const std::vector<std::uint16_t>& words);

// One SDO exchange through the tunnel registers: the six-word write, then the read-back.
SdoBlock sdoExchange(sim::DriverModel& model, std::uint8_t command, std::uint16_t index, std::uint8_t subindex,
                     std::uint32_t data = 0, std::uint16_t word3 = 0);

}  // namespace simtest
