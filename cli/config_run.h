#pragma once
// What config save, config diff and config load share once the port is open: their options,
// the link to the driver with its retries and Ctrl-C, the driver's identity, and the texts of
// failures, parts left out and differences.
#include "cli/command.h"
#include "driver/configuration_file.h"
#include "driver/configuration_diff.h"
#include "driver/configuration_transfer.h"
#include "driver/retrying_link.h"

#include <string>
#include <vector>

namespace cli::config {

using driver::configuration::ConfigurationFile;
using driver::configuration::DeviceIdentity;

struct Options {
    std::string file;
    bool store = false;
    bool withLink = false;
    bool force = false;
    unsigned retries = driver::RetryPolicy::kDefaultRetries;
};

// The driver at the command's address: every transaction that times out or comes back damaged
// is sent again up to `retries` times, and SIGINT/SIGTERM (held back while the command runs)
// end the run before its next transaction.
driver::RetryingLink linkTo(CommandContext& context, const Options& options);

// The device-information block as a configuration file names its driver.
struct IdentityRead {
    std::optional<DeviceIdentity> identity;
    std::optional<driver::configuration::Failure> failure;
};
IdentityRead readIdentity(driver::RetryingLink& link);

// The driver's communication block B (its link settings and node id), read before anything is
// compared or written: what a clone keeps of its own. Empty (and noted on standard error) when
// the driver has no such block.
struct LinkRead {
    std::optional<driver::configuration::GroupImage> commB;
    std::optional<driver::configuration::Failure> failure;
};
LinkRead readDriverLink(driver::RetryingLink& link);

// "ITEM: TEXT" on standard error, and the status it ends the command with: 4 for an SDO abort,
// 3 for anything else. A stop request is the signal's: still pending, it ends the program when
// the command returns, so the status is never seen.
int reportFailure(const driver::configuration::Failure& failure);
// One line on standard error per part the driver does not have.
void reportLeftOut(const std::vector<driver::configuration::LeftOut>& parts, const char* what);

// The differences as `diff` prints them: "system-a.rated-current: file 500 (5.00 A), driver 420 (4.20 A)".
std::vector<std::string> differenceLines(const driver::configuration::Configuration& expected,
                                         const driver::configuration::Configuration& actual, bool withLink);

int runSave(CommandContext& context, const Options& options);
int runDiff(CommandContext& context, const ConfigurationFile& file, const Options& options);
int runLoad(CommandContext& context, const ConfigurationFile& file, const Options& options);

}  // namespace cli::config
