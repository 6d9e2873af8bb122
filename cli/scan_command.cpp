// scan: which drivers are on the line, at which address, speed and parity. Every address of the
// range gets one read of the device information block with a short time-out; what answers is
// printed as it is found. By default at the connection options' speed and parity, with
// --all-settings at every speed and parity of the window's lists.
#include "cli/commands.h"
#include "cli/connection.h"
#include "cli/output.h"
#include "cli/scan_progress.h"
#include "cli/stop_signals.h"
#include "driver/modbus_master.h"
#include "driver/open_failure_text.h"
#include "driver/status_format.h"
#include "platform/line_choices.h"
#include "platform/line_name.h"
#include "platform/port_names.h"
#include "platform/serial_device.h"
#include "platform/str_format.h"

#include <iostream>
#include <memory>

namespace cli {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::int64_t kMinTimeoutMs = 10;
constexpr std::int64_t kMaxTimeoutMs = 5000;
constexpr std::int64_t kMaxAddress = 247;

struct ScanArguments {
    bool allSettings = false;
    std::string timeout = "100";
    std::string addresses = "1-128";  // the addresses the window's seven address bits give
};

struct ScanPlan {
    bool allSettings;
    unsigned timeoutMs;
    int firstAddress;
    int lastAddress;
};

struct LineSetting {
    int baud;
    int parityChoice;  // index into platform::kParityChoices
};

struct Answer {
    int address;
    LineSetting setting;
    ModbusResult result;  // Success, or the exception the driver answered with
    driver::DeviceInfoTexts texts;  // with Success
};

std::string parityName(const LineSetting& setting) {
    return std::string(platform::kParityChoices[static_cast<std::size_t>(setting.parityChoice)].name);
}

// "A-B" or a single address.
Parsed<std::pair<int, int>> parseAddressRange(const std::string& text) {
    using Result = Parsed<std::pair<int, int>>;
    const std::size_t dash = text.find('-', 1);
    const std::string firstText = text.substr(0, dash);
    const std::string lastText = dash == std::string::npos ? firstText : text.substr(dash + 1);
    const Parsed<std::int64_t> first = parseInteger(firstText, 1, kMaxAddress, "--addresses");
    if (!first) return Result::fail(first.error);
    const Parsed<std::int64_t> last = parseInteger(lastText, 1, kMaxAddress, "--addresses");
    if (!last) return Result::fail(last.error);
    if (*first > *last) return Result::fail("--addresses: '" + text + "' ends before it starts");
    return Result::ok({static_cast<int>(*first), static_cast<int>(*last)});
}

std::vector<LineSetting> settingsToScan(const ScanPlan& plan, const Connection& connection) {
    if (!plan.allSettings) return {{connection.baud, connection.parityChoice}};
    std::vector<LineSetting> settings;
    for (int baud : platform::kListedBaudRates)
        for (std::size_t parity = 0; parity < platform::kParityChoices.size(); ++parity)
            settings.push_back({baud, static_cast<int>(parity)});
    return settings;
}

// ---- output ----

// "37  19200 o1  设备标识:0x5403  版本号:1.03  设备型号:QOVA-TK3"
std::string answerLine(const Answer& answer) {
    std::string line = platform::strprintf("%d  %d %s", answer.address, answer.setting.baud,
                                           parityName(answer.setting).c_str());
    if (answer.result != Success)
        return line + "  answered with exception " + std::to_string(answer.result) + ": " +
               CModbusMaster::resultText(static_cast<unsigned>(answer.result));
    using driver::DeviceInfoField;
    for (DeviceInfoField field : {DeviceInfoField::DeviceId, DeviceInfoField::Version, DeviceInfoField::Model})
        line += "  " + std::string(driver::deviceInfoFieldLabel(field)) + answer.texts[static_cast<std::size_t>(field)];
    return line;
}

Json answerJson(const Answer& answer) {
    Json object{{"address", answer.address},
                {"baud", answer.setting.baud},
                {"parity", parityName(answer.setting)},
                {"result", answer.result}};
    if (answer.result != Success) {
        object["resultText"] = CModbusMaster::resultText(static_cast<unsigned>(answer.result));
        return object;
    }
    Json texts = Json::object();
    for (std::size_t i = 0; i < driver::kDeviceInfoFieldCount; ++i)
        texts[labelKey(driver::deviceInfoFieldLabel(static_cast<driver::DeviceInfoField>(i)))] = answer.texts[i];
    object["texts"] = texts;
    return object;
}

// ---- the scan ----

class Scan {
public:
    Scan(CommandContext& context, const ScanPlan& plan)
        : m_context(context), m_plan(plan), m_progress(std::cerr, standardErrorIsTerminal()) {}

