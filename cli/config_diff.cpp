// config diff FILE: the file against the driver, writing nothing. It compares what a load would
// leave on this driver: its own link settings (unless --with-link) and the PDO COB-IDs of its
// own node id.
#include "cli/config_run.h"
#include "cli/output.h"

namespace cli::config {

int runDiff(CommandContext& context, const ConfigurationFile& file, const Options& options) {
    driver::RetryingLink link = linkTo(context, options);
    const IdentityRead identity = readIdentity(link);
    if (!identity.identity) return reportFailure(*identity.failure);
    const DeviceIdentity& driverIdentity = *identity.identity;
    if (driverIdentity.model != file.device.model || driverIdentity.firmware != file.device.firmware)
        printError("note: the file comes from " + file.device.model + " firmware " + file.device.firmware +
                   ", the driver is " + driverIdentity.model + " firmware " + driverIdentity.firmware);
    const LinkRead driverLink = readDriverLink(link);
    if (driverLink.failure) return reportFailure(*driverLink.failure);

    const driver::configuration::Configuration intended =
        driver::configuration::intendedFor(file.configuration, driverLink.commB, options.withLink);
    const driver::configuration::ReadOutcome read = driver::configuration::readConfiguration(link, &intended);
    reportLeftOut(read.leftOut, "not compared");
    if (read.failure) return reportFailure(*read.failure);
    const std::vector<std::string> lines = differenceLines(intended, read.configuration, options.withLink);
    printLines(lines);
    return lines.empty() ? kExitOk : kExitDifferences;
}

}  // namespace cli::config
