// run, stop, lock and release: the motor buttons of the main window as commands.
#include "cli/commands.h"
#include "cli/output.h"
#include "cli/value_parse.h"
#include "driver/modbus_master.h"

#include <memory>

namespace cli {
namespace {

// The upper bound of the PWM that lock accepts.
constexpr std::int64_t kMaxLockPwm = 999;

// Success gives exit status 0; any other result is reported and mapped to an exit status by
// reportModbusFailure.
int finish(ModbusResult result) { return result == Success ? kExitOk : reportModbusFailure(result); }

Invocation prepareValueCommand(const std::string& text, std::int64_t min, std::int64_t max, const char* what,
                               ModbusResult (*send)(CommandContext&, int)) {
    // The value is checked while the command line is parsed, so an out-of-range value fails before
    // anything is sent.
    const Parsed<std::int64_t> value = parseInteger(text, min, max, what);
    if (!value) return Invocation::failed(value.error);
    Invocation invocation;
    // The narrowing to int is safe only because the range check has already passed.
    invocation.run = [send, value = static_cast<int>(*value)](CommandContext& context) {
        return finish(send(context, value));
    };
    return invocation;
}

Invocation prepareFixedCommand(ModbusResult (*send)(CommandContext&)) {
    Invocation invocation;
    invocation.run = [send](CommandContext& context) { return finish(send(context)); };
    return invocation;
}

ModbusResult sendRun(CommandContext& context, int setpoint) {
    return context.master.writeSpeedCommand(context.address, setpoint);
}
// Stop writes set-point 0 to the same register that run writes.
ModbusResult sendStop(CommandContext& context) { return context.master.writeSpeedCommand(context.address, 0); }
ModbusResult sendLock(CommandContext& context, int pwm) { return context.master.writeLockPwm(context.address, pwm); }
ModbusResult sendRelease(CommandContext& context) { return context.master.writeRelease(context.address); }

}  // namespace

void addMotorCommands(CLI::App& app, Invocation& invocation) {
    // Each value lives in a shared_ptr held by its callback, so the string CLI11 fills stays alive
    // until the callback parses it.
    auto setpoint = std::make_shared<std::string>();
    CLI::App* run = app.add_subcommand(
        "run", "Run at a set-point (register 0x0040; its unit follows the speed-control mode)");
    run->add_option("SETPOINT", *setpoint, "Set-point, -32768..32767")->required();
    run->callback([&invocation, setpoint] {
        // The set-point range is that of a signed 16-bit register, -32768..32767.
        invocation = prepareValueCommand(*setpoint, -32768, 32767, "SETPOINT", sendRun);
    });

    CLI::App* stop = app.add_subcommand("stop", "Stop: set-point 0 to register 0x0040");
    stop->callback([&invocation] { invocation = prepareFixedCommand(sendStop); });

    auto pwm = std::make_shared<std::string>();
    CLI::App* lock = app.add_subcommand("lock", "Hold the motor with a self-lock PWM (register 0x0042)");
    lock->add_option("PWM", *pwm, "Self-lock PWM, 0..999")->required();
    lock->callback([&invocation, pwm] { invocation = prepareValueCommand(*pwm, 0, kMaxLockPwm, "PWM", sendLock); });

    CLI::App* release = app.add_subcommand("release", "Release the motor (1 to register 0x0044)");
    release->callback([&invocation] { invocation = prepareFixedCommand(sendRelease); });
}

}  // namespace cli
