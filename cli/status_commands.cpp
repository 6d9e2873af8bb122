// status, info and ident: what the main window shows in its status, device-information and
// identification boxes, with the window's labels and texts.
#include "cli/commands.h"
#include "cli/field_values.h"
#include "cli/output.h"
#include "cli/stop_signals.h"
#include "driver/failure.h"
#include "driver/status_csv.h"
#include "driver/status_format.h"
#include "driver/modbus_master.h"
#include "platform/serial_device.h"

#include <array>
#include <chrono>
#include <memory>

namespace cli {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::chrono::milliseconds kWatchPeriod{100};
// How often a watch whose line is gone tries to open the device again.
constexpr std::chrono::milliseconds kReopenPeriod{250};

// ---- status ----

enum class StatusFormat { Text, Json, Csv };

// ---- status --csv: a header line, then one line per poll (driver/status_csv.h) ----

Json statusJson(const GroupWords& words, const driver::StatusTexts& texts) {
    Json labelled = Json::object();
    for (std::size_t i = 0; i < driver::kStatusFieldCount; ++i)
        labelled[labelKey(driver::statusFieldLabel(static_cast<driver::StatusField>(i)))] = texts[i];
    return Json{{"texts", labelled}, {"values", groupValuesJson(driver::kRealtimeStatus, words.data())}};
}

std::vector<std::string> statusLines(const driver::StatusTexts& texts) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < driver::kStatusFieldCount; ++i)
        lines.push_back(std::string(driver::statusFieldLabel(static_cast<driver::StatusField>(i))) + texts[i]);
    return lines;
}

ModbusResult readStatus(CommandContext& context, GroupWords& words) {
    return readGroupWords(context, driver::kRealtimeStatus, words);
}

void printStatus(StatusFormat format, const GroupWords& words, bool watching) {
    if (format == StatusFormat::Csv) {
        printLines({driver::statusCsvLine(std::chrono::system_clock::now(), words.data())});
        return;
    }
    const driver::StatusTexts texts = driver::formatRealtimeStatus(words.data());
    if (format == StatusFormat::Json) {
        printJson(statusJson(words, texts), watching);
        return;
    }
    std::vector<std::string> lines = statusLines(texts);
    if (watching) lines.emplace_back();  // a blank line between polls
    printLines(lines);
}

StatusFormat statusFormat(const CommandContext& context, bool csv) {
    if (csv) return StatusFormat::Csv;
    return context.json ? StatusFormat::Json : StatusFormat::Text;
}

int runStatusOnce(CommandContext& context, StatusFormat format) {
    GroupWords words;
    if (const ModbusResult result = readStatus(context, words); result != Success) return reportModbusFailure(result);
    if (format == StatusFormat::Csv) printLines({driver::statusCsvHeader()});
    printStatus(format, words, false);
    return kExitOk;
}

// A descriptor whose line hung up (a USB adapter pulled, the simulator restarted on its link)
// never answers again, even once the device is back: only a new open reaches it.
bool lineHungUp(const CModbusMaster& master) {
    return master.isOpen() && master.port().device().waitReadable(0) == platform::WaitResult::Hangup;
}

void pollStatus(CommandContext& context, StatusFormat format) {
    GroupWords words;
    const ModbusResult result = readStatus(context, words);
    if (result == Success) {
        printStatus(format, words, true);
        return;
    }
    printError(driver::failureText(result));
    if (context.reopen && lineHungUp(context.master)) {
        context.master.closePort();
        printError("the line hung up; the port is opened again once the device is back");
    }
}

