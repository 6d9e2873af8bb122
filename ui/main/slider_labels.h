#pragma once
// The two-line texts beside the motor sliders: a leading space, the raw position, a line break,
// then the value in the unit of the speed-control mode.
#include <optional>
#include <string>

namespace ui {

// Speed-control modes (word 0 of the system block A).
enum SpeedControlMode : unsigned {
    DutyCycleMode = 0,     // set-point in 0.1 % of duty
    TorqueLimitMode = 1,   // 0.01 A
    SelfMeasuredSpeedMode = 2,  // commutations per second
    ExternalSensorSpeedMode = 3,  // RPM
};

// Empty for a mode outside 0..3.
std::string speedSliderLabel(unsigned mode, int position);
std::string lockPwmSliderLabel(int position);

}  // namespace ui
