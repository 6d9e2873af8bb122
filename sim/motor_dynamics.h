#pragma once
// A small brushed-DC motor model behind the driver's status block. In the duty-cycle and current
// modes the speed ramps towards the set-point at the configured acceleration and deceleration,
// and PWM and currents follow the speed. In the closed-loop speed modes a speed loop with the
// mode's PID parameters drives a motor (a first-order mechanical plant behind the armature's
// resistance, with a load that grows with the speed); the set-point it follows ramps at the
// acceleration and deceleration, and PWM and current are the loop's effort. The commutation
// frequency follows the speed, and the temperature drifts towards a level set by the current.
// Pure arithmetic: the caller says how much time has passed. The speed loop is integrated in fixed
// steps, so the motor moves the same whether time is advanced in small or large pieces.
#include <cstdint>

namespace sim {

// The driver's speed-control modes (system block A word 0).
enum class SpeedMode : std::uint16_t { DutyCycle = 0, CurrentLimit = 1, CommutationRate = 2, Rpm = 3 };

// What the motor is told: run at the set-point, hold with a lock PWM, or coast.
enum class MotorCommand { Released, Run, Lock };

// The speed loop's parameters as one PID block of the driver holds them: the gains act on the
// speed error as a fraction of the maximum speed and give the duty as a fraction of full PWM; the
// loop runs once every periodMs (the block's Td), so Ki and Kd are per run of the loop.
struct SpeedPid {
    double kp = 1.5;
    double ki = 0.2;
    double kd = 0;
    double periodMs = 10;
};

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
    SpeedPid pid;                  // the block of the mode: A for mode 2, B for mode 3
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
    // The step in which the speed loop's motor is integrated.
    static constexpr double kStepSeconds = 0.0005;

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
    bool inSpeedLoop(const MotorInputs& inputs) const;
    void advanceSpeedLoop(const MotorInputs& inputs, double seconds);
    void enterSpeedLoop(const MotorInputs& inputs);
    void stepSpeedLoop(const MotorInputs& inputs);
    void runController(const MotorInputs& inputs);

    MotorCommand m_command = MotorCommand::Released;
    int m_lockPwm = 0;
    double m_speedRpm = 0;
    double m_temperatureC = kAmbientC;
    double m_seconds = 0;  // running time, for the temperature's small wander

    // The speed loop, while the motor runs in a closed-loop mode.
    struct SpeedLoop {
        bool active = false;
        double pendingSeconds = 0;  // time not yet integrated: less than one step
        double setPointRpm = 0;     // the set-point after the acceleration ramp
        double integral = 0;        // duty, as a fraction of full PWM
        double lastSpeedRpm = 0;    // the speed at the controller's previous run
        long stepsSinceControl = 0;
        double duty = 0;            // the controller's output, held between its runs
        double appliedDuty = 0;     // what reaches the motor after the current limit
        double currentA = 0;        // signed armature current
    };
    SpeedLoop m_loop;
};

}  // namespace sim
