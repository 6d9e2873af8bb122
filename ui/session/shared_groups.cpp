/*
 * Holds the register blocks the windows share and derives the set-point's limit from the cached
 * speed-control mode. readSpeedLimit runs on the line thread and reads only the group that mode
 * needs, and only for the mode of the block copy it was given. The session's applySpeedLimit
 * stores what it read, and speedLimit then computes the limit from the cache alone.
 */
#include "ui/session/shared_groups.h"

#include "driver/field_codec.h"
#include "driver/register_fields.h"
#include "ui/session/group_transactions.h"

#include <algorithm>
#include <limits>

namespace ui {

namespace {

constexpr int kInitialMaxSpeed = 3000;

// A limit from the driver is a u16 or a signed 32-bit value; a negative one would turn the range
// inside out (and the most negative one cannot be negated), so it counts as 0.
int sliderLimit(std::int64_t limit) {
    // Example: a limit of -5 gives 0, a limit of 70000 stays 70000, and anything above the int
    // range gives INT_MAX.
    return static_cast<int>(std::clamp<std::int64_t>(limit, 0, std::numeric_limits<int>::max()));
}

}  // namespace

SignalImage SharedGroups::initialSignalImage() {
    SignalImage image{};
    driver::fieldFromInteger(driver::signal_params::kMaxSpeed, kInitialMaxSpeed, image.data());
    return image;
}

unsigned speedControlMode(const SystemBlockA& block) {
    return static_cast<unsigned>(driver::fieldInteger(driver::system_a::kSpeedControlMode, block.data()));
}

SystemBlockA systemBlockA(const std::uint16_t* words) {
    SystemBlockA block{};
    std::copy_n(words, block.size(), block.begin());
    return block;
}

unsigned SharedGroups::speedControlMode() const { return ui::speedControlMode(systemA); }

void SharedGroups::storeSystemBlockB(const std::uint16_t* blockB) {
    // Block B's words are placed in the signal image at their register distance from the start of
    // the signal parameters.
    const unsigned offset = driver::kSystemParamsB.start - driver::kSignalParams.start;
    std::copy_n(blockB, driver::kSystemParamsB.count, signalImage.begin() + offset);
}

std::optional<int> SharedGroups::speedLimit() const {
    switch (speedControlMode()) {
    case DutyCycleMode: return kDutyCycleLimit;
    case TorqueLimitMode: return sliderLimit(driver::fieldInteger(driver::system_a::kWorkingCurrent, systemA.data()));
    case SelfMeasuredSpeedMode: return sliderLimit(maxFeedbackFrequency);
    case ExternalSensorSpeedMode:
        return sliderLimit(driver::fieldInteger(driver::signal_params::kMaxSpeed, signalImage.data()));
    // An unknown mode gives no limit at all.
    default: return std::nullopt;
    }
}

SpeedLimitRead readSpeedLimit(const LineAccess& line, const SystemBlockA& block) {
    SpeedLimitRead read;
    switch (speedControlMode(block)) {
    case DutyCycleMode:
    // These modes need no transaction: their limit comes from a constant or from system block A,
    // which is already cached.
    case TorqueLimitMode: read.complete = true; break;
    case SelfMeasuredSpeedMode: {
        const GroupRead motion = readGroup(line, driver::kMotionParams);
        // A failed read leaves the read incomplete and its fields empty, so applySpeedLimit stores
        // nothing and emits no refresh.
        if (!motion.ok()) break;
        read.maxFeedbackFrequency =
            static_cast<std::int32_t>(driver::fieldInteger(driver::motion::kMaxFeedbackFrequency, motion.words.data()));
        read.complete = true;
        break;
    }
    case ExternalSensorSpeedMode: {
        const GroupRead signal = readGroup(line, driver::kSignalParams);
        if (!signal.ok()) break;
        SignalImage image{};
        // Only the image's own size is copied out of the larger group buffer.
        std::copy_n(signal.words.begin(), image.size(), image.begin());
        read.signalImage = image;
        read.complete = true;
        break;
    }
    default: break;
    }
    return read;
}

}  // namespace ui
