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

double MotorDynamics::pwmPermille(const MotorInputs& in) const {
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
    m_speedRpm = ramp(m_speedRpm, targetRpm(in), in.accelerationRpmPerS, in.decelerationRpmPerS, seconds);
    m_seconds += seconds;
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
