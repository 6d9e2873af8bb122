// config save FILE, config load FILE and config diff FILE: a driver's whole configuration (the
// parameter groups the pages configure, the PDO and SYNC objects) kept in a file and cloned onto
// other drivers.
#include "cli/commands.h"
#include "cli/config_file.h"
#include "cli/config_storage.h"
#include "cli/connection.h"
#include "cli/field_values.h"
#include "cli/output.h"
#include "driver/field_codec.h"
#include "driver/modbus_master.h"
#include "platform/str_format.h"

#include <memory>

using platform::strprintf;

namespace cli {
namespace {

using driver::FieldSpec;
using driver::RegisterGroup;
using driver::SdoResult;
using driver::configuration::GroupImage;
using driver::configuration::PdoConfiguration;
using driver::configuration::SyncConfiguration;
namespace canopen = driver::canopen;
namespace configuration = driver::configuration;

// The answer of a driver without the registers asked for.
constexpr ModbusResult kIllegalDataAddress = 2;

struct ConfigOptions {
    std::string file;
    bool store = false;
    bool withLink = false;
    bool force = false;
};

// ---- reading a driver ----

// What ended a read or a load: a Modbus failure (exit 3) or an SDO abort (exit 4), and whether
// anything was left out or differed on the way.
struct Outcome {
    int exitCode = kExitOk;
    int skipped = 0;
    int differences = 0;

