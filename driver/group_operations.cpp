// The register-group operations of CModbusMaster: one read and one write over the group
// descriptors of register_map.cpp, which give each group's start, size, 32-bit pairs, text and
// transactions.
#include "driver/modbus_master.h"
#include "driver/register_map.h"

#include <array>

using driver::RegisterGroup;
using driver::WordRange;

namespace {

// The host value of a register word whose two bytes stand in wire order (high byte first).
std::uint16_t wordFromWireBytes(std::uint16_t wireBytes) {
    // The first byte in memory becomes the high byte. On a little-endian host, wire bytes 0x12
    // 0x34 stored as 0x3412 become 0x1234; on a big-endian host the word is unchanged.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&wireBytes);
    return static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
}
// Swapping the two bytes is its own inverse, so the same function turns a host value back into
// wire order.
std::uint16_t wireBytesFromWord(std::uint16_t word) { return wordFromWireBytes(word); }

// A group that lists no transfers is read or written as a single range covering all its words.
constexpr WordRange wholeGroup(const RegisterGroup& group) { return {0, group.count}; }

template <typename Visit>
ModbusResult forEachTransfer(const RegisterGroup& group, Visit visit) {
    // With transfers listed, the ranges go in table order and the first failing range's result is
    // returned at once, so later ranges are never attempted. On a write, the ranges sent before
    // the failure stay written on the device.
    if (group.transfers.empty()) return visit(wholeGroup(group));
    for (const WordRange& range : group.transfers)
        if (const ModbusResult result = visit(range); result != Success) return result;
    return Success;
}

}  // namespace

ModbusResult CModbusMaster::readGroup(int address, const RegisterGroup& group, std::uint16_t* words,
                                      ShortAnswer shortAnswer) {
    const ModbusResult result = forEachTransfer(group, [&](WordRange range) -> ModbusResult {
        // Capacity is in bytes, two per register. Its value after the call is compared with that
        // count to detect an answer that carried fewer registers than asked.
        unsigned capacity = 2u * range.count;
        const ModbusResult read = readHoldingRegisters(address, group.start + range.first, range.count,
                                                       reinterpret_cast<std::uint8_t*>(words + range.first), &capacity);
        // Only ShortAnswer::Refuse turns a successful but short answer into BadResponse; for
        // example, 16 bytes for a 10-register range (20 bytes) is refused. Otherwise the words the
        // answer did not fill keep whatever the caller's buffer held.
        if (read == Success && shortAnswer == ShortAnswer::Refuse && capacity < 2u * range.count) return BadResponse;
        return read;
    });
    // On failure the conversion below is skipped, so the words already received stay in wire byte
    // order.
    if (result != Success) return result;
    // The byte swap runs once over the whole group, and only after every transfer has succeeded,
    // so no word is swapped twice.
    for (unsigned i = 0; i < group.count; ++i) words[i] = wordFromWireBytes(words[i]);
    for (const driver::FieldSpec& field : group.fields) {
        // Each 32-bit pair is rewritten in place through u32FromRegisterPair and wordsFromU32.
        // Text words are swapped back, which undoes the loop above for them.
        if (driver::isPair(field.kind)) {
            driver::wordsFromU32(driver::u32FromRegisterPair(words + field.word), words + field.word);
        } else if (field.kind == driver::WordKind::Text) {
            // Text stays in wire order: the first character in the high byte of the register.
            for (unsigned i = 0; i < field.textWords; ++i)
                words[field.word + i] = wireBytesFromWord(words[field.word + i]);
        }
    }
    return Success;
}

ModbusResult CModbusMaster::writeGroup(int address, const RegisterGroup& group, const std::uint16_t* words) {
    // The buffer is zero-filled and holds kMaxGroupWords words, so group.count must not exceed
    // that. The caller's image is left unmodified, because the register layout is built here in
    // the copy.
    std::array<std::uint16_t, driver::kMaxGroupWords> registers{};
    driver::registersFromImage(group, words, registers.data());
    return forEachTransfer(group, [&](WordRange range) -> ModbusResult {
        // Each range sends its own slice of the register copy to the device address group.start +
        // range.first, keeping the offset the range has within the group.
        return writeMultipleRegisters(address, group.start + range.first, registers.data() + range.first, range.count);
    });
}

