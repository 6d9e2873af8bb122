// config load FILE: the file written into the driver (groups, PDOs, SYNC), read back and
// compared, then the link settings (--with-link) and the store command (--store). A load that
// ends early says which parts were written and which were not: every write sends absolute
// values, so running the same load again finishes it.
#include "cli/config_run.h"
#include "cli/connection.h"
#include "cli/output.h"
#include "driver/field_codec.h"
#include "platform/str_format.h"

namespace cli::config {
namespace {

using platform::strprintf;
using namespace driver::configuration;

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

int endedBeforeWriting(const Failure& failure) {
    const int status = reportFailure(failure);
    printError("nothing was written");
    return status;
}

// The steps of a load as a person follows them: the parts of the configuration, then the link
// settings and the store command if asked for.
struct Step {
    std::string name;
    PartState state = PartState::NotReached;
    std::string note;  // what a person needs to know of a step not (completely) written
};

Step stepOf(const PartOutcome& part) {
    Step step{part.item, part.state, {}};
    if (part.leftSwitchedOff)
        step.note = strprintf("switched off, with COB-ID 0x%08X, until it is written again", *part.leftSwitchedOff);
    // A stop comes before a transaction is sent, so a stopped part is simply not written; a
    // write whose answer never came may have reached the driver.
    else if (part.state == PartState::Failed && part.failure && !part.failure->aborted && !part.failure->stopped())
        step.note = "perhaps written in part";
    else if (part.state == PartState::Failed && part.failure)
        step.note = "the driver refused it: " + driver::failureText(*part.failure);
    return step;
}

std::string namesIn(const std::vector<Step>& steps, PartState state, bool withNotes) {
    std::string text;
    for (const Step& step : steps) {
        if (step.state != state) continue;
        if (!text.empty()) text += ", ";
        text += step.name;
        if (withNotes && !step.note.empty()) text += " (" + step.note + ")";
    }
    return text;
}

// What a load that did not write everything leaves behind, on standard error.
void reportUnfinished(const std::vector<Step>& steps, const std::optional<Failure>& ended) {
    if (ended)
        printError(ended->stopped() ? "the load was stopped by a signal at " + ended->item
                                    : "the load ended at " + ended->item + " (" + driver::failureText(*ended) + ")");
    const std::string written = namesIn(steps, PartState::Written, false);
    printError("written: " + (written.empty() ? std::string("nothing") : written));
    std::string notWritten = namesIn(steps, PartState::Failed, true);
    const std::string notReached = namesIn(steps, PartState::NotReached, false);
    if (!notReached.empty()) notWritten += (notWritten.empty() ? "" : ", ") + notReached;
    printError("not written: " + notWritten);
    // Every write sends absolute values: sent again, they leave the driver as one load would.
    if (ended && !ended->aborted) printError("running the same load again writes all of it");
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

class Load {
public:
    Load(CommandContext& context, const ConfigurationFile& file, const Options& options)
        : m_context(context), m_file(file), m_options(options), m_link(linkTo(context, options)) {}

    int run() {
        const IdentityRead identity = readIdentity(m_link);
        if (!identity.identity) return endedBeforeWriting(*identity.failure);
        if (!sameKind(*identity.identity, m_file.device, m_options.force)) return kExitBadArguments;
        const LinkRead driverLink = readDriverLink(m_link);
        if (driverLink.failure) return endedBeforeWriting(*driverLink.failure);

        const Configuration intended = intendedFor(m_file.configuration, driverLink.commB, m_options.withLink);
        // The link fields go last: the groups are written with the driver's own first.
        Configuration firstPass = intended;
        if (m_options.withLink && driverLink.commB)
            for (ConfigurationGroup& entry : firstPass.groups)
                if (entry.group == &driver::kCommParamsB) copyLinkFields(*driverLink.commB, entry.image);

        if (!write(firstPass)) return m_status;
        if (!readBack(intended, firstPass)) return m_status;
        if (m_options.withLink && !writeLink(intended)) return m_status;
        if (m_options.store && !store()) return m_status;
        if (m_refused) {
            reportUnfinished(m_steps, std::nullopt);
            return kExitSdoAbort;
        }
        return m_differences == 0 ? kExitOk : kExitDifferences;
    }

private:
    // The parts; false when the load ended there.
    bool write(const Configuration& configuration) {
        const WriteOutcome outcome = writeConfiguration(m_link, configuration);
        for (const PartOutcome& part : outcome.parts) {
            m_steps.push_back(stepOf(part));
            if (part.state == PartState::LeftOut) {
                printError(part.item + ": the driver does not have it (" + driver::failureText(*part.failure) + "); skipped");
                ++m_leftOut;
            } else if (part.state == PartState::Failed && part.failure->aborted) {
                printError(part.item + ": " + driver::failureText(*part.failure));
                m_refused = true;
            }
        }
        if (m_options.withLink && configuration.find(driver::kCommParamsB)) m_steps.push_back({"the link settings", PartState::NotReached, {}});
        if (m_options.store) m_steps.push_back({"the store command", PartState::NotReached, {}});
        if (!outcome.ended) return true;
        return end(*outcome.ended);
    }

    bool end(const Failure& failure) {
        // A stop is told once, by the summary.
        m_status = failure.stopped() ? kExitModbusFailure : reportFailure(failure);
        reportUnfinished(m_steps, failure);
        return false;
    }

    Step* step(const std::string& name) {
        for (Step& step : m_steps)
            if (step.name == name) return &step;
        return nullptr;
    }

    // Every part written is read back and compared with what was meant.
    bool readBack(const Configuration& intended, const Configuration& written) {
        const ReadOutcome read = readConfiguration(m_link, &written);
        if (read.failure) {
            m_status = reportFailure(*read.failure);
            printError("every part was written; reading it back to compare failed");
            return false;
        }
        std::vector<std::string> lines = differenceLines(intended, read.configuration, false);
        for (std::string& line : lines) line = "differs after loading: " + line;
        printLines(lines);
        m_differences = lines.size();
        printLines({strprintf("loaded %s into the driver at address %d: %zu differences, %d left out",
                              m_options.file.c_str(), m_context.address, lines.size(), m_leftOut)});
        return true;
    }

    // With --with-link, communication block B is written once more at the end, with the file's
    // link fields: from then on the driver may answer at other settings.
    bool writeLink(const Configuration& intended) {
        const ConfigurationGroup* commB = intended.find(driver::kCommParamsB);
        if (!commB) return true;
        const ModbusResult result = m_link.writeGroup(driver::kCommParamsB, commB->image.data());
        if (result != Success) return end(Failure::of("the link settings", result));
        step("the link settings")->state = PartState::Written;
        printLines({"link settings written; the driver is reached with " + linkText(commB->image) +
                    " once it uses them (they may need a store and a restart)"});
        return true;
    }

    bool store() {
        const driver::SdoResult stored = storeParameters(m_link);
        if (!stored.ok()) return end(Failure::of("the store command", stored));
        step("the store command")->state = PartState::Written;
        printLines({"stored (0x1010:1 \"save\")"});
        return true;
    }

    CommandContext& m_context;
    const ConfigurationFile& m_file;
    const Options& m_options;
    driver::RetryingLink m_link;
    std::vector<Step> m_steps;
    int m_leftOut = 0;
    bool m_refused = false;  // the driver aborted a PDO or SYNC write; the others went on
    std::size_t m_differences = 0;
    int m_status = kExitOk;
};

}  // namespace

int runLoad(CommandContext& context, const ConfigurationFile& file, const Options& options) {
    return Load(context, file, options).run();
}

}  // namespace cli::config
