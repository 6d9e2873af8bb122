#pragma once
// The driver's register groups, written once. This table drives the group operations of
// CModbusMaster, the simulated driver's register map and the command-line tool's read/write
// commands: a group's start, word count, 32-bit pairs and word meanings live only here.
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace driver {

// How a word (or, for the 32-bit kinds, the pair starting at it) is read.
enum class WordKind : std::uint8_t { U16, S16, U32, S32, F32, Text };

constexpr bool isPair(WordKind kind) {
    return kind == WordKind::U32 || kind == WordKind::S32 || kind == WordKind::F32;
}

struct FieldSpec {
    std::uint8_t word;       // index into the group's word array
    WordKind kind;
    std::string_view name;   // the command-line name of the field
    double scale = 1.0;      // unit of one count, for display (0.01 for 0.01 A ...)
    std::string_view unit = {};
    std::uint8_t textWords = 0;  // Text only: the number of words holding the text
};

struct RegisterGroup {
    std::string_view name;         // command-line name, e.g. "motion"
    std::string_view description;  // what the group holds
    std::uint16_t start;           // first register
    std::uint16_t count;           // words in the caller's array
    bool writable;
    std::span<const FieldSpec> fields;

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

// The system-A image is 16 words, of which the driver transfers words 0..9 (0x0080..0x0089) and
// word 15 (0x008F); words 10..14 are not transferred.
constexpr std::uint16_t kSystemAFirstWords = 10;
constexpr std::uint16_t kSystemALastWord = 15;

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

// The host 32-bit value of the pair at words[index], words[index + 1] after a read (and the form
// a write takes it in): the value occupies the two words' memory in host order.
inline std::uint32_t pairValue(const std::uint16_t* words, unsigned index) {
    std::uint32_t value;
    std::memcpy(&value, words + index, sizeof value);
    return value;
}
inline void setPairValue(std::uint16_t* words, unsigned index, std::uint32_t value) {
    std::memcpy(words + index, &value, sizeof value);
}
inline float pairFloat(const std::uint16_t* words, unsigned index) {
    float value;
    std::memcpy(&value, words + index, sizeof value);
    return value;
}
inline void setPairFloat(std::uint16_t* words, unsigned index, float value) {
    std::memcpy(words + index, &value, sizeof value);
}

}  // namespace driver
