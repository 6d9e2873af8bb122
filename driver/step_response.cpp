/*
 * Computes the rise time, overshoot and settling time of one value's step response. analyseStep
 * fixes the initial value and the step size, then turns every finite sample after the start into a
 * fraction of the step, with the start itself prepended at fraction 0. firstReaching and
 * settlingTime search that list and interpolate between points with crossing. Because each
 * fraction divides by the signed step, a falling step still rises from 0 toward 1.
 */
#include "driver/step_response.h"

#include <algorithm>
#include <cmath>

namespace driver {
namespace {

// The response as a fraction of the step, from the start on: the start itself first (fraction 0).
struct Point {
    double seconds;
    double fraction;
};

StepFigures allFigures(StepFigureState state, StepFigures figures) {
    figures.riseTime.state = figures.overshoot.state = figures.settlingTime.state = state;
    return figures;
}

// Where the line from a to b passes `level`.
double crossing(const Point& a, const Point& b, double level) {
    // Two equal fractions give no slope, so the later moment is taken.
    if (b.fraction == a.fraction) return b.seconds;
    // Linear interpolation: going from (0.1 s, 0.05) to (0.2 s, 0.25), level 0.1 is crossed at 0.1
    // + 0.05 / 0.2 × 0.1 = 0.125 s.
    return a.seconds + (level - a.fraction) / (b.fraction - a.fraction) * (b.seconds - a.seconds);
}

// The first moment the response reaches `level`, if it does.
std::optional<double> firstReaching(const std::vector<Point>& points, double level) {
    for (std::size_t i = 1; i < points.size(); ++i)
        if (points[i].fraction >= level) return crossing(points[i - 1], points[i], level);
    return std::nullopt;
}

bool outsideBand(const Point& point) { return std::abs(point.fraction - 1) > kSettlingBand; }

StepFigure settlingTime(const std::vector<Point>& points) {
    std::size_t lastOutside = points.size();
    // Scans backward for the last point outside the band. The start point at fraction 0 always
    // lies outside, so one is always found.
    for (std::size_t i = points.size(); i-- > 0;)
        if (outsideBand(points[i])) {
            lastOutside = i;
            break;
        }
    // If the last sample itself is still outside the band, the response never settled within the
    // data.
    if (lastOutside == points.size() - 1) return {StepFigureState::NotSettled, 0};
    const Point& out = points[lastOutside];  // the start itself is always outside
    // Interpolates to the band edge on the side where the last outside point lies. Going from (0.5
    // s, 1.05) to (0.6 s, 1.01), the 1.02 edge is crossed at 0.5 + 0.75 × 0.1 = 0.575 s.
    const double edge = out.fraction > 1 ? 1 + kSettlingBand : 1 - kSettlingBand;
    return {StepFigureState::Measured, crossing(out, points[lastOutside + 1], edge) - points.front().seconds};
}

}  // namespace

StepFigures analyseStep(std::span<const TimedValue> samples, double startSeconds, double setPoint,
                        std::optional<double> initialValue) {
    StepFigures figures;
    if (samples.empty()) return allFigures(StepFigureState::TooFewSamples, figures);
    if (!initialValue) {
        initialValue = samples.front().value;
        for (const TimedValue& sample : samples)
            if (sample.seconds <= startSeconds) initialValue = sample.value;
    }
    figures.initialValue = *initialValue;
    figures.stepSize = setPoint - *initialValue;

    // A set-point equal to the initial value, or a non-finite step, leaves no fraction to compute.
    if (figures.stepSize == 0 || !std::isfinite(figures.stepSize)) return allFigures(StepFigureState::ZeroStep, figures);
    std::vector<Point> points{{startSeconds, 0}};
    for (const TimedValue& sample : samples)
        if (sample.seconds > startSeconds && std::isfinite(sample.value))
            points.push_back({sample.seconds, (sample.value - *initialValue) / figures.stepSize});
    // Counts only the finite samples after the start; the prepended start point is excluded.
    if (points.size() - 1 < kMinimumStepSamples) return allFigures(StepFigureState::TooFewSamples, figures);

    const std::optional<double> low = firstReaching(points, kRiseLow);
    const std::optional<double> high = firstReaching(points, kRiseHigh);
    if (high) {
        // Reaching 0.9 means 0.1 was crossed at the same point or earlier, so low is set whenever
        // high is.
        figures.riseTime = {StepFigureState::Measured, *high - *low};
        double peak = 0;
        for (const Point& point : points) peak = std::max(peak, point.fraction);
        // A peak fraction of 1.15 gives 15 %; a peak at or below 1 gives 0.
        figures.overshoot = {StepFigureState::Measured, std::max(0.0, peak - 1) * 100};
    } else {
        figures.riseTime = figures.overshoot = {StepFigureState::NotReached, 0};
    }
    figures.settlingTime = settlingTime(points);
    return figures;
}

}  // namespace driver
