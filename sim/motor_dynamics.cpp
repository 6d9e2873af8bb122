#include "sim/motor_dynamics.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sim {
namespace {

constexpr double kRampUpPwmBoost = 50;   // 5 % extra duty while accelerating
constexpr double kRampUpCurrentA = 0.8;  // extra current while accelerating
constexpr double kNoLoadCurrentA = 0.15;
constexpr double kFullDutyCurrentA = 1.2;
constexpr double kLockCurrentA = 2.0;  // at full lock PWM
constexpr double kQuiescentSupplyA = 0.05;
constexpr double kSupplySagVPerA = 0.15;
constexpr double kHeatingCPerA2 = 2.5;
constexpr double kThermalTimeConstantS = 60;
constexpr double kWanderC = 0.2;
constexpr double kWanderPeriodS = 30;

// The motor behind the speed loop: full duty at standstill drives kStallCurrentA through the
// armature; without load it would settle on the maximum speed at full duty with the mechanical
// time constant. The load draws kNoLoadCurrentA (friction, smoothed through zero) plus up to
// kFullDutyCurrentA at full speed, as in the ramped modes.
constexpr double kStallCurrentA = 8.0;
constexpr double kMechanicalTimeConstantS = 0.1;
constexpr double kFrictionKneeRpm = 50;
// The controller's period (the PID block's Td) is kept within these bounds.
constexpr double kShortestLoopPeriodMs = 1;
constexpr double kLongestLoopPeriodMs = 1000;

double sign(double value) {
    return value > 0 ? 1 : value < 0 ? -1 : 0;
}

// Moves speed towards target for `seconds`: at the deceleration while its magnitude falls (through
// zero first when the direction changes), at the acceleration while it rises.
double ramp(double speed, double target, double acceleration, double deceleration, double seconds) {
    double remaining = seconds;
    for (int segment = 0; segment < 3 && remaining > 0 && speed != target; ++segment) {
        const bool slowing = speed != 0 && (sign(target) != sign(speed) || std::abs(target) < std::abs(speed));
        const double goal = slowing && sign(target) != sign(speed) ? 0 : target;
        const double rate = slowing ? deceleration : acceleration;
        if (rate <= 0) {
            speed = goal;
            continue;
        }
        const double needed = std::abs(goal - speed) / rate;
        if (needed <= remaining) {
            speed = goal;
            remaining -= needed;
        } else {
            speed += sign(goal - speed) * rate * remaining;
            remaining = 0;
        }
    }
    return speed;
}

// The speed at which full duty balances the motor's back-EMF; the unit of the loop's error.
double fullDutySpeedRpm(const MotorInputs& in) {
    return std::max(1.0, in.maxSpeedRpm);
}

double loadCurrentA(const MotorInputs& in, double speedRpm) {
    return kNoLoadCurrentA * std::tanh(speedRpm / kFrictionKneeRpm) + kFullDutyCurrentA * speedRpm / fullDutySpeedRpm(in);
}

// The duties the driver lets through at this speed: within its maximum PWM, and such that the
// armature current stays within its maximum current.
struct DutyLimits {
    double low;
    double high;
};
DutyLimits dutyLimits(const MotorInputs& in, double speedRpm) {
    const double maxDuty = std::clamp(in.maxPwmPermille / 1000.0, 0.0, 1.0);
    const double backEmfDuty = speedRpm / fullDutySpeedRpm(in);
    const double currentRoom = std::max(0.0, in.maxCurrentA) / kStallCurrentA;
    const double low = std::max(-maxDuty, backEmfDuty - currentRoom);
    const double high = std::min(maxDuty, backEmfDuty + currentRoom);
    return low <= high ? DutyLimits{low, high} : DutyLimits{0, 0};
}

// A gain written as NaN or infinity (the registers take any float) acts as no gain.
double finiteOrZero(double value) {
    return std::isfinite(value) ? value : 0;
}

long controllerPeriodSteps(const MotorInputs& in) {
    const double periodMs =
        std::clamp(std::isfinite(in.pid.periodMs) ? in.pid.periodMs : 0, kShortestLoopPeriodMs, kLongestLoopPeriodMs);
    return std::max(1L, std::lround(periodMs / 1000 / MotorDynamics::kStepSeconds));
}

}  // namespace

