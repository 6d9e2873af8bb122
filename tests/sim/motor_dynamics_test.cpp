// The motor model behind the status block: ramps in the duty-cycle and current modes, the speed
// loop of the closed-loop modes, lock and release, heating.
#include "sim/motor_dynamics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using sim::MotorDynamics;
using sim::MotorInputs;

// Only mode and set-point are set; every other input keeps its default, which the tests read as a
// 3000 RPM maximum, 12 commutations per turn and 3 A working current.
MotorInputs inMode(sim::SpeedMode mode, int setPoint) {
    MotorInputs inputs;
    inputs.mode = static_cast<std::uint16_t>(mode);
    inputs.setPoint = setPoint;
    return inputs;
}

TEST(MotorDynamics, RampsAtTheAccelerationAndSettlesOnTheSetPoint) {
    MotorDynamics motor;
    MotorInputs in = inMode(sim::SpeedMode::DutyCycle, 500);  // half of the 3000 RPM maximum
    in.accelerationRpmPerS = 1000;
    // run() is called before advancing; the heating and supply tests skip it and drive the motor
    // only through lock.
    motor.run();
    motor.advance(in, 0.5);
    EXPECT_NEAR(motor.speedRpm(), 500, 1e-6);
    EXPECT_GT(motor.outputs(in).pwmPermille, 500.0 / 3000 * 1000);  // pushes harder while accelerating
    motor.advance(in, 2.0);
    // The target is 1500 RPM. At 1000 rpm/s it is reached 1.5 s after the start, so the extra 2 s
    // end on the set-point rather than at 2500.
    EXPECT_NEAR(motor.speedRpm(), 1500, 1e-6);
    const auto out = motor.outputs(in);
    EXPECT_NEAR(out.pwmPermille, 500, 1e-6);
    // 1500 RPM is 25 turns a second, times 12 commutations per turn gives 300.
    EXPECT_NEAR(out.commutationsPerS, 300, 1e-6);
}

TEST(MotorDynamics, ReversingSlowsDownThroughZeroFirst) {
    MotorDynamics motor;
    MotorInputs in = inMode(sim::SpeedMode::DutyCycle, 500);  // 1500 RPM
    in.accelerationRpmPerS = 1000;
    in.decelerationRpmPerS = 500;
    motor.run();
    motor.advance(in, 5);
    in.setPoint = -200;  // -600 RPM
    motor.advance(in, 1);
    EXPECT_NEAR(motor.speedRpm(), 1000, 1e-6);
    // After 1 s at the 500 rpm/s deceleration the speed is 1000; it needs 2 s more to reach zero.
    // The last 0.3 s runs at the acceleration, 0.3 × 1000 = 300, so the deceleration applies while
    // the speed heads toward zero and the acceleration once it is past it.
    motor.advance(in, 2.3);  // 2 s down to zero, then 0.3 s at the acceleration
    EXPECT_NEAR(motor.speedRpm(), -300, 1e-6);
    motor.advance(in, 10);
    EXPECT_NEAR(motor.speedRpm(), -600, 1e-6);
}

TEST(MotorDynamics, ZeroAccelerationJumps) {
    MotorDynamics motor;
    MotorInputs in = inMode(sim::SpeedMode::DutyCycle, 400);
    in.accelerationRpmPerS = 0;
    motor.run();
    motor.advance(in, 0.001);
    // With zero acceleration the target, 400/1000 of 3000 = 1200, is reached in a single 1 ms
    // step.
    EXPECT_EQ(motor.speedRpm(), 1200);
}

struct ModeCase {
    const char* name;
    sim::SpeedMode mode;
    int setPoint;
    double targetRpm;
};

class SpeedModes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(SpeedModes, SetPointUnitFollowsTheMode) {
    MotorDynamics motor;
    motor.run();
    MotorInputs in = inMode(GetParam().mode, GetParam().setPoint);  // 3000 RPM max, 12 per turn, 3 A
    EXPECT_NEAR(motor.targetRpm(in), GetParam().targetRpm, 1e-9);
}

