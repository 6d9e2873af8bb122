// The motor model behind the status block: ramps, modes, lock and release, heating.
#include "sim/motor_dynamics.h"

#include <gtest/gtest.h>

namespace {

using sim::MotorDynamics;
using sim::MotorInputs;

MotorInputs inMode(sim::SpeedMode mode, int setPoint) {
    MotorInputs inputs;
    inputs.mode = static_cast<std::uint16_t>(mode);
    inputs.setPoint = setPoint;
    return inputs;
}

TEST(MotorDynamics, RampsAtTheAccelerationAndSettlesOnTheSetPoint) {
    MotorDynamics motor;
    MotorInputs in = inMode(sim::SpeedMode::Rpm, 1500);
    in.accelerationRpmPerS = 1000;
    motor.run();
    motor.advance(in, 0.5);
    EXPECT_NEAR(motor.speedRpm(), 500, 1e-6);
    EXPECT_GT(motor.outputs(in).pwmPermille, 500.0 / 3000 * 1000);  // pushes harder while accelerating
    motor.advance(in, 2.0);
    EXPECT_NEAR(motor.speedRpm(), 1500, 1e-6);
    const auto out = motor.outputs(in);
    EXPECT_NEAR(out.pwmPermille, 500, 1e-6);
    EXPECT_NEAR(out.commutationsPerS, 300, 1e-6);
}

TEST(MotorDynamics, ReversingSlowsDownThroughZeroFirst) {
    MotorDynamics motor;
    MotorInputs in = inMode(sim::SpeedMode::Rpm, 1500);
    in.accelerationRpmPerS = 1000;
    in.decelerationRpmPerS = 500;
    motor.run();
    motor.advance(in, 5);
    in.setPoint = -600;
    motor.advance(in, 1);
    EXPECT_NEAR(motor.speedRpm(), 1000, 1e-6);
    motor.advance(in, 2.3);  // 2 s down to zero, then 0.3 s at the acceleration
    EXPECT_NEAR(motor.speedRpm(), -300, 1e-6);
    motor.advance(in, 10);
    EXPECT_NEAR(motor.speedRpm(), -600, 1e-6);
}

TEST(MotorDynamics, ZeroAccelerationJumps) {
    MotorDynamics motor;
    MotorInputs in = inMode(sim::SpeedMode::Rpm, 800);
    in.accelerationRpmPerS = 0;
    motor.run();
    motor.advance(in, 0.001);
    EXPECT_EQ(motor.speedRpm(), 800);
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
    EXPECT_NEAR(motor.outputs(in).currentA, 1.5, 1e-9);
}

TEST(MotorDynamics, LockHoldsStillWithTheLockPwm) {
    MotorDynamics motor;
    MotorInputs in = inMode(sim::SpeedMode::Rpm, 1000);
    motor.run();
    motor.advance(in, 5);
    motor.lock(300);
    EXPECT_EQ(motor.targetRpm(in), 0);
    motor.advance(in, 5);
    const auto out = motor.outputs(in);
    EXPECT_EQ(out.speedRpm, 0);
    EXPECT_EQ(out.pwmPermille, 300);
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
    EXPECT_NEAR(motor.speedRpm(), 500, 1e-6);
}

TEST(MotorDynamics, PwmIsCappedByTheMaximumOutput) {
    MotorDynamics motor;
    MotorInputs in = inMode(sim::SpeedMode::DutyCycle, 1000);
    in.maxPwmPermille = 800;
    motor.run();
    motor.advance(in, 10);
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
    EXPECT_NEAR(motor.outputs(in).temperatureC, MotorDynamics::kAmbientC, 0.5);
}

TEST(MotorDynamics, SupplySagsWithTheCurrent) {
    MotorDynamics motor;
    MotorInputs in;
    EXPECT_EQ(motor.outputs(in).supplyVoltageV, MotorDynamics::kSupplyV);
    motor.lock(1000);
    EXPECT_LT(motor.outputs(in).supplyVoltageV, MotorDynamics::kSupplyV);
    EXPECT_GT(motor.outputs(in).supplyCurrentA, 0);
}

}  // namespace
