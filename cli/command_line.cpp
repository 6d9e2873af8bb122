#include "cli/command_line.h"

#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/output.h"
#include "cli/stop_signals.h"
#include "driver/modbus_master.h"

#include <iostream>

namespace cli {
namespace {

// Named when no command was recognised, so that a mistyped command is easy to put right.
std::string commandListText() {
    return "Commands: status, info, ident, read, write, reg read, reg write, sdo upload, sdo download, run, stop, "
           "lock, release";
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
    addStatusCommands(m_app, m_invocation);
    addGroupCommands(m_app, m_invocation);
    addRegisterCommands(m_app, m_invocation);
    addSdoCommands(m_app, m_invocation);
    addMotorCommands(m_app, m_invocation);
}

ParsedCommandLine CommandLine::parse(int argc, const char* const* argv) {
    ParsedCommandLine parsed;
    try {
        m_app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // CLI11 prints help (exit 0) or the error; every error of the command line is status 2.
        const int status = m_app.exit(error, std::cout, std::cerr);
        if (status != 0 && m_app.get_subcommands().empty()) printError(commandListText());
        parsed.exitNow = status == 0 ? kExitOk : kExitBadArguments;
        return parsed;
    }
    if (!m_invocation.usageError.empty() || !m_invocation.run) {
        parsed.exitNow = reportBadArguments(m_invocation.usageError.empty() ? "no command given" : m_invocation.usageError);
        return parsed;
    }
    const Parsed<Connection> connection = resolveConnection(m_connection);
    if (!connection) {
        parsed.exitNow = reportBadArguments(connection.error + "\nRun with --help for more information.");
        return parsed;
    }
    parsed.connection = *connection;
    parsed.invocation = m_invocation;
    parsed.json = m_json;
    return parsed;
}

int execute(const ParsedCommandLine& commandLine) {
    // Before the port starts its threads, so that they inherit the blocked signals.
    if (commandLine.invocation.stopsOnSignal) blockStopSignals();
    CModbusMaster master;
    if (!openConnection(commandLine.connection, master)) return kExitOpenFailed;
    const Connection& connection = commandLine.connection;
    CommandContext context{master, connection.address, commandLine.json, [&master, &connection] {
                               master.closePort();
                               return master.openPort(connection.portNumber, connection.baud,
                                                      connection.parityChoice);
                           }};
    return commandLine.invocation.run(context);
}

}  // namespace cli