// Worked units: duty in permille of 3000 RPM; current in hundredths of an amp, so 150 is 1.5 A,
// half of 3 A, giving 1500; commutations per second divided by 12 and times 60, so 120 gives 600;
// RPM clamped to ±3000; an unknown mode targets 0.
INSTANTIATE_TEST_SUITE_P(Table, SpeedModes,
                         ::testing::Values(ModeCase{"HalfDuty", sim::SpeedMode::DutyCycle, 500, 1500},
                                           ModeCase{"NegativeDuty", sim::SpeedMode::DutyCycle, -250, -750},
                                           ModeCase{"HalfTheWorkingCurrent", sim::SpeedMode::CurrentLimit, 150, 1500},
                                           ModeCase{"CommutationsPerSecond", sim::SpeedMode::CommutationRate, 120, 600},
                                           ModeCase{"Rpm", sim::SpeedMode::Rpm, -1200, -1200},
                                           ModeCase{"RpmBeyondTheMaximum", sim::SpeedMode::Rpm, 5000, 3000},
                                           ModeCase{"UnknownMode", static_cast<sim::SpeedMode>(7), 500, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MotorDynamics, CurrentLimitModeDrawsTheSetCurrent) {
    MotorDynamics motor;
    MotorInputs in = inMode(sim::SpeedMode::CurrentLimit, 150);
    motor.run();
    motor.advance(in, 10);
    // Set-point 150 in this mode is 1.5 A drawn once settled.
    EXPECT_NEAR(motor.outputs(in).currentA, 1.5, 1e-9);
}

TEST(MotorDynamics, LockHoldsStillWithTheLockPwm) {
    MotorDynamics motor;
    MotorInputs in = inMode(sim::SpeedMode::Rpm, 1000);
    motor.run();
    motor.advance(in, 5);
    motor.lock(300);
    // Locking overrides the mode's set-point: the target becomes zero right away.
    EXPECT_EQ(motor.targetRpm(in), 0);
    motor.advance(in, 5);
    const auto out = motor.outputs(in);
    EXPECT_EQ(out.speedRpm, 0);
    EXPECT_EQ(out.pwmPermille, 300);
    // A locked motor stands still yet draws current, because the lock value is driven as PWM.
    EXPECT_GT(out.currentA, 0);
}

TEST(MotorDynamics, ReleasedMotorCoastsWithoutDrive) {
    MotorDynamics motor;
    MotorInputs in = inMode(sim::SpeedMode::Rpm, 1000);
    in.decelerationRpmPerS = 250;
    motor.run();
    motor.advance(in, 5);
    motor.release();
    const auto out = motor.outputs(in);
    EXPECT_EQ(out.pwmPermille, 0);
    EXPECT_EQ(out.currentA, 0);
    motor.advance(in, 2);
    // Without drive the motor slows at the deceleration: 1000 − 2 s × 250 = 500 RPM.
    EXPECT_NEAR(motor.speedRpm(), 500, 1e-6);
}

TEST(MotorDynamics, PwmIsCappedByTheMaximumOutput) {
    MotorDynamics motor;
    MotorInputs in = inMode(sim::SpeedMode::DutyCycle, 1000);
    in.maxPwmPermille = 800;
    motor.run();
    motor.advance(in, 10);
    // The set-point asks for full duty, 1000, but the output is held at maxPwmPermille.
    EXPECT_EQ(motor.outputs(in).pwmPermille, 800);
}

TEST(MotorDynamics, HeatsUnderLoadAndCoolsBack) {
    MotorDynamics motor;
    MotorInputs in;
    const double idle = motor.outputs(in).temperatureC;
    motor.lock(1000);  // 2 A for ever
    motor.advance(in, 600);
    const double loaded = motor.outputs(in).temperatureC;
    EXPECT_GT(loaded, idle + 5);
    motor.release();
    motor.advance(in, 900);
    // After 900 s released the temperature is back within half a degree of kAmbientC, so cooling
    // is modelled, not just heating.
    EXPECT_NEAR(motor.outputs(in).temperatureC, MotorDynamics::kAmbientC, 0.5);
}

TEST(MotorDynamics, SupplySagsWithTheCurrent) {
    MotorDynamics motor;
    MotorInputs in;
    // With no current drawn the supply reads exactly kSupplyV.
    EXPECT_EQ(motor.outputs(in).supplyVoltageV, MotorDynamics::kSupplyV);
    motor.lock(1000);
    EXPECT_LT(motor.outputs(in).supplyVoltageV, MotorDynamics::kSupplyV);
    EXPECT_GT(motor.outputs(in).supplyCurrentA, 0);
}

// ---- the closed-loop speed modes ----

// A speed loop on a motor with a 3000 RPM maximum; no set-point ramp unless a test sets one, so
// that the loop alone shapes the response.
MotorInputs speedLoop(double kp, double ki, double kd = 0, sim::SpeedMode mode = sim::SpeedMode::Rpm,
                      int setPoint = 1500) {
    MotorInputs in = inMode(mode, setPoint);
    in.accelerationRpmPerS = 0;
    in.decelerationRpmPerS = 0;
    // Ramps are zero so the set-point steps at once; the first three fields are the loop gains.
    in.pid = {kp, ki, kd, 10};
    return in;
}

struct Trace {
    std::vector<double> seconds;
    std::vector<double> speedRpm;
    std::vector<double> pwmPermille;
    std::vector<double> currentA;
};

// The motor run from standstill for `total` seconds, its outputs taken every `every` seconds.
Trace record(MotorInputs in, double total, double every) {
    MotorDynamics motor;
    motor.run();
    Trace trace;
    // lround keeps a quotient such as 1 / 0.005 from being cut to 199 by floating-point error.
    const int steps = static_cast<int>(std::lround(total / every));
    for (int i = 1; i <= steps; ++i) {
        motor.advance(in, every);
        const sim::MotorOutputs out = motor.outputs(in);
        // Sample i is taken after i steps, so the first sample is at `every`, not at zero.
        trace.seconds.push_back(i * every);
        trace.speedRpm.push_back(out.speedRpm);
        trace.pwmPermille.push_back(out.pwmPermille);
        trace.currentA.push_back(out.currentA);
    }
    return trace;
}

// The first time the speed reaches `level`, or infinity.
double timeToReach(const Trace& trace, double level) {
    for (std::size_t i = 0; i < trace.speedRpm.size(); ++i)
        if (trace.speedRpm[i] >= level) return trace.seconds[i];
    // Infinity makes a never-reached level fail any "less than" check instead of passing with a
    // small number.
    return INFINITY;
}

double peak(const Trace& trace) { return *std::max_element(trace.speedRpm.begin(), trace.speedRpm.end()); }

TEST(MotorSpeedLoop, TheSpeedRisesOverTimeAndSettlesOnTheSetPoint) {
    const Trace trace = record(speedLoop(1.5, 0.2), 3, 0.001);
    // Index 9 is the tenth sample, 10 ms after the step at 1 ms per sample.
    EXPECT_LT(trace.speedRpm[9], 750) << "10 ms after the step the motor is still far below the set-point";
    EXPECT_LT(timeToReach(trace, 0.9 * 1500), 0.5) << "rises within a few hundred ms";
    EXPECT_NEAR(trace.speedRpm.back(), 1500, 1);
}

// On this motor a PI loop's speed of response grows with its gain as a whole; raising Kp alone
// mostly adds damping.
TEST(MotorSpeedLoop, AHigherLoopGainRisesFaster) {
    const double slow = timeToReach(record(speedLoop(0.75, 0.1), 3, 0.001), 0.9 * 1500);
    const double fast = timeToReach(record(speedLoop(3.0, 0.4), 3, 0.001), 0.9 * 1500);
    ASSERT_LT(slow, 3);
    // Both gains are four times larger in the fast loop; it must reach 90% in under 70% of the
    // slow loop's time.
    EXPECT_LT(fast, 0.7 * slow);
}

TEST(MotorSpeedLoop, MoreIntegralGainOvershootsMore) {
    const double gentle = peak(record(speedLoop(1.5, 0.1), 3, 0.001));
    const double eager = peak(record(speedLoop(1.5, 1.0), 3, 0.001));
    EXPECT_LT(gentle, 1500 * 1.02);
    EXPECT_GT(eager, 1500 * 1.08);
}

TEST(MotorSpeedLoop, WithoutIntegralGainTheSpeedStaysBelowTheSetPoint) {
    const Trace trace = record(speedLoop(1.5, 0), 3, 0.001);
    // With Ki at zero the loop keeps a steady error: it settles between 30% and 80% of the
    // set-point.
    EXPECT_LT(trace.speedRpm.back(), 0.8 * 1500);
    EXPECT_GT(trace.speedRpm.back(), 0.3 * 1500);
}

// The status may be read at any rate; the motor it shows moves the same way.
TEST(MotorSpeedLoop, TheResponseDoesNotDependOnHowOftenTimeIsAdvanced) {
    const MotorInputs in = speedLoop(2.0, 0.5, 0.2);
    const Trace often = record(in, 1, 0.005);
    const Trace seldom = record(in, 1, 0.1);
    ASSERT_EQ(seldom.seconds.size(), 10u);
    for (std::size_t i = 0; i < seldom.seconds.size(); ++i) {
        // A 0.1 s sample is 20 steps of 5 ms, so seldom sample i matches often index (i+1)·20 − 1;
        // i = 0 gives index 19 at 0.1 s.
        const std::size_t same = (i + 1) * 20 - 1;  // the same moment in the 5 ms trace
        ASSERT_NEAR(often.seconds[same], seldom.seconds[i], 1e-9);
        EXPECT_NEAR(often.speedRpm[same], seldom.speedRpm[i], 1e-6) << "at " << seldom.seconds[i] << " s";
        EXPECT_NEAR(often.pwmPermille[same], seldom.pwmPermille[i], 1e-6) << "at " << seldom.seconds[i] << " s";
        EXPECT_NEAR(often.currentA[same], seldom.currentA[i], 1e-9) << "at " << seldom.seconds[i] << " s";
    }
}

TEST(MotorSpeedLoop, TheAccelerationRampsTheSetPoint) {
    MotorInputs in = speedLoop(1.5, 0.2);
    in.accelerationRpmPerS = 1000;
    const Trace trace = record(in, 4, 0.01);
    // Index 49 is 0.5 s at 10 ms per sample, by which time the ramped set-point is at most 500
    // RPM.
    EXPECT_LE(trace.speedRpm[49], 500) << "half a second at 1000 rpm/s";
    EXPECT_GT(trace.speedRpm[49], 300) << "the loop follows the ramp closely";
    EXPECT_NEAR(trace.speedRpm.back(), 1500, 1);
}

TEST(MotorSpeedLoop, TheEffortLeadsWhileAcceleratingAndTheCurrentFallsBackOnceSettled) {
    const Trace trace = record(speedLoop(3.0, 0.3), 3, 0.001);
    const std::size_t early = 20;  // 20 ms after the step
    EXPECT_GT(trace.pwmPermille[early], 500) << "more duty than the set-point's share while speeding up";
    EXPECT_GT(trace.currentA[early], 2 * trace.currentA.back());
    EXPECT_GT(trace.currentA.back(), 0) << "a running motor draws its load current";
    // Half speed needs about half duty; the tolerance of 100 allows for the share the load takes.
    EXPECT_NEAR(trace.pwmPermille.back(), 500, 100) << "about half duty at half speed, plus the load's share";
}

TEST(MotorSpeedLoop, TheCurrentStaysWithinTheDriversMaximum) {
    MotorInputs in = speedLoop(6, 0.5);
    // The driver's current limit is set below what Kp 6 would otherwise demand, so the limit is
    // actually reached.
    in.maxCurrentA = 2;
    const Trace trace = record(in, 2, 0.001);
    EXPECT_LE(*std::max_element(trace.currentA.begin(), trace.currentA.end()), 2 + 1e-9);
    EXPECT_GT(*std::max_element(trace.currentA.begin(), trace.currentA.end()), 1.9) << "the limit is reached";
    EXPECT_NEAR(trace.speedRpm.back(), 1500, 5);
}

TEST(MotorSpeedLoop, TheCommutationModeTakesItsSetPointInCommutationsPerSecond) {
    const Trace trace = record(speedLoop(1.5, 0.2, 0, sim::SpeedMode::CommutationRate, 100), 3, 0.01);
    // 100 commutations a second at 12 per turn is 8.33 turns a second, 500 RPM.
    EXPECT_NEAR(trace.speedRpm.back(), 500, 1);  // 100 per second at 12 per turn
}

TEST(MotorSpeedLoop, ANegativeSetPointRunsBackwards) {
    const Trace trace = record(speedLoop(1.5, 0.2, 0, sim::SpeedMode::Rpm, -900), 3, 0.01);
    EXPECT_NEAR(trace.speedRpm.back(), -900, 1);
    EXPECT_LT(trace.pwmPermille.back(), 0);
    // Direction shows in the speed and PWM signs, while the current reads as a positive magnitude.
    EXPECT_GT(trace.currentA.back(), 0) << "the current word has no sign";
}

TEST(MotorSpeedLoop, AStopSetPointBringsTheMotorToRest) {
    MotorDynamics motor;
    MotorInputs in = speedLoop(1.5, 0.2);
    motor.run();
    motor.advance(in, 2);
    in.setPoint = 0;
    motor.advance(in, 3);
    EXPECT_NEAR(motor.speedRpm(), 0, 1);
}

}  // namespace
