#pragma once
// The simulated QOVA-TK3 without any I/O: the register image with its map, the motor dynamics,
// the SDO tunnel over the object dictionary and device identification, turning one request frame
// into its answer. The serving thread and the tests drive it alike.
#include "sim/fault_plan.h"
#include "sim/frame_reader.h"
#include "sim/motor_dynamics.h"
#include "sim/object_dictionary.h"
#include "sim/register_image.h"
#include "sim/simulated_driver.h"

#include <bitset>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace sim {

class DriverModel {
public:
    static constexpr std::uint8_t kBroadcastAddress = 0;

    explicit DriverModel(const SimOptions& options = {});

    // The answer frame (address, PDU, CRC) to one frame as delimited on the line, or nothing when
    // a real slave stays silent: a frame shorter than 4 bytes, a wrong CRC, another slave's
    // address, or a broadcast (whose writes are still carried out).
    std::optional<Bytes> handleFrame(const std::uint8_t* frame, std::size_t length);
    std::optional<Bytes> handleFrame(const Bytes& frame) { return handleFrame(frame.data(), frame.size()); }
    // The answer PDU to a request PDU (function code first): the response or an exception.
    Bytes handlePdu(const std::uint8_t* pdu, std::size_t length);

    // Lets the motor run on for the time that has passed.
    void advance(std::chrono::microseconds elapsed);

    std::uint16_t holdingRegister(std::uint16_t address) const { return m_image.word(address); }
    // Sets a register as a test wants it, without the checks of a Modbus write and without its
    // effects. A status word that the motor model writes keeps this value from then on.
    void setHoldingRegister(std::uint16_t address, std::uint16_t value);

    // Faults a test sets: register ranges that answer an exception or stay silent, objects that
    // abort or stay silent (sim/fault_plan.h).
    FaultPlan& faults() { return m_faults; }

    const RegisterImage& registers() const { return m_image; }
    const ObjectDictionary& objectDictionary() const { return m_dictionary; }
    const MotorDynamics& motor() const { return m_motor; }
    MotorInputs motorInputs() const;

private:
    Bytes readHoldingRegisters(const std::uint8_t* pdu, std::size_t length);
    Bytes writeSingleRegister(const std::uint8_t* pdu, std::size_t length);
    Bytes writeMultipleRegisters(const std::uint8_t* pdu, std::size_t length);
    void carryOutWrite(std::uint16_t start, unsigned count);
    std::optional<FaultAnswer> faultFor(const std::uint8_t* pdu, std::size_t length) const;
    void executeSdoRequest();
    void publishMotorOutputs();
    void setStatusWord(const driver::FieldSpec& field, std::uint16_t value);

    SimOptions m_options;
    RegisterImage m_image;
    ObjectDictionary m_dictionary;
    MotorDynamics m_motor;
    FaultPlan m_faults;
    std::bitset<32> m_pinnedStatusWords;  // indexed by the word of the status block
};

}  // namespace sim
