#pragma once
// The figures of a step response, from timestamped samples of one value: rise time (10 % to
// 90 % of the step), overshoot (as a percentage of the step) and settling time (from the step
// until the value stays within 2 % of the step around the set-point). Samples may come at any
// spacing; a level is taken as crossed at the straight line between the two samples around it.
#include <optional>
#include <span>
#include <vector>

namespace driver {

struct TimedValue {
    double seconds;  // on any time axis shared with the step's start
    double value;
};

enum class StepFigureState {
    Measured,
    NotReached,     // the value never reached 90 % of the step
    NotSettled,     // the value was outside the 2 % band at the end of the samples
    ZeroStep,       // the set-point is where the value started
    TooFewSamples,  // fewer than kMinimumStepSamples after the step
};

struct StepFigure {
    StepFigureState state = StepFigureState::TooFewSamples;
    double value = 0;  // seconds, or percent for the overshoot; 0 unless measured
    bool measured() const { return state == StepFigureState::Measured; }
};

struct StepFigures {
    StepFigure riseTime;      // seconds from 10 % to 90 % of the step
    StepFigure overshoot;     // percent of the step beyond the set-point; 0 when it never passes it
    StepFigure settlingTime;  // seconds from the step's start
    double initialValue = 0;
    double stepSize = 0;  // set-point less the initial value
};

constexpr std::size_t kMinimumStepSamples = 3;
constexpr double kRiseLow = 0.1;
constexpr double kRiseHigh = 0.9;
constexpr double kSettlingBand = 0.02;

// `samples` in time order. The value at the step's start is `initialValue` when given, else that
// of the last sample at or before the start, else that of the first sample.
StepFigures analyseStep(std::span<const TimedValue> samples, double startSeconds, double setPoint,
                        std::optional<double> initialValue = std::nullopt);

}  // namespace driver