    bool fatal() const { return exitCode == kExitModbusFailure; }
    void failModbus(ModbusResult result, const std::string& what) {
        printError(what + ": " + CModbusMaster::resultText(static_cast<unsigned>(result)));
        exitCode = kExitModbusFailure;
    }
    void abort(const std::string& what, const SdoResult& failure) {
        printError(what + ": " + failure.failureText());
        if (exitCode == kExitOk) exitCode = kExitSdoAbort;
    }
};

// A group the driver has no registers for is left out (reported); any other failure ends it.
bool readGroup(CommandContext& context, const RegisterGroup& group, GroupImage& image, Outcome& outcome) {
    GroupWords words;
    const ModbusResult result = readGroupWords(context, group, words);
    if (result == kIllegalDataAddress) {
        printError("group " + std::string(group.name) + ": the driver has no such registers (exception 2); left out");
        ++outcome.skipped;
        return false;
    }
    if (result != Success) {
        outcome.failModbus(result, "group " + std::string(group.name));
        return false;
    }
    std::copy(words.begin(), words.end(), image.begin());
    return true;
}

// An SDO failure that is an exchange failure (time-out, a lost line) ends the run; an abort, or a
// driver without the SDO tunnel, leaves that object out.
bool readObject(const SdoResult& failure, const std::string& what, Outcome& outcome) {
    if (failure.result != Success && failure.result != kIllegalDataAddress) {
        outcome.failModbus(failure.result, what);
        return false;
    }
    printError(what + ": " + failure.failureText() + "; left out");
    ++outcome.skipped;
    return false;
}

// Reads the groups and objects `wanted` holds (all of them when null).
Configuration readConfiguration(CommandContext& context, const Configuration* wanted, Outcome& outcome) {
    Configuration read;
    const canopen::SdoLink link{context.master, context.address};
    for (const RegisterGroup* group : configuration::configurationGroups()) {
        if (wanted && !wanted->find(*group)) continue;
        ConfigurationGroup entry{group};
        if (readGroup(context, *group, entry.image, outcome)) read.groups.push_back(entry);
        if (outcome.fatal()) return read;
    }
    for (int row = 0; row < canopen::kPdoRows; ++row) {
        if (wanted && !wanted->pdos[static_cast<std::size_t>(row)]) continue;
        auto pdo = configuration::readPdo(link, row);
        if (pdo.value)
            read.pdos[static_cast<std::size_t>(row)] = std::move(pdo.value);
        else if (!readObject(pdo.failure, canopen::rowName(row), outcome) && outcome.fatal())
            return read;
    }
    if (!wanted || wanted->sync) {
        auto sync = configuration::readSync(link);
        if (sync.value)
            read.sync = sync.value;
        else
            readObject(sync.failure, "SYNC", outcome);
    }
    return read;
}

Parsed<DeviceIdentity> readIdentity(CommandContext& context) {
    GroupWords words;
    if (const ModbusResult result = readGroupWords(context, driver::kDeviceInfo, words); result != Success)
        return Parsed<DeviceIdentity>::fail("device information: " +
                                            CModbusMaster::resultText(static_cast<unsigned>(result)));
    GroupImage image{};
    std::copy(words.begin(), words.end(), image.begin());
    return Parsed<DeviceIdentity>::ok(deviceIdentity(image));
}

// ---- what a file asks of a driver ----

unsigned nodeIdOf(const GroupImage& commB) {
    return static_cast<unsigned>(driver::fieldInteger(driver::comm_b::kNodeId, commB.data()));
}

// The configuration as it is to be on this driver: without --with-link the link fields are the
// driver's own (`driverCommB`), and the PDO identifiers of the predefined connection set follow
// the node id the driver will have.
Configuration intendedFor(const Configuration& file, const std::optional<GroupImage>& driverCommB, bool withLink) {
    Configuration intended = file;
    const ConfigurationGroup* fileCommB = file.find(driver::kCommParamsB);
    if (!fileCommB) return intended;
    for (ConfigurationGroup& entry : intended.groups)
        if (entry.group == &driver::kCommParamsB && !withLink && driverCommB)
            configuration::copyLinkFields(*driverCommB, entry.image);
    const unsigned fromNode = nodeIdOf(fileCommB->image);
    const unsigned toNode = withLink || !driverCommB ? fromNode : nodeIdOf(*driverCommB);
    for (int row = 0; row < canopen::kPdoRows; ++row)
        if (auto& pdo = intended.pdos[static_cast<std::size_t>(row)])
            pdo->cobId = configuration::cobIdForNode(row, pdo->cobId, fromNode, toNode);
    return intended;
}

// ---- comparing ----

bool fieldCompared(const RegisterGroup& group, const FieldSpec& field, bool withLink) {
    return withLink || !configuration::isLinkField(group, field);
}

// The words a group's read and write carry (system block A leaves five out).
bool wordTransferred(const RegisterGroup& group, unsigned word) {
    if (group.transfers.empty()) return word < group.count;
    for (const driver::WordRange& range : group.transfers)
        if (word >= range.first && word < range.first + range.count) return true;
    return false;
}

bool wordNamed(const RegisterGroup& group, unsigned word) {
    for (const FieldSpec& field : group.fields)
        if (word == field.word || (driver::isPair(field.kind) && word == field.word + 1u)) return true;
    return false;
}

std::vector<std::string> groupDifferences(const RegisterGroup& group, const GroupImage& expected,
                                          const GroupImage& actual, bool withLink) {
    std::vector<std::string> lines;
    const std::string prefix = std::string(group.name) + ".";
    for (const FieldSpec& field : group.fields) {
        if (!fieldCompared(group, field, withLink)) continue;
        const std::string want = fieldValueText(field, expected.data());
        const std::string have = fieldValueText(field, actual.data());
        const unsigned words = driver::isPair(field.kind) ? 2 : 1;
        if (!std::equal(expected.begin() + field.word, expected.begin() + field.word + words, actual.begin() + field.word))
            lines.push_back(prefix + std::string(field.name) + ": file " + want + ", driver " + have);
    }
    for (unsigned word = 0; word < group.count; ++word)
        if (wordTransferred(group, word) && !wordNamed(group, word) && expected[word] != actual[word])
            lines.push_back(strprintf("%sw%u: file 0x%04X, driver 0x%04X", prefix.c_str(), word,
                                      unsigned{expected[word]}, unsigned{actual[word]}));
    return lines;
}

std::string mappingText(const std::vector<std::uint32_t>& mapping) {
    std::string text = "[";
    for (std::size_t i = 0; i < mapping.size(); ++i) text += strprintf(i ? " 0x%08X" : "0x%08X", mapping[i]);
    return text + "]";
}

std::vector<std::string> pdoDifferences(int row, const PdoConfiguration& expected, const PdoConfiguration& actual) {
    std::vector<std::string> lines;
    const std::string name = canopen::rowName(row) + ".";
    auto compare = [&](const char* what, std::uint32_t want, std::uint32_t have, const char* format) {
        if (want != have)
            lines.push_back(name + what + ": file " + strprintf(format, want) + ", driver " + strprintf(format, have));
    };
    compare("cob-id", expected.cobId, actual.cobId, "0x%08X");
    compare("transmission-type", expected.transmissionType, actual.transmissionType, "%u");
    compare("inhibit-time", expected.inhibitTime, actual.inhibitTime, "%u");
    compare("event-time", expected.eventTime, actual.eventTime, "%u");
    if (expected.mapping != actual.mapping)
        lines.push_back(name + "mapping: file " + mappingText(expected.mapping) + ", driver " + mappingText(actual.mapping));
    return lines;
}

std::vector<std::string> syncDifferences(const SyncConfiguration& expected, const SyncConfiguration& actual) {
    std::vector<std::string> lines;
    auto compare = [&](const char* what, std::uint32_t want, std::uint32_t have, const char* format) {
        if (want != have)
            lines.push_back(std::string("SYNC.") + what + ": file " + strprintf(format, want) + ", driver " +
                            strprintf(format, have));
    };
    compare("cob-id", expected.cobId, actual.cobId, "0x%08X");
    compare("cycle-period", expected.cyclePeriod, actual.cyclePeriod, "%u us");
    compare("window-length", expected.windowLength, actual.windowLength, "%u us");
    return lines;
}

// Every difference between what a configuration holds and what was read, one line each; the
// objects that could not be read are not compared (they were reported when they were read).
std::vector<std::string> differences(const Configuration& expected, const Configuration& actual, bool withLink) {
    std::vector<std::string> lines;
    for (const ConfigurationGroup& entry : expected.groups)
        if (const ConfigurationGroup* read = actual.find(*entry.group)) {
            const auto found = groupDifferences(*entry.group, entry.image, read->image, withLink);
            lines.insert(lines.end(), found.begin(), found.end());
        }
    for (int row = 0; row < canopen::kPdoRows; ++row) {
        const auto& want = expected.pdos[static_cast<std::size_t>(row)];
        const auto& have = actual.pdos[static_cast<std::size_t>(row)];
        if (want && have) {
            const auto found = pdoDifferences(row, *want, *have);
            lines.insert(lines.end(), found.begin(), found.end());
        }
    }
    if (expected.sync && actual.sync) {
        const auto found = syncDifferences(*expected.sync, *actual.sync);
        lines.insert(lines.end(), found.begin(), found.end());
    }
    return lines;
}

// ---- config save ----

int runSave(CommandContext& context, const ConfigOptions& options) {
    const Parsed<DeviceIdentity> identity = readIdentity(context);
    if (!identity) {
        printError(identity.error);
        return kExitModbusFailure;
    }
    Outcome outcome;
    Configuration configuration = readConfiguration(context, nullptr, outcome);
    if (outcome.fatal()) return outcome.exitCode;  // no file rather than half a configuration
    configuration.device = *identity;
    if (std::string error; !replaceFile(options.file, configurationText(configuration), error)) {
        printError(error);
        return kExitBadArguments;
    }
    int pdos = 0;
    for (const auto& pdo : configuration.pdos) pdos += pdo ? 1 : 0;
    printLines({strprintf("saved %zu groups, %d PDOs%s of %s (firmware %s) at address %d to %s",
                          configuration.groups.size(), pdos, configuration.sync ? " and the SYNC objects" : "",
                          identity->model.c_str(), identity->firmware.c_str(), context.address,
                          options.file.c_str())});
    return kExitOk;
}

// ---- config diff ----

// The file, or kExitBadArguments after saying why not; nothing has been sent then.
Parsed<Configuration> loadFile(const std::string& path) {
    const Parsed<std::string> text = readConfigurationText(path);
    if (!text) return Parsed<Configuration>::fail(text.error);
    Parsed<Configuration> configuration = parseConfiguration(*text);
    if (!configuration) return Parsed<Configuration>::fail(path + ": " + configuration.error);
    return configuration;
}

// The driver's communication block B, when the file has one and the driver answers for it.
std::optional<GroupImage> driverCommB(CommandContext& context, const Configuration& file, Outcome& outcome) {
    if (!file.find(driver::kCommParamsB)) return std::nullopt;
    GroupImage image{};
    if (!readGroup(context, driver::kCommParamsB, image, outcome)) return std::nullopt;
    return image;
}

int runDiff(CommandContext& context, const Configuration& file, const ConfigOptions& options) {
    const Parsed<DeviceIdentity> identity = readIdentity(context);
    if (!identity) {
        printError(identity.error);
        return kExitModbusFailure;
    }
    if (identity->model != file.device.model || identity->firmware != file.device.firmware)
        printError("note: the file comes from " + file.device.model + " firmware " + file.device.firmware +
                   ", the driver is " + identity->model + " firmware " + identity->firmware);
    Outcome outcome;
    const std::optional<GroupImage> commB = driverCommB(context, file, outcome);
    if (outcome.fatal()) return outcome.exitCode;
    const Configuration intended = intendedFor(file, commB, options.withLink);
    const Configuration actual = readConfiguration(context, &intended, outcome);
    if (outcome.fatal()) return outcome.exitCode;
    const std::vector<std::string> lines = differences(intended, actual, options.withLink);
    printLines(lines);
    if (!lines.empty()) return kExitDifferences;
    return outcome.exitCode;
}

// ---- config load ----

// Refuses a file from another model or firmware unless forced; nothing has been written then.
bool sameKind(const DeviceIdentity& driver, const DeviceIdentity& file, bool force) {
    if (driver.model == file.model && driver.firmware == file.firmware) return true;
    const std::string what = "the file comes from " + file.model + " firmware " + file.firmware + ", the driver is " +
                             driver.model + " firmware " + driver.firmware;
    if (force) {
        printError("note: " + what + "; loading it as --force asks");
        return true;
    }
    printError(what + "; nothing was written (--force loads it all the same)");
    return false;
}

void writeGroups(CommandContext& context, const Configuration& intended, Outcome& outcome) {
    for (const ConfigurationGroup& entry : intended.groups) {
        const ModbusResult result = context.master.writeGroup(context.address, *entry.group, entry.image.data());
        if (result == kIllegalDataAddress) {
            printError("group " + std::string(entry.group->name) + ": the driver has no such registers (exception 2); skipped");
            ++outcome.skipped;
        } else if (result != Success) {
            outcome.failModbus(result, "group " + std::string(entry.group->name));
            return;
        }
    }
}

void writeObjects(CommandContext& context, const Configuration& intended, Outcome& outcome) {
    const canopen::SdoLink link{context.master, context.address};
    for (int row = 0; row < canopen::kPdoRows; ++row) {
        const auto& pdo = intended.pdos[static_cast<std::size_t>(row)];
        if (!pdo) continue;
        const SdoResult written = configuration::writePdo(link, row, *pdo);
        if (written.ok()) continue;
        if (written.result != Success && written.result != kIllegalDataAddress) {
            outcome.failModbus(written.result, canopen::rowName(row));
            return;
        }
        outcome.abort(canopen::rowName(row), written);
    }
    if (intended.sync) {
        const SdoResult written = configuration::writeSync(link, *intended.sync);
        if (!written.ok() && written.result != Success && written.result != kIllegalDataAddress)
            outcome.failModbus(written.result, "SYNC");
        else if (!written.ok())
            outcome.abort("SYNC", written);
    }
}

// The link settings of a communication block B, as the options that reach the driver with them.
std::string linkText(const GroupImage& commB) {
    using namespace driver::comm_b;
    const auto address = driver::fieldInteger(kRs485Address, commB.data());
    const auto baud = driver::fieldInteger(kRs485Baud, commB.data());
    const std::string_view parity = parityOptionText(static_cast<int>(driver::fieldInteger(kRs485Parity, commB.data())));
    std::string text = strprintf("--address %lld --baud %lld", static_cast<long long>(address), static_cast<long long>(baud));
    if (!parity.empty()) text += " --parity " + std::string(parity);
    return text + strprintf(" (CANopen node id %u)", nodeIdOf(commB));
}

// With --with-link, communication block B is written once more at the end, with the file's link
// fields: from then on the driver may answer at other settings.
void writeLink(CommandContext& context, const Configuration& file, Outcome& outcome) {
    const ConfigurationGroup* commB = file.find(driver::kCommParamsB);
    if (!commB) return;
    const ModbusResult result = context.master.writeGroup(context.address, driver::kCommParamsB, commB->image.data());
    if (result != Success) {
        outcome.failModbus(result, "link settings (group comm-b)");
        return;
    }
    printLines({"link settings written; the driver is reached with " + linkText(commB->image) +
                " once it uses them (they may need a store and a restart)"});
}

void storeConfiguration(CommandContext& context, Outcome& outcome) {
    const SdoResult stored = canopen::storeParameters(canopen::SdoLink{context.master, context.address});
    if (stored.ok()) {
        printLines({"stored (0x1010:1 \"save\")"});
        return;
    }
    if (stored.result != Success) outcome.failModbus(stored.result, "store");
    else outcome.abort("store", stored);
}

int runLoad(CommandContext& context, const Configuration& file, const ConfigOptions& options) {
    const Parsed<DeviceIdentity> identity = readIdentity(context);
    if (!identity) {
        printError(identity.error);
        return kExitModbusFailure;
    }
    if (!sameKind(*identity, file.device, options.force)) return kExitBadArguments;
    Outcome outcome;
    const std::optional<GroupImage> commB = driverCommB(context, file, outcome);
    if (outcome.fatal()) return outcome.exitCode;
    const Configuration intended = intendedFor(file, commB, options.withLink);
    // The link fields go last: the groups are written with the driver's own first.
    const Configuration firstPass = options.withLink ? intendedFor(file, commB, false) : intended;
    writeGroups(context, firstPass, outcome);
    if (outcome.fatal()) return outcome.exitCode;
    writeObjects(context, intended, outcome);
    if (outcome.fatal()) return outcome.exitCode;

    const Configuration readBack = readConfiguration(context, &firstPass, outcome);
    if (outcome.fatal()) return outcome.exitCode;
    std::vector<std::string> lines = differences(intended, readBack, false);
    for (std::string& line : lines) line = "differs after loading: " + line;
    printLines(lines);
    printLines({strprintf("loaded %s into the driver at address %d: %zu differences, %d left out",
                          options.file.c_str(), context.address, lines.size(), outcome.skipped)});

    if (options.withLink) writeLink(context, file, outcome);
    if (options.store && !outcome.fatal()) storeConfiguration(context, outcome);
    if (outcome.exitCode != kExitOk) return outcome.exitCode;
    return lines.empty() ? kExitOk : kExitDifferences;
}

// ---- the commands ----

Invocation prepareWithFile(const ConfigOptions& options,
                           int (*run)(CommandContext&, const Configuration&, const ConfigOptions&)) {
    // The file is read and checked here, before the port is opened: a bad file sends nothing.
    Parsed<Configuration> file = loadFile(options.file);
    if (!file) return Invocation::failed(file.error);
    Invocation invocation;
    invocation.files = {options.file};
    invocation.run = [file = *file.value, options, run](CommandContext& context) { return run(context, file, options); };
    return invocation;
}

}  // namespace

void addConfigCommands(CLI::App& app, Invocation& invocation) {
    CLI::App* config = app.add_subcommand(
        "config", "Save a driver's configuration to a file, load it into a driver, compare the two");
    config->require_subcommand(1);

    auto saveOptions = std::make_shared<ConfigOptions>();
    CLI::App* save = config->add_subcommand(
        "save", "Read every configuration group and the PDO and SYNC objects into FILE (JSON)");
    save->add_option("FILE", saveOptions->file, "The configuration file to write")->required();
    save->callback([&invocation, saveOptions] {
        // A file that cannot be written is known before anything is read from the driver.
        if (const std::string error = saveTargetError(saveOptions->file); !error.empty()) {
            invocation = Invocation::failed(error);
            return;
        }
        invocation = Invocation{};
        invocation.files = {saveOptions->file};
        invocation.run = [options = *saveOptions](CommandContext& context) { return runSave(context, options); };
    });

    auto loadOptions = std::make_shared<ConfigOptions>();
    CLI::App* load = config->add_subcommand(
        "load", "Write FILE into the driver (groups, then PDOs and SYNC), read it back and report each difference");
    load->add_option("FILE", loadOptions->file, "A file of config save")->required();
    load->add_flag("--store", loadOptions->store, "End with the store command (0x1010:1 \"save\")");
    load->add_flag("--with-link", loadOptions->withLink,
                   "Also write the RS-485 address, speed, parity and the CANopen node id, last");
    load->add_flag("--force", loadOptions->force, "Load a file of another model or firmware");
    load->callback([&invocation, loadOptions] { invocation = prepareWithFile(*loadOptions, runLoad); });

    auto diffOptions = std::make_shared<ConfigOptions>();
    CLI::App* diff = config->add_subcommand("diff", "Compare FILE with the driver, writing nothing");
    diff->add_option("FILE", diffOptions->file, "A file of config save")->required();
    diff->add_flag("--with-link", diffOptions->withLink, "Also compare the RS-485 settings and the node id");
    diff->callback([&invocation, diffOptions] { invocation = prepareWithFile(*diffOptions, runDiff); });
}

}  // namespace cli
