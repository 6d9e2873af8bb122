#pragma once
// The driver's register groups, written once. This table drives the group operations of
// CModbusMaster, the simulated driver's register map and the command-line tool's read/write
// commands: a group's start, word count, 32-bit pairs and word meanings live only here.
#include "driver/field_spec.h"
#include "driver/register_fields.h"

#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace driver {

// Words [first, first + count) of a group image that one transaction carries.
struct WordRange {
    std::uint16_t first;
    std::uint16_t count;
};

struct RegisterGroup {
    std::string_view name;         // command-line name, e.g. "motion"
    std::string_view description;  // what the group holds
    std::uint16_t start;           // first register
    std::uint16_t count;           // words in the caller's array
    bool writable;
    std::span<const FieldSpec> fields;
    // The transactions of a read or a write, in order; empty for one transaction of every word.
    // Words outside them are neither read nor written.
    std::span<const WordRange> transfers = {};

    // Bit n set: a 32-bit pair starts at word n.
    std::uint32_t pairMask() const {
        std::uint32_t mask = 0;
        for (const FieldSpec& field : fields)
            if (isPair(field.kind)) mask |= 1u << field.word;
        return mask;
    }
    const FieldSpec* findField(std::string_view fieldName) const {
        for (const FieldSpec& field : fields)
            if (field.name == fieldName) return &field;
        return nullptr;
    }
};

// The largest group image (the real-time status); an array of this size fits every group.
constexpr std::uint16_t kMaxGroupWords = 30;

// Single-register commands.
constexpr std::uint16_t kSpeedCommandRegister = 0x0040;
constexpr std::uint16_t kLockPwmRegister = 0x0042;
constexpr std::uint16_t kReleaseRegister = 0x0044;
constexpr std::uint16_t kReleaseValue = 1;

// The SDO tunnel: six registers, data pair at words 4..5.
constexpr std::uint16_t kSdoTunnelStart = 0x0200;
constexpr std::uint16_t kSdoTunnelWords = 6;

extern const RegisterGroup kDeviceInfo;
extern const RegisterGroup kRealtimeStatus;
extern const RegisterGroup kGpioA;
extern const RegisterGroup kGpioB;
extern const RegisterGroup kMotionParams;
extern const RegisterGroup kSignalParams;
extern const RegisterGroup kSystemParamsB;
extern const RegisterGroup kSystemParamsA;
extern const RegisterGroup kCommParamsA;
extern const RegisterGroup kPidParamsA;
extern const RegisterGroup kPidParamsB;
extern const RegisterGroup kPresetSpeed;
extern const RegisterGroup kSafetyParams;
extern const RegisterGroup kCommParamsB;

// Every group above, in register order.
std::span<const RegisterGroup* const> allRegisterGroups();
const RegisterGroup* findRegisterGroup(std::string_view name);

// A 32-bit pair of a group image after a read (and the form a write takes it in): the value
// occupies the two words' memory in host order.
inline std::uint32_t u32FromWords(const std::uint16_t* words) {
    std::uint32_t value;
    std::memcpy(&value, words, sizeof value);
    return value;
}
inline void wordsFromU32(std::uint32_t value, std::uint16_t* words) { std::memcpy(words, &value, sizeof value); }
inline float floatFromWords(const std::uint16_t* words) {
    float value;
    std::memcpy(&value, words, sizeof value);
    return value;
}
inline void wordsFromFloat(float value, std::uint16_t* words) { std::memcpy(words, &value, sizeof value); }

// A 32-bit value as the driver holds it in two registers, the high half first.
inline std::uint32_t u32FromRegisterPair(const std::uint16_t* registers) {
    return static_cast<std::uint32_t>(registers[0]) << 16 | registers[1];
}
inline void registerPairFromU32(std::uint32_t value, std::uint16_t* registers) {
    registers[0] = static_cast<std::uint16_t>(value >> 16);
    registers[1] = static_cast<std::uint16_t>(value & 0xFFFF);
}

// Between a group image and the register values the driver holds (what a register read shows),
// for the groups without text: the 32-bit pairs are the only words that differ.
void registersFromImage(const RegisterGroup& group, const std::uint16_t* image, std::uint16_t* registers);
void imageFromRegisters(const RegisterGroup& group, const std::uint16_t* registers, std::uint16_t* image);

}  // namespace driver
