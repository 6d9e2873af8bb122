#include "driver/register_map.h"

#include <array>

namespace driver {
namespace {

using K = WordKind;

constexpr FieldSpec kDeviceInfoFields[] = {
    {0, K::U16, "device-id"},
    {1, K::U16, "firmware"},
    {2, K::Text, "model", 1.0, {}, 8},
    {10, K::U16, "pwm-resolution"},
    {11, K::U16, "pwm-frequency", 1.0, "Hz"},
    {12, K::U16, "max-current", 0.01, "A"},
    {13, K::U16, "current-resolution", 1.0, "mA"},
};

constexpr FieldSpec kRealtimeStatusFields[] = {
    {0, K::S16, "output-pwm", 0.1, "%"},
    {1, K::U16, "output-current", 0.01, "A"},
    {2, K::U16, "commutation-frequency", 1.0, "1/s"},
    {3, K::U16, "stall-direction"},
    {4, K::U16, "in1-voltage", 0.01, "V"},
    {5, K::U16, "in2-voltage", 0.01, "V"},
    {6, K::S16, "differential-voltage", 0.01, "V"},
    {7, K::U16, "error-state"},
    {8, K::U16, "sq1-level"},
    {9, K::U16, "sq2-level"},
    {10, K::U16, "in3-level"},
    {11, K::U16, "in3-voltage", 0.01, "V"},
    {12, K::S16, "temperature", 0.1, "C"},
    {13, K::U16, "supply-voltage", 0.1, "V"},
    {14, K::S32, "motor-speed"},
    {16, K::U16, "word16"},
    {17, K::U16, "in1-pulse-duty", 0.1, "%"},
    {18, K::U32, "in1-pulse-frequency", 1.0, "Hz"},
    {20, K::U32, "word20"},
    {22, K::U16, "supply-current", 0.01, "A"},
    {23, K::U16, "in2-pulse-duty", 0.1, "%"},
    {24, K::U32, "in2-pulse-frequency", 1.0, "Hz"},
    {26, K::U32, "word26"},
    {28, K::U32, "word28"},
};

constexpr FieldSpec kGpioAFields[] = {
    {0, K::U16, "ai1-direction"},
    {1, K::U16, "ai2-direction"},
    {2, K::U16, "ai1-level"},
    {3, K::U16, "ai2-level"},
};

constexpr FieldSpec kGpioBFields[] = {
    {0, K::U16, "ai3-direction"},
    {1, K::U16, "unused1"},
    {2, K::U16, "ai3-level"},
    {3, K::U16, "unused3"},
};

constexpr FieldSpec kMotionFields[] = {
    {0, K::U32, "acceleration", 1.0, "rpm/s"},
    {2, K::U32, "deceleration", 1.0, "rpm/s"},
    {4, K::S32, "max-feedback-frequency", 1.0, "Hz"},
    {6, K::U16, "overload-multiple", 0.01},
    {7, K::U16, "overload-time", 0.1, "s"},
};

constexpr FieldSpec kSignalFields[] = {
    {0, K::U16, "feedback-device"},
    {1, K::U16, "pulses-per-revolution"},
    {2, K::F32, "feedback-voltage-ratio", 1.0, "RPM/V"},
    {4, K::S32, "max-speed", 1.0, "RPM"},
    {6, K::U16, "input-signal-type"},
    {7, K::U16, "input-deadband", 0.1, "%"},
    {8, K::U16, "analog-min", 0.01, "V"},
    {9, K::U16, "analog-max", 0.01, "V"},
    {10, K::U16, "self-speed-threshold"},
    {11, K::U16, "four-quadrant"},
    {12, K::U16, "pot-min", 0.01, "V"},
    {13, K::U16, "pot-max", 0.01, "V"},
    {14, K::U16, "vo-output-type"},
    {15, K::S16, "analog-offset", 0.01},
    {16, K::F32, "analog-gain"},
    {18, K::U16, "always-measure-speed"},
    {19, K::U16, "digital-signal-type"},
    {20, K::U16, "digital-polarity"},
    {21, K::U16, "logic-threshold", 0.01, "V"},
    {22, K::F32, "pulse-multiplier"},
};

constexpr FieldSpec kSystemBFields[] = {
    {0, K::U16, "analog-min", 0.01, "V"},
    {1, K::U16, "analog-max", 0.01, "V"},
    {2, K::U16, "self-speed-threshold"},
    {3, K::U16, "four-quadrant"},
};

constexpr FieldSpec kSystemAFields[] = {
    {0, K::U16, "speed-control-mode"},
    {1, K::U16, "stall-delay", 0.1, "s"},
    {2, K::U16, "limit-switches"},
    {3, K::U16, "sq1-polarity"},
    {4, K::U16, "sq2-polarity"},
    {5, K::U16, "acceleration-buffer", 0.1, "s"},
    {6, K::U16, "rated-current", 0.01, "A"},
    {7, K::U16, "working-current", 0.01, "A"},
    {8, K::U16, "brake-current", 0.01, "A"},
    {9, K::U16, "acceleration-buffer-copy", 0.1, "s"},
    {15, K::U16, "deceleration-buffer", 0.1, "s"},
};

constexpr FieldSpec kCommAFields[] = {
    {0, K::U16, "config-lock"},
    {1, K::U16, "loss-brake-time", 0.1, "s"},
};

constexpr FieldSpec kPidFields[] = {
    {0, K::F32, "kp"},
    {2, K::F32, "ki"},
    {4, K::F32, "kd"},
    {6, K::S32, "td", 1.0, "ms"},
};

constexpr FieldSpec kPresetSpeedFields[] = {
    {0, K::U16, "mode"},
    {1, K::U16, "trigger"},
    {2, K::U16, "forward-speed"},
    {3, K::U16, "reverse-speed"},
};

constexpr FieldSpec kSafetyFields[] = {
    {0, K::S16, "over-temperature", 1.0, "C"},
    {1, K::S16, "over-temperature-limit", 1.0, "C"},
    {2, K::U16, "over-voltage", 0.1, "V"},
    {3, K::U16, "under-voltage", 0.1, "V"},
    {4, K::U16, "over-current", 0.01, "A"},
    {5, K::U16, "disable-alarm"},
    {6, K::U16, "dynamic-current-pid"},
    {7, K::U16, "max-output-pwm", 0.1, "%"},
    {8, K::U16, "clear-over-temperature"},
    {9, K::U16, "over-voltage-pulldown", 0.1, "V"},
    {10, K::U16, "temperature-k", 0.0001},
    {11, K::S16, "temperature-b", 0.1, "C"},
    {12, K::U16, "voltage-k", 0.0001},
    {13, K::S16, "voltage-b", 0.1, "V"},
};

constexpr FieldSpec kCommBFields[] = {
    {0, K::U16, "comm-mode"},
    {1, K::U16, "node-id"},
    {2, K::U16, "can-baud"},
    {3, K::U16, "rs485-address"},
    {4, K::U32, "rs485-baud", 1.0, "bit/s"},
    {6, K::U16, "rs485-parity"},
    {7, K::U16, "rs485-custom"},
    {8, K::U16, "canopen-autostart"},
    {9, K::U16, "heartbeat", 1.0, "ms"},
};

}  // namespace

const RegisterGroup kDeviceInfo{"device-info", "device information", 0x0000, 14, false, kDeviceInfoFields};
const RegisterGroup kRealtimeStatus{"status", "real-time status", 0x0010, 30, false, kRealtimeStatusFields};
const RegisterGroup kGpioA{"gpio-a", "GPIO block A (AI1, AI2)", 0x0050, 4, true, kGpioAFields};
const RegisterGroup kGpioB{"gpio-b", "GPIO block B (AI3)", 0x0055, 4, true, kGpioBFields};
const RegisterGroup kMotionParams{"motion", "motion parameters", 0x0060, 8, true, kMotionFields};
const RegisterGroup kSignalParams{"signal", "signal parameters", 0x0068, 24, true, kSignalFields};
const RegisterGroup kSystemParamsB{"system-b", "system block B", 0x0070, 4, true, kSystemBFields};
const RegisterGroup kSystemParamsA{"system-a", "system block A (0x0080..0x0089, 0x008F)", 0x0080, 16, true,
                                   kSystemAFields};
const RegisterGroup kCommParamsA{"comm-a", "communication block A", 0x008D, 2, true, kCommAFields};
const RegisterGroup kPidParamsA{"pid-a", "PID, own speed measurement", 0x0090, 8, true, kPidFields};
const RegisterGroup kPidParamsB{"pid-b", "PID, external speed feedback", 0x0098, 8, true, kPidFields};
const RegisterGroup kPresetSpeed{"preset-speed", "preset speed", 0x00A0, 4, true, kPresetSpeedFields};
const RegisterGroup kSafetyParams{"safety", "safety parameters", 0x0100, 14, true, kSafetyFields};
const RegisterGroup kCommParamsB{"comm-b", "communication block B", 0x0120, 10, true, kCommBFields};

std::span<const RegisterGroup* const> allRegisterGroups() {
    static const std::array<const RegisterGroup*, 14> groups = {
        &kDeviceInfo,    &kRealtimeStatus, &kGpioA,       &kGpioB,       &kMotionParams,
        &kSignalParams,  &kSystemParamsB,  &kSystemParamsA, &kCommParamsA, &kPidParamsA,
        &kPidParamsB,    &kPresetSpeed,    &kSafetyParams, &kCommParamsB,
    };
    return groups;
}

const RegisterGroup* findRegisterGroup(std::string_view name) {
    for (const RegisterGroup* group : allRegisterGroups())
        if (group->name == name) return group;
    return nullptr;
}

}  // namespace driver
