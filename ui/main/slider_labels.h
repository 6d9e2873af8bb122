#pragma once
// The two-line texts beside the motor sliders: a leading space, the raw position, a line break,
// then the value in the unit of the speed-control mode.
#include "ui/session/shared_groups.h"

#include <string>

namespace ui {

// By SpeedControlMode; empty for a mode outside 0..3.
std::string speedSliderLabel(unsigned mode, int position);
std::string lockPwmSliderLabel(int position);

}  // namespace ui
