#pragma once
// The register groups that more than one window keeps: the system block A (its speed-control mode
// and working current set the set-point's range), the signal block (words 8..11 are the system
// block B; its maximum speed is the set-point's limit in mode 3) and the motion block's maximum
// feedback frequency (the limit in mode 2, and the motion page's field). The driver session owns
// them; the pages store what they read or wrote there, never into each other.
#include "driver/register_map.h"
#include "modbus/modbus_result.h"

#include <array>
#include <cstdint>
#include <optional>

namespace ui {

class LineAccess;

// Speed-control modes (word 0 of the system block A).
enum SpeedControlMode : unsigned {
    DutyCycleMode = 0,            // set-point in 0.1 % of duty
    TorqueLimitMode = 1,          // 0.01 A
    SelfMeasuredSpeedMode = 2,    // commutations per second
    ExternalSensorSpeedMode = 3,  // RPM
};

inline constexpr std::size_t kSystemBlockAWords = 16;
inline constexpr std::size_t kSignalImageWords = 24;
using SystemBlockA = std::array<std::uint16_t, kSystemBlockAWords>;
using SignalImage = std::array<std::uint16_t, kSignalImageWords>;

unsigned speedControlMode(const SystemBlockA& block);
// The first 16 words of a group buffer that holds block A.
SystemBlockA systemBlockA(const std::uint16_t* words);

// The set-point's range while no driver was read: mode 0, ±999 (0.1 % of duty).
inline constexpr int kDutyCycleLimit = 999;

struct SharedGroups {
    // Block A exactly as readSystemParamsA returns it, after every successful read or configure
    // of the system page; all zero (mode 0) until then.
    SystemBlockA systemA{};
    // The image of the signal block every configure of the signal page starts from: all zero but
    // the maximum speed, 3000, until the driver is read.
    SignalImage signalImage = initialSignalImage();
    // The motion page's "最大反馈频率", bound to its field.
    std::int32_t maxFeedbackFrequency = 0;

    static SignalImage initialSignalImage();
    unsigned speedControlMode() const;
    // Block B is registers 0x0070..0x0073, words 8..11 of the signal block that starts at 0x0068:
    // a later configure of the signal page sends what is stored here.
    void storeSystemBlockB(const std::uint16_t* blockB);
    // The set-point's limit in the current mode (the range is -limit..limit); none for a mode
    // beyond 0..3. A negative limit from the driver counts as 0.
    std::optional<int> speedLimit() const;
};

// What the refresh of the set-point's range read from the driver, on the line thread: in mode 2
// the motion block's maximum feedback frequency, in mode 3 the whole signal block. Modes 0 and 1
// read nothing. A failed read, or a mode beyond 0..3, leaves the range as it is.
struct SpeedLimitRead {
    bool complete = false;
    std::optional<std::int32_t> maxFeedbackFrequency;
    std::optional<SignalImage> signalImage;
};

// The refresh's reads for the mode of block (the cache as the action found it, or a block A the
// job has just read or written).
SpeedLimitRead readSpeedLimit(const LineAccess& line, const SystemBlockA& block);

}  // namespace ui
