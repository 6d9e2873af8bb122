// config save FILE, config load FILE and config diff FILE: a driver's whole configuration (the
// parameter groups the pages configure, the PDO and SYNC objects) kept in a file and cloned onto
// other drivers. This file reads their command lines and checks everything that can be checked
// before the port is opened; the runs are config_save.cpp, config_load.cpp and config_diff.cpp.
#include "cli/commands.h"
#include "cli/config_run.h"
#include "cli/value_parse.h"
#include "driver/configuration_file.h"
#include "driver/configuration_storage.h"

#include <memory>

namespace cli {
namespace {

using config::Options;
using driver::configuration::ConfigurationFile;
using driver::configuration::parseConfiguration;
using driver::configuration::readConfigurationText;
using driver::configuration::saveTargetError;

// The options as typed; checked by the subcommand's callback.
struct Arguments {
    Options options;
    std::string retries = std::to_string(driver::RetryPolicy::kDefaultRetries);
};

void addRetriesOption(CLI::App& command, Arguments& arguments) {
    command
        .add_option("--retries", arguments.retries,
                    "Send a transaction that timed out or came back damaged again up to N times (0.." +
                        std::to_string(driver::RetryPolicy::kMaxRetries) + ", default " + arguments.retries + ")")
        ->type_name("N");
}

// An invocation that holds SIGINT and SIGTERM while it runs: the run looks for them between its
// transactions, says how far it got, and the signal then ends the program.
Invocation configInvocation(std::function<int(CommandContext&)> run, std::string file) {
    Invocation invocation;
    invocation.stopsOnSignal = true;
    invocation.files = {std::move(file)};
    invocation.run = std::move(run);
    return invocation;
}

// The options with their numbers checked, or the message why not.
Parsed<Options> checked(const Arguments& arguments) {
    const Parsed<std::int64_t> retries =
        parseInteger(arguments.retries, 0, driver::RetryPolicy::kMaxRetries, "--retries");
    if (!retries) return Parsed<Options>::fail(retries.error);
    Options options = arguments.options;
    options.retries = static_cast<unsigned>(*retries);
    return Parsed<Options>::ok(options);
}

Invocation prepareSave(const Arguments& arguments) {
    const Parsed<Options> options = checked(arguments);
    if (!options) return Invocation::failed(options.error);
    // A file that cannot be written is known before anything is read from the driver.
    if (const std::string error = saveTargetError(options->file); !error.empty()) return Invocation::failed(error);
    return configInvocation([options = *options](CommandContext& context) { return config::runSave(context, options); },
                            options->file);
}

using FileRun = int (*)(CommandContext&, const ConfigurationFile&, const Options&);

Invocation prepareWithFile(const Arguments& arguments, FileRun run) {
    const Parsed<Options> options = checked(arguments);
    if (!options) return Invocation::failed(options.error);
    // The file is read and checked here, before the port is opened: a bad file sends nothing.
    const Parsed<std::string> text = readConfigurationText(options->file);
    if (!text) return Invocation::failed(text.error);
    Parsed<ConfigurationFile> file = parseConfiguration(*text);
    if (!file) return Invocation::failed(options->file + ": " + file.error);
    return configInvocation([file = *file.value, options = *options, run](CommandContext& context) {
        return run(context, file, options);
    }, options->file);
}

}  // namespace

void addConfigCommands(CLI::App& app, Invocation& invocation) {
    CLI::App* config = app.add_subcommand(
        "config", "Save a driver's configuration to a file, load it into a driver, compare the two");
    config->require_subcommand(1);

    auto save = std::make_shared<Arguments>();
    CLI::App* saveCommand = config->add_subcommand(
        "save", "Read every configuration group and the PDO and SYNC objects into FILE (JSON)");
    saveCommand->add_option("FILE", save->options.file, "The configuration file to write")->required();
    addRetriesOption(*saveCommand, *save);
    saveCommand->callback([&invocation, save] { invocation = prepareSave(*save); });

    auto load = std::make_shared<Arguments>();
    CLI::App* loadCommand = config->add_subcommand(
        "load", "Write FILE into the driver (groups, then PDOs and SYNC), read it back and report each difference");
    loadCommand->add_option("FILE", load->options.file, "A file of config save")->required();
    loadCommand->add_flag("--store", load->options.store, "End with the store command (0x1010:1 \"save\")");
    loadCommand->add_flag("--with-link", load->options.withLink,
                          "Also write the RS-485 address, speed, parity and the CANopen node id, last");
    loadCommand->add_flag("--force", load->options.force, "Load a file of another model or firmware");
    addRetriesOption(*loadCommand, *load);
    loadCommand->callback([&invocation, load] { invocation = prepareWithFile(*load, config::runLoad); });

    auto diff = std::make_shared<Arguments>();
    CLI::App* diffCommand = config->add_subcommand("diff", "Compare FILE with the driver, writing nothing");
    diffCommand->add_option("FILE", diff->options.file, "A file of config save")->required();
    diffCommand->add_flag("--with-link", diff->options.withLink, "Also compare the RS-485 settings and the node id");
    addRetriesOption(*diffCommand, *diff);
    diffCommand->callback([&invocation, diff] { invocation = prepareWithFile(*diff, config::runDiff); });
}

}  // namespace cli
