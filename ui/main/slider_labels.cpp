/*
 * Formats the two slider labels, scaling the raw position by a factor that depends on the
 * speed-control mode.
 */
#include "ui/main/slider_labels.h"

#include "platform/str_format.h"

using platform::strprintf;

namespace ui {

std::string speedSliderLabel(unsigned mode, int position) {
    switch (mode) {
    // Position 500 reads " 500\r\n(50.0%)"; the torque label scales by 0.01, so 150 shows 1.50A.
    case DutyCycleMode: return strprintf(" %d\r\n(%.1f%%)", position, position * 0.1);
    case TorqueLimitMode: return strprintf(" %d\r\n(%.2fA)", position, position * 0.01);
    case SelfMeasuredSpeedMode: return strprintf(" %d\r\n 次/秒", position);
    case ExternalSensorSpeedMode: return strprintf(" %d\r\n RPM", position);
    default: return {};
    }
}

std::string lockPwmSliderLabel(int position) { return strprintf(" %d\r\n(%.1f%%)", position, position * 0.1); }

}  // namespace ui
