// Step figures against responses whose figures are known: a first-order response (rise time
// tau ln 9, no overshoot, settling tau ln 50) and an under-damped second-order one (overshoot
// exp(-pi zeta / sqrt(1 - zeta^2)); rise and settling found on the formula itself), sampled at
// irregular spacing as a capture samples them, up and down, from any start value.
#include "driver/step_response.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <vector>

namespace {

using driver::StepFigureState;
using driver::TimedValue;
using Response = std::function<double(double)>;  // the fraction of the step reached after t seconds

// The step time in seconds. Samples begin 0.1 s before it, so the analysis sees a flat stretch at
// the start value.
constexpr double kStart = 0.25;

// The response sampled from 0.1 s before the step to `until`, every 0.5 to 3 ms, as a value
// going from `from` to `to`.
std::vector<TimedValue> sampled(const Response& response, double from, double to, double until,
                                unsigned seed = 7) {
    // Gaps from 0.5 to 3 ms with a fixed seed give spacing that is irregular but repeatable. Up to
    // and at the step the fraction is 0, so the value holds at `from`.
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> gap(0.0005, 0.003);
    std::vector<TimedValue> samples;
    for (double t = kStart - 0.1; t < until; t += gap(random)) {
        const double fraction = t <= kStart ? 0 : response(t - kStart);
        samples.push_back({t, from + (to - from) * fraction});
    }
    return samples;
}

// 1 - e^(-t/tau) reaches 10% at tau ln(10/9) and 90% at tau ln 10, so the rise time is tau ln 9.
// It stays within 2% once e^(-t/tau) < 0.02, which is at tau ln 50. With tau 0.05 these are about
// 0.110 s and 0.196 s.
Response firstOrder(double tau) {
    return [tau](double t) { return 1 - std::exp(-t / tau); };
}

// The unit-step response of an under-damped second-order system with damping ratio zeta and
// natural frequency omega. It starts at 0, because sin(acos zeta) equals sqrt(1 - zeta^2).
Response secondOrder(double zeta, double omega) {
    return [zeta, omega](double t) {
        const double damped = omega * std::sqrt(1 - zeta * zeta);
        return 1 - std::exp(-zeta * omega * t) / std::sqrt(1 - zeta * zeta) * std::sin(damped * t + std::acos(zeta));
    };
}

// Where f rises through `level` between a (below) and b (above).
double bisect(const Response& f, double level, double a, double b) {
    // Needs f below level at a and at or above it at b. A hundred halvings shrink the interval far
    // below double precision.
    for (int i = 0; i < 100; ++i) {
        const double middle = (a + b) / 2;
        (f(middle) < level ? a : b) = middle;
    }
    return (a + b) / 2;
}

double firstReaching(const Response& f, double level) {
    // Steps in 0.1 ms until the next step would reach the level, then bisects that last interval.
    // This finds the first crossing, even though an oscillating response crosses 0.9 again later.
    double t = 0;
    while (f(t + 1e-4) < level) t += 1e-4;
    return bisect(f, level, t, t + 1e-4);
}

// The last moment |f - 1| is at the band's edge, scanning back from `until`.
double lastLeavingBand(const Response& f, double until) {
    const auto outside = [&f](double t) { return std::abs(f(t) - 1) > driver::kSettlingBand; };
    // Scans back from `until` to the first point outside the band, then bisects toward the next
    // 0.1 ms step and returns the inside end.
    double t = until;
    while (!outside(t)) t -= 1e-4;
    double a = t;
    double b = t + 1e-4;
    for (int i = 0; i < 100; ++i) {
        const double middle = (a + b) / 2;
        (outside(middle) ? a : b) = middle;
    }
    return b;
}

struct Known {
    const char* name;
    double from;
    double to;
};

class KnownResponses : public ::testing::TestWithParam<Known> {};

TEST_P(KnownResponses, FirstOrder) {
    // The 0.2 ms tolerance is much smaller than gaps of up to 3 ms, so the crossings must be
    // placed between samples, not at them. A first-order response never passes its target, so the
    // overshoot is exactly 0.
    const double tau = 0.05;
    const auto samples = sampled(firstOrder(tau), GetParam().from, GetParam().to, kStart + 0.5);
    const auto figures = driver::analyseStep(samples, kStart, GetParam().to);
    EXPECT_DOUBLE_EQ(figures.initialValue, GetParam().from);
    EXPECT_DOUBLE_EQ(figures.stepSize, GetParam().to - GetParam().from);
    ASSERT_TRUE(figures.riseTime.measured());
    EXPECT_NEAR(figures.riseTime.value, tau * std::log(9.0), 2e-4);
    ASSERT_TRUE(figures.overshoot.measured());
    EXPECT_EQ(figures.overshoot.value, 0);
    ASSERT_TRUE(figures.settlingTime.measured());
    EXPECT_NEAR(figures.settlingTime.value, tau * std::log(50.0), 2e-4);
}

TEST_P(KnownResponses, UnderDampedSecondOrder) {
    // zeta 0.3 gives an overshoot of 100 e^(-0.3 pi / sqrt(0.91)), about 37.2%. The reference rise
    // time runs from the 10% crossing to the 90% crossing, and the settling reference is searched
    // back from 0.99 s after the step.
    const double zeta = 0.3;
    const Response response = secondOrder(zeta, 40);
    const auto samples = sampled(response, GetParam().from, GetParam().to, kStart + 1.0);
    const auto figures = driver::analyseStep(samples, kStart, GetParam().to);
    ASSERT_TRUE(figures.overshoot.measured());
    EXPECT_NEAR(figures.overshoot.value, 100 * std::exp(-std::numbers::pi * zeta / std::sqrt(1 - zeta * zeta)), 0.1);
    ASSERT_TRUE(figures.riseTime.measured());
    EXPECT_NEAR(figures.riseTime.value, firstReaching(response, 0.9) - firstReaching(response, 0.1), 2e-4);
    ASSERT_TRUE(figures.settlingTime.measured());
    EXPECT_NEAR(figures.settlingTime.value, lastLeavingBand(response, 1.0 - 0.01), 5e-4);
}

// Each row names its test instance. The rows rise, fall, start from a nonzero value and head to a
// negative target, so the figures must follow the step's size and sign.
INSTANTIATE_TEST_SUITE_P(Table, KnownResponses,
                         ::testing::Values(Known{"UpFromRest", 0, 1500}, Known{"DownToRest", 1200, 0},
                                           Known{"UpFromARunningSpeed", 300, 900},
                                           Known{"NegativeSetPoint", 0, -600}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StepFigures, TheInitialValueIsTheLastSampleAtTheStartUnlessGiven) {
    const auto samples = sampled(firstOrder(0.05), 100, 500, kStart + 0.5);
    // Without a given initial value, the last sample at or before the step time stands for the
    // start.
    EXPECT_DOUBLE_EQ(driver::analyseStep(samples, kStart, 500).initialValue, 100);
    const auto given = driver::analyseStep(samples, kStart, 500, 100);
    EXPECT_DOUBLE_EQ(given.initialValue, 100);
    EXPECT_NEAR(given.riseTime.value, 0.05 * std::log(9.0), 2e-4);
    // Samples that begin after the step: the first of them stands for the start.
    const std::vector<TimedValue> late = {{1.0, 50}, {1.1, 80}, {1.2, 100}, {1.3, 100}};
    EXPECT_DOUBLE_EQ(driver::analyseStep(late, 0.9, 100).initialValue, 50);
}

TEST(StepFigures, AResponseThatNeverReaches90PercentIsNotReached) {
    // The response reaches only 85%, so it never crosses 90%. Rise time and overshoot are
    // NotReached, and because it ends 15% short, outside the band, the settling time is
    // NotSettled.
    const auto samples = sampled([](double t) { return 0.85 * (1 - std::exp(-t / 0.05)); }, 0, 1000, kStart + 0.5);
    const auto figures = driver::analyseStep(samples, kStart, 1000);
    EXPECT_EQ(figures.riseTime.state, StepFigureState::NotReached);
    EXPECT_EQ(figures.overshoot.state, StepFigureState::NotReached);
    EXPECT_EQ(figures.settlingTime.state, StepFigureState::NotSettled);
}

TEST(StepFigures, AResponseStillSwingingAtTheEndHasNotSettled) {
    // zeta 0.02 with omega 40 decays as e^(-0.8 t), so near 0.5 s after the step the swing is
    // still about 67% of the step, and the overshoot is about 94%. An unsettled figure carries the
    // value 0.
    const auto samples = sampled(secondOrder(0.02, 40), 0, 1000, kStart + 0.5);
    const auto figures = driver::analyseStep(samples, kStart, 1000);
    EXPECT_TRUE(figures.riseTime.measured());
    EXPECT_TRUE(figures.overshoot.measured());
    EXPECT_GT(figures.overshoot.value, 80);
    EXPECT_EQ(figures.settlingTime.state, StepFigureState::NotSettled);
    EXPECT_EQ(figures.settlingTime.value, 0);
}

TEST(StepFigures, AResponseThatOnlyDipsBackIntoTheBandAtTheEndSettlesThere) {
    // The target is 100 with a band of 98 to 102. The value reaches 104 and then 101, so settling
    // is where the line between them crosses 102: 0.3 + 0.1 * 2/3. The overshoot is the 104 peak,
    // 4% of the step.
    const std::vector<TimedValue> samples = {{0.0, 0}, {0.1, 60}, {0.2, 95}, {0.3, 104}, {0.4, 101}};
    const auto figures = driver::analyseStep(samples, 0.0, 100);
    ASSERT_TRUE(figures.settlingTime.measured());
    EXPECT_NEAR(figures.settlingTime.value, 0.3 + 0.1 * (104 - 102) / (104 - 101.0), 1e-12);
    EXPECT_NEAR(figures.overshoot.value, 4, 1e-12);
}

TEST(StepFigures, AStepToWhereTheValueStandsIsAZeroStep) {
    const std::vector<TimedValue> samples = {{0.0, 500}, {0.1, 500}, {0.2, 501}, {0.3, 500}};
    // The target equals the starting 500, so the step size is 0 and every figure reports ZeroStep.
    const auto figures = driver::analyseStep(samples, 0.05, 500);
    for (const driver::StepFigure& figure : {figures.riseTime, figures.overshoot, figures.settlingTime})
        EXPECT_EQ(figure.state, StepFigureState::ZeroStep);
}

TEST(StepFigures, FewerThanThreeSamplesAfterTheStepAreTooFew) {
    // `two` has two samples after 0.05 s, an empty input has none, and with the step at 0.5 s none
    // follow it. `three` has three samples after 0.05 s, which is enough.
    const std::vector<TimedValue> two = {{0.0, 0}, {0.1, 50}, {0.2, 100}};
    for (const driver::StepFigure& figure :
         {driver::analyseStep(two, 0.05, 100).riseTime, driver::analyseStep({}, 0, 100).settlingTime,
          driver::analyseStep(two, 0.5, 200).overshoot})
        EXPECT_EQ(figure.state, StepFigureState::TooFewSamples);
    const std::vector<TimedValue> three = {{0.0, 0}, {0.1, 50}, {0.2, 100}, {0.3, 100}};
    EXPECT_TRUE(driver::analyseStep(three, 0.05, 100).riseTime.measured());
}

}  // namespace
