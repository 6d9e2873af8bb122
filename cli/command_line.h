#pragma once
// The whole command line of qova-tk3-cli: connection options, --json, and the commands.
#include "cli/command.h"
#include "cli/connection.h"

#include <CLI/CLI.hpp>

#include <optional>

namespace cli {

// A parsed command line ready to run, or the exit status to leave with at once (help printed,
// or a bad argument reported).
struct ParsedCommandLine {
    std::optional<int> exitNow;
    Connection connection;
    Invocation invocation;
    bool json = false;
    std::string frameLogPath;  // --frame-log: empty for none
};

class CommandLine {
public:
    CommandLine();
    ParsedCommandLine parse(int argc, const char* const* argv);

private:
    CLI::App m_app;
    ConnectionOptions m_connection;
    bool m_json = false;
    std::string m_frameLogPath;
    Invocation m_invocation;
};

// Opens the frame log and the port (as the command needs) and runs the command; returns the exit
// status.
int execute(const ParsedCommandLine& commandLine);

}  // namespace cli