    int run();

private:
    bool openAt(const LineSetting& setting);
    // Probes every address of the range; false when a signal or a lost line ended the scan.
    bool scanSetting(const LineSetting& setting);
    void probe(int address, const LineSetting& setting);
    bool lineHungUp() const;
    int finish();

    CommandContext& m_context;
    const ScanPlan m_plan;
    ScanProgress m_progress;
    std::vector<Answer> m_answers;
    int m_probesDone = 0;
    int m_probesTotal = 0;
    int m_settingsOpened = 0;
    bool m_interrupted = false;
    bool m_lineLost = false;
};

// A raw TCP stream and a Modbus TCP gateway have no speed or parity to try: the server's own
// line has them, set on the server. (Through RFC 2217 the server is given each setting in turn.)
std::optional<std::string> settingsScanRefusal(const ScanPlan& plan, const std::string& device) {
    if (!plan.allSettings) return std::nullopt;
    const platform::ParsedLineName parsed = platform::parseLineName(device);
    if (!parsed.name || (parsed.name->kind != platform::LineKind::RawTcp && parsed.name->kind != platform::LineKind::ModbusTcp))
        return std::nullopt;
    return "--all-settings: " + device +
           " cannot change the speed or parity of the server's line; scan it without --all-settings, or reach a "
           "Telnet COM port server through rfc2217://";
}

int Scan::run() {
    const Connection& connection = *m_context.connection;
    if (!connection.devicePath.empty()) platform::mapPort(connection.portNumber, connection.devicePath);
    if (const auto refusal = settingsScanRefusal(m_plan, platform::devicePathForPort(connection.portNumber)))
        return reportBadArguments(*refusal);
    m_context.master.setRs485(connection.rs485);
    m_context.master.setTimeout(m_plan.timeoutMs);
    const std::vector<LineSetting> settings = settingsToScan(m_plan, connection);
    m_probesTotal = static_cast<int>(settings.size()) * (m_plan.lastAddress - m_plan.firstAddress + 1);
    for (const LineSetting& setting : settings) {
        if (!openAt(setting)) {
            m_probesTotal -= m_plan.lastAddress - m_plan.firstAddress + 1;
            continue;
        }
        ++m_settingsOpened;
        if (!scanSetting(setting)) break;
    }
    m_context.master.closePort();
    if (m_settingsOpened == 0) return kExitOpenFailed;
    return finish();
}

// A setting the port refuses (an adapter without 14400 baud) is reported and skipped.
bool Scan::openAt(const LineSetting& setting) {
    CModbusMaster& master = m_context.master;
    const unsigned port = m_context.connection->portNumber;
    master.closePort();
    if (master.openPort(port, setting.baud, setting.parityChoice)) return true;
    m_progress.clear();
    const std::string failure = driver::openFailureText(platform::devicePathForPort(port), master);
    if (m_plan.allSettings)
        printError(platform::strprintf("%d %s skipped: ", setting.baud, parityName(setting).c_str()) + failure);
    else
        printError(failure);
    return false;
}

bool Scan::scanSetting(const LineSetting& setting) {
    for (int address = m_plan.firstAddress; address <= m_plan.lastAddress; ++address) {
        if (waitForStopSignal(std::chrono::milliseconds(0))) {
            m_interrupted = true;
            return false;
        }
        m_progress.show({setting.baud, parityName(setting), address, m_probesDone, m_probesTotal,
                         static_cast<int>(m_answers.size())});
        probe(address, setting);
        ++m_probesDone;
        if (lineHungUp()) {
            m_lineLost = true;
            return false;
        }
    }
    return true;
}

// Exceptions 10 and 11 come from a Modbus TCP gateway, not from a device: no path to that
// address, or nothing answered the gateway there.
bool gatewayFoundNobody(ModbusResult result) {
    constexpr ModbusResult kGatewayPathUnavailable = 10;
    constexpr ModbusResult kGatewayTargetFailed = 11;
    return result == kGatewayPathUnavailable || result == kGatewayTargetFailed;
}

// Anything that answers is a device at that address: the device information of a driver, or
// the exception of a device that has no such block. A time-out, a frame that is not an answer
// to the request (noise at another speed) or a gateway saying nobody answered is nobody.
void Scan::probe(int address, const LineSetting& setting) {
    GroupWords words{};
    const ModbusResult result =
        m_context.master.readGroup(address, driver::kDeviceInfo, words.data(), CModbusMaster::ShortAnswer::Refuse);
    if ((result != Success && result >= PortNotOpen) || gatewayFoundNobody(result)) return;
    Answer answer{address, setting, result, {}};
    if (result == Success) answer.texts = driver::formatDeviceInfo(words.data());
    m_answers.push_back(answer);
    if (m_context.json) return;  // one object at the end
    m_progress.clear();
    printLines({answerLine(answer)});
}

// A line that hung up (an adapter pulled) times every probe out at once; the scan would report
// an empty line instead of a missing one.
bool Scan::lineHungUp() const {
    const CModbusMaster& master = m_context.master;
    return master.isOpen() && master.port().device().waitReadable(0) == platform::WaitResult::Hangup;
}

int Scan::finish() {
    m_progress.clear();
    if (m_context.json) {
        Json found = Json::array();
        for (const Answer& answer : m_answers) found.push_back(answerJson(answer));
        printJson(Json{{"found", found}, {"complete", !m_interrupted && !m_lineLost}});
    }
    if (m_lineLost) {
        printError("the line hung up; the scan stopped");
        return kExitModbusFailure;
    }
    if (m_interrupted)
        printError(platform::strprintf("scan stopped after %d of %d probes", m_probesDone, m_probesTotal));
    if (!m_answers.empty()) return kExitOk;
    printError("no driver answered");
    return kExitNothingFound;
}

Invocation prepareScan(const ScanArguments& arguments) {
    const Parsed<std::int64_t> timeout = parseInteger(arguments.timeout, kMinTimeoutMs, kMaxTimeoutMs, "--timeout");
    if (!timeout) return Invocation::failed(timeout.error);
    const Parsed<std::pair<int, int>> range = parseAddressRange(arguments.addresses);
    if (!range) return Invocation::failed(range.error);
    const ScanPlan plan{arguments.allSettings, static_cast<unsigned>(*timeout), range->first, range->second};
    Invocation invocation;
    invocation.portUse = PortUse::OpensItself;
    invocation.stopsOnSignal = true;
    invocation.run = [plan](CommandContext& context) { return Scan(context, plan).run(); };
    return invocation;
}

}  // namespace

void addScanCommand(CLI::App& app, Invocation& invocation) {
    auto arguments = std::make_shared<ScanArguments>();
    CLI::App* scan = app.add_subcommand(
        "scan", "Look for drivers: read the device information at every address, print what answers");
    scan->add_flag("--all-settings", arguments->allSettings,
                   "Every baud rate and parity of the window's lists, not only --baud and --parity");
    scan->add_option("--timeout", arguments->timeout, "Wait for each answer this long (10..5000)")
        ->type_name("MS")
        ->capture_default_str();
    scan->add_option("--addresses", arguments->addresses, "Addresses to probe: A-B or one address (1..247)")
        ->type_name("A-B")
        ->capture_default_str();
    scan->footer("Exit status 0 when something answered, 6 when nothing did; SIGINT/SIGTERM ends the scan "
                 "with what it found so far.");
    scan->callback([&invocation, arguments] { invocation = prepareScan(*arguments); });
}

}  // namespace cli
