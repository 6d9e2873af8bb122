#pragma once
// The step test: a fast capture of the value that answers the set-point (and the output
// current), one sample before the step, the motor run at the set-point with the frames of "操作",
// the capture for the chosen duration, then the motor stopped with the frames of "停止", and the
// figures of the response computed from the samples.
//
// The set-point's unit follows the speed-control mode and is the raw unit of one status value:
// 0.1 % of duty is the output PWM's, 0.01 A the output current's, commutations per second the
// commutation frequency's and RPM the motor speed's. The runner works on the thread that calls it.
#include "driver/status_capture.h"
#include "driver/step_response.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <vector>

class CModbusMaster;

namespace driver {

// The status value that follows the set-point in a speed-control mode (system block A word 0).
StatusValue stepValueForMode(std::uint16_t mode);
// The set-point in the value's unit. A value without a sign (the commutation frequency, the
// output current) is compared with the set-point's size.
double stepTarget(StatusValue value, int setPoint);

struct StepTestSettings {
    int address = 1;
    int setPoint = 0;  // in the mode's unit, as "操作" sends it
    std::chrono::milliseconds duration{2000};
    StatusValue measured = StatusValue::MotorSpeed;
    // Captured beside the measured value, not analysed.
    StatusValueSet alongside{StatusValue::OutputCurrent};
};

struct StepTestResult {
    bool started = false;              // the run frame was sent
    ModbusResult runResult = Success;  // of the run frame
    ModbusResult stopResult = Success;  // of the stop frame, sent whenever the run frame was
    CaptureReport capture;
    std::chrono::system_clock::time_point stepStart;  // when the driver took the set-point
    std::vector<TimedValue> response;  // the measured value, seconds from the step's start
    StepFigures figures;
};

// Stopped before the run frame, or on a port that is not open, it sends nothing. Once the run
// frame is sent, the stop frame follows whatever happens: the duration ends, the stop flag is
// set, the driver stops answering.
StepTestResult runStepTest(CModbusMaster& master, const platform::SerialSettings& line,
                           const StepTestSettings& settings, const std::atomic<bool>& stop, const SampleSink& sink);

}  // namespace driver
