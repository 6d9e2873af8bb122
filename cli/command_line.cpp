#include "cli/command_line.h"

#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/file_identity.h"
#include "cli/output.h"
#include "cli/stop_signals.h"
#include "driver/modbus_master.h"
#include "modbus/frame_log.h"

#include <iostream>
#include <memory>
#include <sstream>

namespace cli {
namespace {

// Named when no command was recognised, so that a mistyped command is easy to put right.
std::string commandListText() {
    return "Commands: status, info, ident, read, write, reg read, reg write, sdo upload, sdo download, run, stop, "
           "lock, release, config save, config load, config diff, ports, scan";
}

// Runs the command on the master, opening the port first if the command needs it opened.
int runCommand(const ParsedCommandLine& commandLine, CModbusMaster& master) {
    const Connection& connection = commandLine.connection;
    CommandContext context{master, connection.address, commandLine.json, nullptr, &connection};
    if (commandLine.invocation.portUse != PortUse::OpenedFirst) return commandLine.invocation.run(context);
    if (!openConnection(connection, master)) return kExitOpenFailed;
    context.reopen = [&master, &connection] {
        master.closePort();
        return master.openPort(connection.portNumber, connection.baud, connection.parityChoice);
    };
    return commandLine.invocation.run(context);
}

}  // namespace

CommandLine::CommandLine()
    : m_app("Command-line tool for the QOVA-TK3 motor driver: a Modbus RTU master on RS-485.", "qova-tk3-cli") {
    // Options of the top level may also follow the command ("status --json --com 1").
    m_app.fallthrough();
    m_app.require_subcommand(1);
    m_app.footer(kExitCodeHelp);
    addConnectionOptions(m_app, m_connection);
    m_app.add_flag("--json", m_json, "Print one JSON object instead of text (status, info, ident, read, reg read, sdo)");
    m_app.add_option("--frame-log", m_frameLogPath,
                     "Write every request and answer to FILE as CSV (time_us,direction,frame,result,result_text)")
        ->type_name("FILE");
    addStatusCommands(m_app, m_invocation);
    addGroupCommands(m_app, m_invocation);
    addRegisterCommands(m_app, m_invocation);
    addSdoCommands(m_app, m_invocation);
    addMotorCommands(m_app, m_invocation);
    addConfigCommands(m_app, m_invocation);
    addPortsCommand(m_app, m_invocation);
    addScanCommand(m_app, m_invocation);
}

ParsedCommandLine CommandLine::parse(int argc, const char* const* argv) {
    ParsedCommandLine parsed;
    try {
        m_app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // CLI11 prints help (exit 0) or the error; every error of the command line is status 2.
        std::ostringstream help;
        const int status = m_app.exit(error, help, std::cerr);
        printText(help.str());
        if (status != 0 && m_app.get_subcommands().empty()) printError(commandListText());
        parsed.exitNow = status == 0 ? kExitOk : kExitBadArguments;
        return parsed;
    }
    if (!m_invocation.usageError.empty() || !m_invocation.run) {
        parsed.exitNow = reportBadArguments(m_invocation.usageError.empty() ? "no command given" : m_invocation.usageError);
        return parsed;
    }
    if (m_json && m_invocation.excludesJson) {
        parsed.exitNow = reportBadArguments("--csv and --json cannot be used together");
        return parsed;
    }
    if (m_invocation.portUse != PortUse::None) {
        const Parsed<Connection> connection = resolveConnection(m_connection);
        if (!connection) {
            parsed.exitNow = reportBadArguments(connection.error + "\nRun with --help for more information.");
            return parsed;
        }
        parsed.connection = *connection;
    }
    for (const std::string& file : m_invocation.files)
        if (!m_frameLogPath.empty() && sameFile(file, m_frameLogPath)) {
            parsed.exitNow = reportBadArguments("--frame-log: '" + m_frameLogPath + "' is the file '" + file +
                                                "' of the command; the log would overwrite it");
            return parsed;
        }
    parsed.invocation = m_invocation;
    parsed.json = m_json;
    parsed.frameLogPath = m_frameLogPath;
    return parsed;
}

int execute(const ParsedCommandLine& commandLine) {
    // Before the port starts its threads, so that they inherit the blocked signals. With a frame
    // log every command holds them: a Ctrl-C then ends a one-shot command once its transactions
    // are done and the log is written out, not halfway through the log.
    const bool holdSignals = commandLine.invocation.stopsOnSignal || !commandLine.frameLogPath.empty();
    if (holdSignals) blockStopSignals();
    std::unique_ptr<FrameLog> frameLog;
    if (!commandLine.frameLogPath.empty()) {
        std::string error;
        frameLog = FrameLog::open(commandLine.frameLogPath, error);
        if (!frameLog) return reportBadArguments(error);
        frameLog->setFailureHandler(
            [&log = *frameLog](const std::string& reason) { stopOnWriteFailure(log.writeFailureText(reason)); });
    }
    int status;
    {
        CModbusMaster master;  // its threads are joined at the end of this block
        if (frameLog) {
            // A transaction the log could not take is the last one: the port closes, so that
            // whatever the command would still send fails at once and nothing goes out unlogged.
            // The observer runs after the transaction has released the line.
            master.setFrameObserver([&log = *frameLog, &master](const CModbusRtu::FrameExchange& exchange) {
                if (!log.record(exchange)) master.closePort();
            });
        }
        status = runCommand(commandLine, master);
    }
    frameLog.reset();
    if (holdSignals) unblockStopSignals();  // a signal that came meanwhile ends the program now
    return status;
}

}  // namespace cli