// Each wrapper below binds one fixed group descriptor; the read wrappers pass no ShortAnswer and
// take readGroup's default.
ModbusResult CModbusMaster::readDeviceInfo(int a, std::uint16_t* w) { return readGroup(a, driver::kDeviceInfo, w); }
ModbusResult CModbusMaster::readRealtimeStatus(int a, std::uint16_t* w) { return readGroup(a, driver::kRealtimeStatus, w); }
ModbusResult CModbusMaster::readGpioA(int a, std::uint16_t* w) { return readGroup(a, driver::kGpioA, w); }
ModbusResult CModbusMaster::writeGpioA(int a, const std::uint16_t* w) { return writeGroup(a, driver::kGpioA, w); }
ModbusResult CModbusMaster::readGpioB(int a, std::uint16_t* w) { return readGroup(a, driver::kGpioB, w); }
ModbusResult CModbusMaster::writeGpioB(int a, const std::uint16_t* w) { return writeGroup(a, driver::kGpioB, w); }
ModbusResult CModbusMaster::readMotionParams(int a, std::uint16_t* w) { return readGroup(a, driver::kMotionParams, w); }
ModbusResult CModbusMaster::writeMotionParams(int a, const std::uint16_t* w) { return writeGroup(a, driver::kMotionParams, w); }
ModbusResult CModbusMaster::readSignalParams(int a, std::uint16_t* w) { return readGroup(a, driver::kSignalParams, w); }
ModbusResult CModbusMaster::writeSignalParams(int a, const std::uint16_t* w) { return writeGroup(a, driver::kSignalParams, w); }
ModbusResult CModbusMaster::readSystemParamsB(int a, std::uint16_t* w) { return readGroup(a, driver::kSystemParamsB, w); }
ModbusResult CModbusMaster::writeSystemParamsB(int a, const std::uint16_t* w) { return writeGroup(a, driver::kSystemParamsB, w); }
ModbusResult CModbusMaster::readSystemParamsA(int a, std::uint16_t* w) { return readGroup(a, driver::kSystemParamsA, w); }
ModbusResult CModbusMaster::writeSystemParamsA(int a, const std::uint16_t* w) { return writeGroup(a, driver::kSystemParamsA, w); }
ModbusResult CModbusMaster::readCommParamsA(int a, std::uint16_t* w) { return readGroup(a, driver::kCommParamsA, w); }
ModbusResult CModbusMaster::writeCommParamsA(int a, const std::uint16_t* w) { return writeGroup(a, driver::kCommParamsA, w); }
ModbusResult CModbusMaster::readPidParamsA(int a, std::uint16_t* w) { return readGroup(a, driver::kPidParamsA, w); }
ModbusResult CModbusMaster::writePidParamsA(int a, const std::uint16_t* w) { return writeGroup(a, driver::kPidParamsA, w); }
ModbusResult CModbusMaster::readPidParamsB(int a, std::uint16_t* w) { return readGroup(a, driver::kPidParamsB, w); }
ModbusResult CModbusMaster::writePidParamsB(int a, const std::uint16_t* w) { return writeGroup(a, driver::kPidParamsB, w); }
ModbusResult CModbusMaster::readPresetSpeed(int a, std::uint16_t* w) { return readGroup(a, driver::kPresetSpeed, w); }
ModbusResult CModbusMaster::writePresetSpeed(int a, const std::uint16_t* w) { return writeGroup(a, driver::kPresetSpeed, w); }
ModbusResult CModbusMaster::readSafetyParams(int a, std::uint16_t* w) { return readGroup(a, driver::kSafetyParams, w); }
ModbusResult CModbusMaster::writeSafetyParams(int a, const std::uint16_t* w) { return writeGroup(a, driver::kSafetyParams, w); }
ModbusResult CModbusMaster::readCommParamsB(int a, std::uint16_t* w) { return readGroup(a, driver::kCommParamsB, w); }
ModbusResult CModbusMaster::writeCommParamsB(int a, const std::uint16_t* w) { return writeGroup(a, driver::kCommParamsB, w); }

ModbusResult CModbusMaster::writeSpeedCommand(int address, int value) {
    // The int is converted modulo 2^16, so a negative value goes out in two's complement: -100
    // becomes 0xFF9C.
    return writeSingleRegister(address, driver::kSpeedCommandRegister, static_cast<std::uint16_t>(value));
}

ModbusResult CModbusMaster::writeLockPwm(int address, int value) {
    return writeSingleRegister(address, driver::kLockPwmRegister, static_cast<std::uint16_t>(value));
}

ModbusResult CModbusMaster::writeRelease(int address) {
    // The release always writes the fixed kReleaseValue; the caller passes only the device
    // address.
    return writeSingleRegister(address, driver::kReleaseRegister, driver::kReleaseValue);
}
