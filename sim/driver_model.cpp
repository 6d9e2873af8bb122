/*
 * Models the driver as a Modbus RTU slave over a register image. handleFrame checks the frame and
 * its address, lets the fault table choose silence or an exception, and otherwise dispatches the
 * PDU to the read, write or identification handlers. Writes land in the image first and are
 * carried out afterwards, so motor commands and the SDO tunnel see the complete new words. The
 * motor simulation takes its inputs from the image. Its outputs are written back into the realtime
 * status block after each read, write and advance, except for words pinned by setHoldingRegister.
 */
#include "sim/driver_model.h"

#include "modbus/crc16.h"
#include "sim/identification_objects.h"
#include "sim/register_defaults.h"

#include <cmath>

namespace sim {
namespace {

constexpr std::uint8_t kReadHolding = 0x03;
constexpr std::uint8_t kWriteSingle = 0x06;
constexpr std::uint8_t kWriteMultiple = 0x10;
constexpr std::uint8_t kEncapsulatedInterface = 0x2B;
constexpr unsigned kMaxReadCount = 125;
constexpr unsigned kMaxWriteCount = 123;

// Rounds to the nearest integer and keeps the low 16 bits through int32. For example, -3.4 becomes
// -3 and is stored as 0xFFFD.
std::uint16_t roundToWord(double value) {
    return static_cast<std::uint16_t>(static_cast<std::int32_t>(std::lround(value)));
}

}  // namespace

DriverModel::DriverModel(const SimOptions& options)
    : m_options(options), m_dictionary(options.mappingEntries, options.strictCanopen) {
    // The map must exist before defaults are loaded into it. Publishing once means a read before
    // any advance already shows outputs derived from the default inputs.
    buildRegisterMap(m_image, options);
    loadDefaultRegisters(m_image, options);
    publishMotorOutputs();
}

std::optional<Bytes> DriverModel::handleFrame(const std::uint8_t* frame, std::size_t length) {
    // Four bytes is the smallest RTU frame: address, function code and a two-byte CRC.
    if (length < 4 || !modbusCheckFrame(frame[0], frame, length)) return std::nullopt;
    const std::uint8_t address = frame[0];
    if (address != m_options.address && address != kBroadcastAddress) return std::nullopt;

    const std::uint8_t* pdu = frame + 1;
    // The PDU excludes the address byte and the two CRC bytes, so an 8-byte read request leaves a
    // 5-byte PDU.
    const std::size_t pduLength = length - 3;
    if (address == kBroadcastAddress) {
        // Broadcasts carry writes only, and nobody answers them.
        if (pdu[0] == kWriteSingle || pdu[0] == kWriteMultiple) handlePdu(pdu, pduLength);
        return std::nullopt;
    }
    Bytes answer{address};
    const std::optional<FaultAnswer> fault = faultFor(pdu, pduLength);
    // A silent fault makes the master time out. Any other fault replaces normal handling with an
    // exception carrying the fault's code, so the request is not carried out.
    if (fault && fault->silent) return std::nullopt;
    const Bytes response = fault ? exceptionPdu(pdu[0], static_cast<std::uint8_t>(fault->code)) : handlePdu(pdu, pduLength);
    answer.insert(answer.end(), response.begin(), response.end());
    // Two bytes are reserved, and the CRC over the preceding bytes is written into them.
    answer.resize(answer.size() + 2);
    appendModbusCrc(answer.data(), answer.size() - 2);
    return answer;
}

// A register fault of the request's range; for an SDO request written to the tunnel, the silence
// of its object (an object's abort is the tunnel's reply, made when the request executes).
std::optional<FaultAnswer> DriverModel::faultFor(const std::uint8_t* pdu, std::size_t length) const {
    // Five bytes cover function, start and count. A shorter PDU skips the fault lookup and is
    // refused by its handler instead.
    if (length < 5) return std::nullopt;
    const std::uint8_t function = pdu[0];
    if (function != kReadHolding && function != kWriteSingle && function != kWriteMultiple) return std::nullopt;
    const std::uint16_t start = wordAt(pdu + 1);
    // A single-register write has no count field; its bytes 3 and 4 are the value, so the count is
    // fixed at 1.
    const std::uint16_t count = function == kWriteSingle ? 1 : wordAt(pdu + 3);
    if (std::optional<FaultAnswer> fault = m_faults.registerFault(start, count)) return fault;
    constexpr std::size_t kSubindexEnd = 6 + 3 * 2;  // function, start, count, byte count, three words
    // Only a block write that starts at the tunnel and includes the command, index and subindex
    // words (12 PDU bytes) names an object. The index is the word at PDU offset 8, and the
    // subindex is the low byte of the word at offset 10.
    if (function == kWriteMultiple && start == driver::kSdoTunnelStart && count >= 3 && length >= kSubindexEnd) {
        const std::optional<FaultAnswer> object =
            m_faults.objectFault(wordAt(pdu + 8), static_cast<std::uint8_t>(wordAt(pdu + 10)));
        // An object fault that answers is not handled here. The write goes through, and
        // executeSdoRequest puts the abort into the tunnel.
        if (object && object->silent) return object;
    }
    return std::nullopt;
}

Bytes DriverModel::handlePdu(const std::uint8_t* pdu, std::size_t length) {
    switch (pdu[0]) {
    case kReadHolding: return readHoldingRegisters(pdu, length);
    case kWriteSingle: return writeSingleRegister(pdu, length);
    case kWriteMultiple: return writeMultipleRegisters(pdu, length);
    case kEncapsulatedInterface: return answerDeviceIdentification(pdu, length);
    // Any other function code answers the illegal-function exception.
    default: return exceptionPdu(pdu[0], exception_code::kIllegalFunction);
    }
}

Bytes DriverModel::readHoldingRegisters(const std::uint8_t* pdu, std::size_t length) {
    if (length != 5) return exceptionPdu(kReadHolding, exception_code::kIllegalDataValue);
    const std::uint16_t start = wordAt(pdu + 1);
    const std::uint16_t count = wordAt(pdu + 3);
    // 125 registers is the most a read answer can carry within a 253-byte PDU: 1 + 1 + 250 bytes.
    if (count == 0 || count > kMaxReadCount) return exceptionPdu(kReadHolding, exception_code::kIllegalDataValue);
    if (!m_image.readable(start, count)) return exceptionPdu(kReadHolding, exception_code::kIllegalDataAddress);

    // Refreshed first, so the answer reflects image changes made since the last advance.
    publishMotorOutputs();
    // With count at most 125, the byte count is at most 250 and fits in one byte.
    Bytes response{kReadHolding, static_cast<std::uint8_t>(2 * count)};
    for (unsigned i = 0; i < count; ++i) appendWord(response, m_image.word(static_cast<std::uint16_t>(start + i)));
    return response;
}

Bytes DriverModel::writeSingleRegister(const std::uint8_t* pdu, std::size_t length) {
    if (length != 5) return exceptionPdu(kWriteSingle, exception_code::kIllegalDataValue);
    const std::uint16_t address = wordAt(pdu + 1);
    if (!m_image.writable(address, 1)) return exceptionPdu(kWriteSingle, exception_code::kIllegalDataAddress);
    // Any value is accepted; its side effects follow in carryOutWrite.
    m_image.setWord(address, wordAt(pdu + 3));
    carryOutWrite(address, 1);
    return Bytes(pdu, pdu + 5);  // the echo
}

Bytes DriverModel::writeMultipleRegisters(const std::uint8_t* pdu, std::size_t length) {
    if (length < 6) return exceptionPdu(kWriteMultiple, exception_code::kIllegalDataValue);
    const std::uint16_t start = wordAt(pdu + 1);
    const std::uint16_t count = wordAt(pdu + 3);
    const std::uint8_t byteCount = pdu[5];
    // byteCount must be exactly twice count, and the PDU must hold exactly that many bytes after
    // its six header bytes. 123 registers, or 252 bytes, is the most a request can carry.
    if (count == 0 || count > kMaxWriteCount || byteCount != 2 * count || length != 6u + byteCount)
        return exceptionPdu(kWriteMultiple, exception_code::kIllegalDataValue);
    if (!m_image.writable(start, count)) return exceptionPdu(kWriteMultiple, exception_code::kIllegalDataAddress);
    for (unsigned i = 0; i < count; ++i)
        m_image.setWord(static_cast<std::uint16_t>(start + i), wordAt(pdu + 6 + 2 * i));
    carryOutWrite(start, count);
    // The normal answer echoes the first five PDU bytes, not the data.
    return Bytes(pdu, pdu + 5);  // function, start, quantity
}

void DriverModel::carryOutWrite(std::uint16_t start, unsigned count) {
    bool sdoRequest = false;
    // Every written address is checked, so a block write covering several command registers
    // triggers each effect in address order.
    for (unsigned i = 0; i < count; ++i) {
        const auto address = static_cast<std::uint16_t>(start + i);
        const std::uint16_t value = m_image.word(address);
        // Any write to the speed command register starts the motor, whatever the value.
        if (address == driver::kSpeedCommandRegister) m_motor.run();
        if (address == driver::kLockPwmRegister) m_motor.lock(value);
        // Only the release value releases the motor; other values just stay in the image.
        if (address == driver::kReleaseRegister && value == driver::kReleaseValue) m_motor.release();
        // Writing the command word of the tunnel starts the request, after all words are in.
        if (address == driver::kSdoTunnelStart) sdoRequest = true;
    }
    if (sdoRequest) executeSdoRequest();
    // Republished after every write, so a new set point, lock or mode shows in the status block at
    // once.
    publishMotorOutputs();
}

void DriverModel::executeSdoRequest() {
    const std::uint16_t base = driver::kSdoTunnelStart;
    SdoBlock request;
    request.command = m_image.word(base);
    request.index = m_image.word(base + 1);
    request.subindex = m_image.word(base + 2);
    request.reserved = m_image.word(base + 3);
    // The data is the register pair at tunnel offsets 4 and 5.
    request.data = m_image.pair(base + 4);
    // Read from the communication parameters on each request, so a changed node identifier applies
    // from the next request on.
    const auto nodeId = static_cast<std::uint8_t>(m_image.field(driver::kCommParamsB, driver::comm_b::kNodeId));

    // An object that aborts refuses the request without carrying it out, as a device does.
    const std::optional<FaultAnswer> fault =
        m_faults.objectFault(request.index, static_cast<std::uint8_t>(request.subindex));
    // Only a fault that answers produces an abort. The abort keeps the request's index and
    // subindex and carries the fault code as its data. A silent fault leaves the request to the
    // dictionary here.
    const SdoBlock reply = fault && !fault->silent
                               ? SdoBlock{sdo::kAbort, request.index, request.subindex, 0, fault->code}
                               : m_dictionary.execute(request, nodeId);
    // The reply overwrites the request in place, so the master reads the result from the same six
    // registers it wrote.
    m_image.setWord(base, reply.command);
    m_image.setWord(base + 1, reply.index);
    m_image.setWord(base + 2, reply.subindex);
    m_image.setWord(base + 3, reply.reserved);
    m_image.setPair(base + 4, reply.data);
}

MotorInputs DriverModel::motorInputs() const {
    MotorInputs in;
    in.mode = m_image.field(driver::kSystemParamsA, driver::system_a::kSpeedControlMode);
    in.setPoint = static_cast<std::int16_t>(m_image.word(driver::kSpeedCommandRegister));
    in.maxSpeedRpm = static_cast<std::int32_t>(m_image.pairField(driver::kSignalParams, driver::signal_params::kMaxSpeed));
    in.accelerationRpmPerS = m_image.pairField(driver::kMotionParams, driver::motion::kAcceleration);
    in.decelerationRpmPerS = m_image.pairField(driver::kMotionParams, driver::motion::kDeceleration);
    in.commutationsPerRevolution = m_image.field(driver::kSignalParams, driver::signal_params::kPulsesPerRevolution);
    // Current fields are in hundredths of an ampere: 250 reads as 2.5 A.
    in.workingCurrentA = m_image.field(driver::kSystemParamsA, driver::system_a::kWorkingCurrent) * 0.01;
    in.maxCurrentA = m_image.field(driver::kDeviceInfo, driver::device_info::kMaxCurrent) * 0.01;
    // Capped at 1000 permille, so a stored 1200 drives the model as 1000.
    in.maxPwmPermille = std::min<double>(m_image.field(driver::kSafetyParams, driver::safety::kMaxOutputPwm), 1000);
    // The loop with the driver's own speed measurement has block A, the one on an external
    // sensor block B.
    const driver::RegisterGroup& pidBlock =
        in.mode == static_cast<std::uint16_t>(SpeedMode::Rpm) ? driver::kPidParamsB : driver::kPidParamsA;
    in.pid.kp = m_image.floatField(pidBlock, driver::pid::kKp);
    in.pid.ki = m_image.floatField(pidBlock, driver::pid::kKi);
    in.pid.kd = m_image.floatField(pidBlock, driver::pid::kKd);
    // The Td pair is passed as the loop period in milliseconds.
    in.pid.periodMs = static_cast<std::int32_t>(m_image.pairField(pidBlock, driver::pid::kTd));
    return in;
}

void DriverModel::advance(std::chrono::microseconds elapsed) {
    // Elapsed time becomes seconds as a double: 20000 microseconds becomes 0.02.
    m_motor.advance(motorInputs(), std::chrono::duration<double>(elapsed).count());
    publishMotorOutputs();
}

void DriverModel::setStatusWord(const driver::FieldSpec& field, std::uint16_t value) {
    const std::uint16_t address = fieldRegister(driver::kRealtimeStatus, field);
    // A pinned word keeps the value set through setHoldingRegister. The bitset is indexed by the
    // offset from the status block's start.
    if (!m_pinnedStatusWords.test(address - driver::kRealtimeStatus.start)) m_image.setWord(address, value);
}

void DriverModel::publishMotorOutputs() {
    namespace status = driver::status;
    const MotorOutputs out = m_motor.outputs(motorInputs());
    setStatusWord(status::kOutputPwm, roundToWord(out.pwmPermille));
    setStatusWord(status::kOutputCurrent, roundToWord(out.currentA * 100));
    setStatusWord(status::kCommutationFrequency, roundToWord(out.commutationsPerS));
    setStatusWord(status::kTemperature, roundToWord(out.temperatureC * 10));
    setStatusWord(status::kSupplyVoltage, roundToWord(out.supplyVoltageV * 10));
    setStatusWord(status::kSupplyCurrent, roundToWord(out.supplyCurrentA * 100));
    // The signed speed is stored as a 32-bit two's-complement pair, high word first: -1 rpm
    // becomes 0xFFFF, 0xFFFF.
    const auto speed = static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(out.speedRpm)));
    setStatusWord(status::kMotorSpeed, static_cast<std::uint16_t>(speed >> 16));
    // The low word of the speed pair is written here directly, honouring its pin in the same way.
    const std::uint16_t speedLow = fieldRegister(driver::kRealtimeStatus, status::kMotorSpeed) + 1;
    if (!m_pinnedStatusWords.test(speedLow - driver::kRealtimeStatus.start))
        m_image.setWord(speedLow, static_cast<std::uint16_t>(speed));
}

void DriverModel::setHoldingRegister(std::uint16_t address, std::uint16_t value) {
    // Unlike a Modbus write, this runs no side effects.
    m_image.setWord(address, value);
    const driver::RegisterGroup& status = driver::kRealtimeStatus;
    // Only words inside the realtime status block are pinned, so later publishes leave them alone.
    // This method sets pins but never clears one.
    if (address >= status.start && address < status.start + status.count)
        m_pinnedStatusWords.set(address - status.start);
}

}  // namespace sim
