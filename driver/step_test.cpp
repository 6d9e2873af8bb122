/*
 * Runs a step test and turns its samples into step figures. runStepTest plans one capture of the
 * measured value plus the alongside values, reads one baseline sample, sends the run frame,
 * captures for the set duration, then sends the stop frame. One SampleClock and one LinePacer are
 * shared by every read and write, so the samples and the step's moment lie on one time axis. Each
 * sample is kept locally for analysis and is also passed to the caller's sink.
 */
#include "driver/step_test.h"

#include "driver/modbus_master.h"
#include "platform/precise_sleeps.h"

#include <cstdlib>

namespace driver {

StatusValue stepValueForMode(std::uint16_t mode) {
    switch (mode) {
    case 0: return StatusValue::OutputPwm;
    case 1: return StatusValue::OutputCurrent;
    case 2: return StatusValue::CommutationFrequency;
    // Any mode other than 0 to 2 is taken as speed control.
    default: return StatusValue::MotorSpeed;
    }
}

double stepTarget(StatusValue value, int setPoint) {
    const FieldSpec& field = *statusValueInfo(value).field;
    const bool signedField = field.kind == WordKind::S16 || field.kind == WordKind::S32;
    // An unsigned field is compared with the set-point's size, so -1500 becomes 1500 before it is
    // scaled to the field's unit.
    return (signedField ? setPoint : std::abs(setPoint)) * field.scale();
}

namespace {

// A write's moment at the driver: the end of its echo less the echo's wire time.
std::chrono::system_clock::time_point writtenAt(const SampleClock& clock, const LineTiming& timing) {
    // The echo of a write-single frame ends at now. Subtracting the wire time of kWriteSingleBytes
    // bytes at the line's timing estimates when the driver had the frame.
    return clock.now() - std::chrono::duration_cast<std::chrono::system_clock::duration>(
                             std::chrono::duration<double>(timing.bytesSeconds(kWriteSingleBytes)));
}

double secondsBetween(std::chrono::system_clock::time_point from, std::chrono::system_clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

}  // namespace

StepTestResult runStepTest(CModbusMaster& master, const platform::SerialSettings& line,
                           const StepTestSettings& settings, const std::atomic<bool>& stop, const SampleSink& sink) {
    const platform::PreciseSleeps precise;
    StepTestResult result;
    StatusValueSet values = settings.alongside;
    values.add(settings.measured);
    const StatusCapturePlan plan = planStatusCapture(values, line);
    const SampleClock clock;
    LinePacer pacer(plan.timing);

    std::vector<StatusSample> samples;
    const SampleSink keep = [&](const StatusSample& sample) {
        samples.push_back(sample);
        if (sink) sink(sample);
    };

    // Where the value stands before the step.
    StatusSample before;
    if (stop.load()) return result;
    const ModbusResult baseline = readStatusSample(master, settings.address, plan, clock, pacer, before);
    if (baseline == Success) keep(before);
    // Only PortNotOpen ends the test here. Any other failed baseline just leaves no pre-step
    // sample, and the run goes on.
    if (baseline == PortNotOpen) {
        result.runResult = PortNotOpen;
        return result;
    }
    // A stop here still sends nothing, because the run frame has not gone out yet.
    if (stop.load()) return result;

    pacer.awaitSilence();
    // Set before sending, so the caller knows a stop frame follows whatever the run frame's
    // result.
    result.started = true;
    result.runResult = master.writeSpeedCommand(settings.address, settings.setPoint);
    result.stepStart = writtenAt(clock, plan.timing);
    pacer.answered();
    if (result.runResult == Success) {
        CaptureSettings capture;
        capture.address = settings.address;
        capture.duration = settings.duration;
        capture.clock = &clock;
        capture.pacer = &pacer;
        // The capture runs only when the driver accepted the run frame; it stamps samples with the
        // same clock as stepStart.
        result.capture = captureStatus(master, plan, capture, stop, keep);
    }
    pacer.awaitSilence();
    // This frame is sent once the run frame was attempted, whether the run succeeded, the capture
    // ended or stop was set.
    result.stopResult = master.writeSpeedCommand(settings.address, 0);

    for (const StatusSample& sample : samples)
        if (const std::optional<double> value = sample.value(settings.measured))
            result.response.push_back({secondsBetween(result.stepStart, sample.time), *value});
    // With the start at 0 and no initial value passed, the baseline sample becomes the initial
    // value; without a baseline, the first captured sample does.
    result.figures = analyseStep(result.response, 0, stepTarget(settings.measured, settings.setPoint));
    return result;
}

}  // namespace driver
