#pragma once
// A small brushed-DC motor model behind the driver's status block: the speed ramps towards the
// set-point at the configured acceleration and deceleration, PWM, currents and the commutation
// frequency follow the speed, and the temperature drifts towards a level set by the current.
// Pure arithmetic: the caller says how much time has passed.
#include <cstdint>

namespace sim {

// The driver's speed-control modes (system block A word 0).
enum class SpeedMode : std::uint16_t { DutyCycle = 0, CurrentLimit = 1, CommutationRate = 2, Rpm = 3 };

// What the motor is told: run at the set-point, hold with a lock PWM, or coast.
enum class MotorCommand { Released, Run, Lock };

// The parameters the dynamics read, in engineering units.
struct MotorInputs {
    std::uint16_t mode = 0;
    int setPoint = 0;  // unit by mode: 0.1 % duty, 0.01 A, commutations/s, RPM
    double maxSpeedRpm = 3000;
    double accelerationRpmPerS = 1000;  // 0: the speed jumps
    double decelerationRpmPerS = 1000;
    double commutationsPerRevolution = 12;
    double workingCurrentA = 3;  // full scale of the current-limit mode
    double maxCurrentA = 15;
    double maxPwmPermille = 1000;  // 0.1 % units
};

struct MotorOutputs {
    double pwmPermille = 0;  // signed, 0.1 % units
    double currentA = 0;
    double commutationsPerS = 0;
    double speedRpm = 0;
    double temperatureC = 25;
    double supplyVoltageV = 24;
    double supplyCurrentA = 0;
};

class MotorDynamics {
public:
    static constexpr double kAmbientC = 25.0;
    static constexpr double kSupplyV = 24.0;

    void run() { m_command = MotorCommand::Run; }
    void lock(int pwmPermille);
    void release() { m_command = MotorCommand::Released; }
    MotorCommand command() const { return m_command; }

    void advance(const MotorInputs& inputs, double seconds);
    MotorOutputs outputs(const MotorInputs& inputs) const;
    double speedRpm() const { return m_speedRpm; }
    double targetRpm(const MotorInputs& inputs) const;

private:
    double currentA(const MotorInputs& inputs, double pwmPermille) const;
    double pwmPermille(const MotorInputs& inputs) const;
    bool rampingUp(const MotorInputs& inputs) const;

    MotorCommand m_command = MotorCommand::Released;
    int m_lockPwm = 0;
    double m_speedRpm = 0;
    double m_temperatureC = kAmbientC;
    double m_seconds = 0;  // running time, for the temperature's small wander
};

}  // namespace sim
