// config save FILE: the driver's whole configuration read into a file. A part the driver does not
// have is left out and listed; any other failure (or Ctrl-C) ends the save with the file as it
// was, so that a file never holds a configuration with a part silently missing.
#include "cli/config_run.h"
#include "cli/output.h"
#include "driver/configuration_storage.h"
#include "platform/str_format.h"

#include <sys/stat.h>

namespace cli::config {
namespace {

bool exists(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

int failed(const driver::configuration::Failure& failure, const std::string& path) {
    const int status = reportFailure(failure);
    printError(exists(path) ? path + " was left as it was" : "no file was written");
    return status;
}

}  // namespace

int runSave(CommandContext& context, const Options& options) {
    driver::RetryingLink link = linkTo(context, options);
    const IdentityRead identity = readIdentity(link);
    if (!identity.identity) return failed(*identity.failure, options.file);
    const driver::configuration::ReadOutcome read = driver::configuration::readConfiguration(link);
    reportLeftOut(read.leftOut, "left out");
    if (read.failure) return failed(*read.failure, options.file);

    const ConfigurationFile file{*identity.identity, read.configuration};
    std::string error;
    if (!driver::configuration::replaceFile(options.file, driver::configuration::configurationText(file), error)) {
        printError(error);
        return kExitBadArguments;
    }
    int pdos = 0;
    for (const auto& pdo : file.configuration.pdos) pdos += pdo ? 1 : 0;
    printLines({platform::strprintf("saved %zu groups, %d PDOs%s of %s (firmware %s) at address %d to %s",
                                    file.configuration.groups.size(), pdos,
                                    file.configuration.sync ? " and the SYNC objects" : "", file.device.model.c_str(),
                                    file.device.firmware.c_str(), context.address, options.file.c_str())});
    return kExitOk;
}

}  // namespace cli::config
