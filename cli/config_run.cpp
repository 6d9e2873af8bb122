/*
 * Builds the retrying link used by the config commands, reads the driver's identity and
 * communication block B, turns a failure into a standard-error line and an exit status, and
 * formats differences as text lines.
 */
#include "cli/config_run.h"

#include "cli/field_values.h"
#include "cli/output.h"
#include "cli/stop_signals.h"

namespace cli::config {

using driver::configuration::Failure;

driver::RetryingLink linkTo(CommandContext& context, const Options& options) {
    driver::RetryPolicy policy;
    policy.retries = options.retries;
    policy.stopRequested = stopSignalPending;
    return driver::RetryingLink(context.master, context.address, std::move(policy));
}

IdentityRead readIdentity(driver::RetryingLink& link) {
    driver::configuration::GroupImage image{};
    const ModbusResult result = link.readGroup(driver::kDeviceInfo, image.data());
    if (result != Success) return {std::nullopt, Failure::of("device information", result)};
    return {driver::configuration::deviceIdentity(image), std::nullopt};
}

LinkRead readDriverLink(driver::RetryingLink& link) {
    driver::configuration::GroupImage image{};
    const ModbusResult result = link.readGroup(driver::kCommParamsB, image.data());
    if (result == Success) return {image, std::nullopt};
    // A group the driver lacks is not a failure: both optionals come back empty and callers go on
    // without a node id. Any other result is a failure named "comm-b".
    if (!driver::configuration::isAbsent(result)) return {std::nullopt, Failure::of("comm-b", result)};
    printError("note: the driver has no group comm-b (" + driver::failureText(result) +
               "): its node id is not known, so the PDO COB-IDs are taken as the file has them");
    return {};
}

int reportFailure(const Failure& failure) {
    // A stop is checked before aborted decides the status, so a stopped failure always gives the
    // Modbus-failure status.
    if (failure.stopped()) {
        printError("stopped by a signal before " + failure.item);
        return kExitModbusFailure;
    }
    printError(failure.item + ": " + driver::failureText(failure));
    return failure.aborted ? kExitSdoAbort : kExitModbusFailure;
}

void reportLeftOut(const std::vector<driver::configuration::LeftOut>& parts, const char* what) {
    for (const driver::configuration::LeftOut& part : parts)
        printError(part.item + ": the driver does not have it (" + part.reason + "); " + what);
}

std::vector<std::string> differenceLines(const driver::configuration::Configuration& expected,
                                         const driver::configuration::Configuration& actual, bool withLink) {
    std::vector<std::string> lines;
    // differences renders values with fieldValueText, and each Difference becomes one line with
    // the file's value before the driver's.
    for (const driver::configuration::Difference& difference :
         driver::configuration::differences(expected, actual, withLink, fieldValueText))
        lines.push_back(difference.name + ": file " + difference.expected + ", driver " + difference.actual);
    return lines;
}

}  // namespace cli::config