void MotorDynamics::lock(int pwmPermille) {
    m_command = MotorCommand::Lock;
    m_lockPwm = std::clamp(pwmPermille, 0, 1000);
}

double MotorDynamics::targetRpm(const MotorInputs& in) const {
    if (m_command != MotorCommand::Run) return 0;
    double target = 0;
    switch (static_cast<SpeedMode>(in.mode)) {
    case SpeedMode::DutyCycle: target = std::clamp(in.setPoint, -1000, 1000) / 1000.0 * in.maxSpeedRpm; break;
    case SpeedMode::CurrentLimit:
        // Unloaded, the current limit decides how far the motor speeds up.
        if (in.workingCurrentA > 0)
            target =
                sign(in.setPoint) * std::min(1.0, std::abs(in.setPoint) * 0.01 / in.workingCurrentA) * in.maxSpeedRpm;
        break;
    case SpeedMode::CommutationRate:
        if (in.commutationsPerRevolution > 0) target = in.setPoint * 60.0 / in.commutationsPerRevolution;
        break;
    case SpeedMode::Rpm: target = in.setPoint; break;
    }
    const double limit = std::max(0.0, in.maxSpeedRpm);
    return std::clamp(target, -limit, limit);
}

bool MotorDynamics::rampingUp(const MotorInputs& in) const {
    const double target = targetRpm(in);
    return std::abs(target) > std::abs(m_speedRpm) && sign(target) * sign(m_speedRpm) >= 0;
}

bool MotorDynamics::inSpeedLoop(const MotorInputs& in) const {
    const auto mode = static_cast<SpeedMode>(in.mode);
    return m_command == MotorCommand::Run && (mode == SpeedMode::CommutationRate || mode == SpeedMode::Rpm);
}

double MotorDynamics::pwmPermille(const MotorInputs& in) const {
    if (m_loop.active && inSpeedLoop(in)) return m_loop.appliedDuty * 1000;
    switch (m_command) {
    case MotorCommand::Released: return 0;
    case MotorCommand::Lock: return std::min<double>(m_lockPwm, in.maxPwmPermille);
    case MotorCommand::Run: break;
    }
    double pwm = in.maxSpeedRpm > 0 ? m_speedRpm / in.maxSpeedRpm * 1000 : 0;
    if (rampingUp(in)) pwm += sign(targetRpm(in)) * kRampUpPwmBoost;
    return std::clamp(pwm, -in.maxPwmPermille, in.maxPwmPermille);
}

double MotorDynamics::currentA(const MotorInputs& in, double pwm) const {
    if (m_loop.active && inSpeedLoop(in)) return std::abs(m_loop.currentA);
    double current = 0;
    if (m_command == MotorCommand::Lock) {
        current = kLockCurrentA * m_lockPwm / 1000.0;
    } else if (m_command == MotorCommand::Run && pwm != 0) {
        if (static_cast<SpeedMode>(in.mode) == SpeedMode::CurrentLimit)
            current = std::abs(in.setPoint) * 0.01;
        else
            current =
                kNoLoadCurrentA + kFullDutyCurrentA * std::abs(pwm) / 1000.0 + (rampingUp(in) ? kRampUpCurrentA : 0);
    }
    return std::clamp(current, 0.0, std::max(0.0, in.maxCurrentA));
}

void MotorDynamics::advance(const MotorInputs& in, double seconds) {
    if (seconds <= 0) return;
    const double current = currentA(in, pwmPermille(in));
    const double settled = kAmbientC + kHeatingCPerA2 * current * current;
    m_temperatureC += (settled - m_temperatureC) * (1 - std::exp(-seconds / kThermalTimeConstantS));
    if (inSpeedLoop(in)) {
        advanceSpeedLoop(in, seconds);
    } else {
        m_loop.active = false;
        m_speedRpm = ramp(m_speedRpm, targetRpm(in), in.accelerationRpmPerS, in.decelerationRpmPerS, seconds);
    }
    m_seconds += seconds;
}