// Polls every 100 ms until SIGINT or SIGTERM. A failed poll is reported on standard error and
// the next one tried, as the window keeps polling after a failure. After a hang-up the port is
// tried again every kReopenPeriod, sleeping in between, until it opens. An output that cannot
// be written (standard output, the frame log) ends the watch before its next poll.
int runStatusWatch(CommandContext& context, StatusFormat format) {
    if (format == StatusFormat::Csv) printLines({driver::statusCsvHeader()});
    auto nextPoll = std::chrono::steady_clock::now();
    for (;;) {
        if (stoppedOnWriteFailure()) return kExitWriteFailed;
        std::chrono::milliseconds period = kWatchPeriod;
        if (context.master.isOpen()) {
            pollStatus(context, format);
        } else if (context.reopen && context.reopen()) {
            printError("the port is open again");
            continue;  // poll at once
        } else {
            period = kReopenPeriod;
        }

        const auto now = std::chrono::steady_clock::now();
        nextPoll += period;
        if (nextPoll < now) nextPoll = now;  // a slow link lowers the rate; no backlog builds up
        if (waitForStopSignal(std::chrono::duration_cast<std::chrono::milliseconds>(nextPoll - now)))
            return stoppedOnWriteFailure() ? kExitWriteFailed : kExitOk;
    }
}

// ---- info ----

int runInfo(CommandContext& context) {
    GroupWords words;
    if (const ModbusResult result = readGroupWords(context, driver::kDeviceInfo, words); result != Success)
        return reportModbusFailure(result);
    const driver::DeviceInfoTexts texts = driver::formatDeviceInfo(words.data());
    if (context.json) {
        Json labelled = Json::object();
        for (std::size_t i = 0; i < driver::kDeviceInfoFieldCount; ++i)
            labelled[labelKey(driver::deviceInfoFieldLabel(static_cast<driver::DeviceInfoField>(i)))] = texts[i];
        printJson(Json{{"texts", labelled}, {"values", groupValuesJson(driver::kDeviceInfo, words.data())}});
        return kExitOk;
    }
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < driver::kDeviceInfoFieldCount; ++i)
        lines.push_back(std::string(driver::deviceInfoFieldLabel(static_cast<driver::DeviceInfoField>(i))) + texts[i]);
    printLines(lines);
    return kExitOk;
}

// ---- ident ----

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    if (text.empty()) return lines;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t end = text.find("\r\n", begin);
        lines.push_back(text.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
        if (end == std::string::npos) return lines;
        begin = end + 2;
    }
}

Json identificationJson(const std::vector<std::string>& lines) {
    Json objects = Json::array();
    for (const std::string& line : lines) {
        // Each line is "caption:value"; a value may itself hold colons.
        const std::size_t colon = line.find(':');
        objects.push_back(Json{{"caption", line.substr(0, colon)},
                               {"value", colon == std::string::npos ? std::string() : line.substr(colon + 1)}});
    }
    return Json{{"objects", objects}};
}

int runIdent(CommandContext& context) {
    std::string text;
    if (const ModbusResult result = context.master.readIdentificationText(context.address, text); result != Success)
        return reportModbusFailure(result);
    const std::vector<std::string> lines = splitLines(text);
    if (context.json)
        printJson(identificationJson(lines));
    else
        printLines(lines);
    return kExitOk;
}

}  // namespace

void addStatusCommands(CLI::App& app, Invocation& invocation) {
    CLI::App* status = app.add_subcommand("status", "Read the real-time status block (labels as in the window)");
    auto watch = std::make_shared<bool>(false);
    auto csv = std::make_shared<bool>(false);
    status->add_flag("--watch", *watch, "Read every 100 ms until SIGINT/SIGTERM, then exit 0");
    status->add_flag("--csv", *csv,
                     "A header line, then one line per poll: UTC time (ISO 8601, ms) and every field's raw value");
    status->callback([&invocation, watch, csv] {
        invocation = Invocation{};
        invocation.stopsOnSignal = *watch;
        invocation.excludesJson = *csv;
        invocation.run = [watching = *watch, asCsv = *csv](CommandContext& context) {
            const StatusFormat format = statusFormat(context, asCsv);
            return watching ? runStatusWatch(context, format) : runStatusOnce(context, format);
        };
    });

    CLI::App* info = app.add_subcommand("info", "Read the seven device-information fields");
    info->callback([&invocation] {
        invocation = Invocation{};
        invocation.run = runInfo;
    });

    CLI::App* ident = app.add_subcommand("ident", "Read the Modbus device identification objects");
    ident->callback([&invocation] {
        invocation = Invocation{};
        invocation.run = runIdent;
    });
}

}  // namespace cli
