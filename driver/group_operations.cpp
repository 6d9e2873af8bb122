// The register-group operations of CModbusMaster. Every group's start, size and 32-bit pairs
// come from the table in register_map.cpp.
#include "driver/register_map.h"
#include "modbus/modbus_master.h"

#include <array>

using driver::RegisterGroup;

namespace {

constexpr unsigned kLargestGroup = 30;

void swapPairs(std::uint16_t* words, const RegisterGroup& group) {
    const std::uint32_t pairs = group.pairMask();
    for (unsigned word = 0; word + 1 < group.count; ++word)
        if (pairs & (1u << word)) CModbusMaster::swapWords(words + word, 4);
}

// Reads `count` registers into words[0..count) exactly as on the wire.
ModbusResult readRaw(CModbusMaster& master, int address, std::uint16_t start, std::uint16_t count,
                     std::uint16_t* words) {
    unsigned capacity = 2u * count;
    return master.readHoldingRegisters(address, start, count, reinterpret_cast<std::uint8_t*>(words), &capacity);
}

ModbusResult readGroup(CModbusMaster& master, int address, const RegisterGroup& group, std::uint16_t* words) {
    const ModbusResult result = readRaw(master, address, group.start, group.count, words);
    if (result != Success) return result;
    CModbusMaster::swapBytes(words, 2u * group.count);
    swapPairs(words, group);
    return Success;
}

ModbusResult writeGroup(CModbusMaster& master, int address, const RegisterGroup& group, const std::uint16_t* words) {
    std::array<std::uint16_t, kLargestGroup> copy{};
    std::copy(words, words + group.count, copy.begin());
    swapPairs(copy.data(), group);
    return master.writeMultipleRegisters(address, group.start, copy.data(), group.count);
}

}  // namespace

ModbusResult CModbusMaster::readDeviceInfo(int address, std::uint16_t* words) {
    const ModbusResult result = readGroup(*this, address, driver::kDeviceInfo, words);
    // The model text (words 2..9) stays in wire order: first character in the high byte.
    if (result == Success) swapBytes(words + 2, 16);
    return result;
}

ModbusResult CModbusMaster::readRealtimeStatus(int a, std::uint16_t* w) { return readGroup(*this, a, driver::kRealtimeStatus, w); }
ModbusResult CModbusMaster::readGpioA(int a, std::uint16_t* w) { return readGroup(*this, a, driver::kGpioA, w); }
ModbusResult CModbusMaster::writeGpioA(int a, const std::uint16_t* w) { return writeGroup(*this, a, driver::kGpioA, w); }
ModbusResult CModbusMaster::readGpioB(int a, std::uint16_t* w) { return readGroup(*this, a, driver::kGpioB, w); }
ModbusResult CModbusMaster::writeGpioB(int a, const std::uint16_t* w) { return writeGroup(*this, a, driver::kGpioB, w); }
ModbusResult CModbusMaster::readMotionParams(int a, std::uint16_t* w) { return readGroup(*this, a, driver::kMotionParams, w); }
ModbusResult CModbusMaster::writeMotionParams(int a, const std::uint16_t* w) { return writeGroup(*this, a, driver::kMotionParams, w); }
ModbusResult CModbusMaster::readSignalParams(int a, std::uint16_t* w) { return readGroup(*this, a, driver::kSignalParams, w); }
ModbusResult CModbusMaster::writeSignalParams(int a, const std::uint16_t* w) { return writeGroup(*this, a, driver::kSignalParams, w); }
ModbusResult CModbusMaster::readSystemParamsB(int a, std::uint16_t* w) { return readGroup(*this, a, driver::kSystemParamsB, w); }
ModbusResult CModbusMaster::writeSystemParamsB(int a, const std::uint16_t* w) { return writeGroup(*this, a, driver::kSystemParamsB, w); }
ModbusResult CModbusMaster::readCommParamsA(int a, std::uint16_t* w) { return readGroup(*this, a, driver::kCommParamsA, w); }
ModbusResult CModbusMaster::writeCommParamsA(int a, const std::uint16_t* w) { return writeGroup(*this, a, driver::kCommParamsA, w); }
ModbusResult CModbusMaster::readPidParamsA(int a, std::uint16_t* w) { return readGroup(*this, a, driver::kPidParamsA, w); }
ModbusResult CModbusMaster::writePidParamsA(int a, const std::uint16_t* w) { return writeGroup(*this, a, driver::kPidParamsA, w); }
ModbusResult CModbusMaster::readPidParamsB(int a, std::uint16_t* w) { return readGroup(*this, a, driver::kPidParamsB, w); }
ModbusResult CModbusMaster::writePidParamsB(int a, const std::uint16_t* w) { return writeGroup(*this, a, driver::kPidParamsB, w); }
ModbusResult CModbusMaster::readPresetSpeed(int a, std::uint16_t* w) { return readGroup(*this, a, driver::kPresetSpeed, w); }
ModbusResult CModbusMaster::writePresetSpeed(int a, const std::uint16_t* w) { return writeGroup(*this, a, driver::kPresetSpeed, w); }
ModbusResult CModbusMaster::readSafetyParams(int a, std::uint16_t* w) { return readGroup(*this, a, driver::kSafetyParams, w); }
ModbusResult CModbusMaster::writeSafetyParams(int a, const std::uint16_t* w) { return writeGroup(*this, a, driver::kSafetyParams, w); }
ModbusResult CModbusMaster::readCommParamsB(int a, std::uint16_t* w) { return readGroup(*this, a, driver::kCommParamsB, w); }
ModbusResult CModbusMaster::writeCommParamsB(int a, const std::uint16_t* w) { return writeGroup(*this, a, driver::kCommParamsB, w); }

// System block A: registers 0x0080..0x0089 into words 0..9, then 0x008F into word 15 only if the
// first read succeeded. Words 10..14 are not transferred and keep what the caller put there.
ModbusResult CModbusMaster::readSystemParamsA(int address, std::uint16_t* words) {
    const std::uint16_t start = driver::kSystemParamsA.start;
    ModbusResult result = readRaw(*this, address, start, driver::kSystemAFirstWords, words);
    if (result == Success)
        result = readRaw(*this, address, start + driver::kSystemALastWord, 1, words + driver::kSystemALastWord);
    if (result == Success) swapBytes(words, 2u * driver::kSystemParamsA.count);
    return result;
}

ModbusResult CModbusMaster::writeSystemParamsA(int address, const std::uint16_t* words) {
    const std::uint16_t start = driver::kSystemParamsA.start;
    const ModbusResult result = writeMultipleRegisters(address, start, words, driver::kSystemAFirstWords);
    if (result != Success) return result;
    return writeMultipleRegisters(address, start + driver::kSystemALastWord, words + driver::kSystemALastWord, 1);
}

ModbusResult CModbusMaster::writeSpeedCommand(int address, int value) {
    return writeSingleRegister(address, driver::kSpeedCommandRegister, static_cast<std::uint16_t>(value));
}

ModbusResult CModbusMaster::writeLockPwm(int address, int value) {
    return writeSingleRegister(address, driver::kLockPwmRegister, static_cast<std::uint16_t>(value));
}

ModbusResult CModbusMaster::writeRelease(int address) {
    return writeSingleRegister(address, driver::kReleaseRegister, driver::kReleaseValue);
}