// Whole steps only; the rest waits for the next call, so that how the time is cut up does not
// change where the motor is at any moment.
void MotorDynamics::advanceSpeedLoop(const MotorInputs& in, double seconds) {
    if (!m_loop.active) enterSpeedLoop(in);
    m_loop.pendingSeconds += seconds;
    constexpr double kRoundingRoom = kStepSeconds * 1e-6;
    while (m_loop.pendingSeconds >= kStepSeconds - kRoundingRoom) {
        stepSpeedLoop(in);
        m_loop.pendingSeconds -= kStepSeconds;
    }
    m_loop.pendingSeconds = std::max(0.0, m_loop.pendingSeconds);
}

// The loop takes over from whatever the motor was doing: its set-point ramp starts at the present
// speed and its integral at the duty that speed needs, so a running motor is not jolted.
void MotorDynamics::enterSpeedLoop(const MotorInputs& in) {
    m_loop = SpeedLoop{};
    m_loop.active = true;
    m_loop.setPointRpm = m_speedRpm;
    m_loop.lastSpeedRpm = m_speedRpm;
    m_loop.integral = m_speedRpm / fullDutySpeedRpm(in);
}

void MotorDynamics::stepSpeedLoop(const MotorInputs& in) {
    m_loop.setPointRpm =
        ramp(m_loop.setPointRpm, targetRpm(in), in.accelerationRpmPerS, in.decelerationRpmPerS, kStepSeconds);
    if (m_loop.stepsSinceControl == 0) runController(in);
    m_loop.stepsSinceControl = (m_loop.stepsSinceControl + 1) % controllerPeriodSteps(in);

    const DutyLimits limits = dutyLimits(in, m_speedRpm);
    m_loop.appliedDuty = std::clamp(m_loop.duty, limits.low, limits.high);
    const double fullSpeed = fullDutySpeedRpm(in);
    m_loop.currentA = kStallCurrentA * (m_loop.appliedDuty - m_speedRpm / fullSpeed);
    const double acceleration = (m_loop.currentA - loadCurrentA(in, m_speedRpm)) * fullSpeed /
                                (kStallCurrentA * kMechanicalTimeConstantS);
    m_speedRpm += acceleration * kStepSeconds;
}

// One run of the driver's PID: proportional and integral on the speed error, derivative on the
// measured speed (a new set-point gives no kick). The integral stops growing while the duty is
// held at a limit in the direction it would push (no wind-up).
void MotorDynamics::runController(const MotorInputs& in) {
    const double fullSpeed = fullDutySpeedRpm(in);
    const double kp = finiteOrZero(in.pid.kp);
    const double error = (m_loop.setPointRpm - m_speedRpm) / fullSpeed;
    const double derivative = -finiteOrZero(in.pid.kd) * (m_speedRpm - m_loop.lastSpeedRpm) / fullSpeed;
    m_loop.lastSpeedRpm = m_speedRpm;
    const double integral = m_loop.integral + finiteOrZero(in.pid.ki) * error;
    const double duty = kp * error + integral + derivative;
    const DutyLimits limits = dutyLimits(in, m_speedRpm);
    const bool pushesPastLimit = (duty > limits.high && error > 0) || (duty < limits.low && error < 0);
    // Beyond twice full duty an integral means nothing; the bound keeps absurd gains finite.
    if (!pushesPastLimit) m_loop.integral = std::clamp(integral, -2.0, 2.0);
    m_loop.duty = std::clamp(kp * error + m_loop.integral + derivative, limits.low, limits.high);
}

MotorOutputs MotorDynamics::outputs(const MotorInputs& in) const {
    MotorOutputs out;
    out.pwmPermille = pwmPermille(in);
    out.currentA = currentA(in, out.pwmPermille);
    out.speedRpm = m_speedRpm;
    out.commutationsPerS = std::abs(m_speedRpm) * in.commutationsPerRevolution / 60.0;
    out.temperatureC = m_temperatureC + kWanderC * std::sin(2 * std::numbers::pi * m_seconds / kWanderPeriodS);
    out.supplyCurrentA = out.currentA * std::abs(out.pwmPermille) / 1000.0 + kQuiescentSupplyA;
    out.supplyVoltageV = kSupplyV - kSupplySagVPerA * out.currentA;
    return out;
}

}  // namespace sim
