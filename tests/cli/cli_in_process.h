#pragma once
// Running a qova-tk3-cli command line in the test's own process, on a master the test opened: the
// line is parsed as the tool parses it (its device is never opened) and the command runs on that
// master, with standard output and error captured.
#include "cli/command.h"
#include "cli/command_line.h"
#include "driver/modbus_master.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace clitest {

struct InProcessOutcome {
    int exitCode;
    std::string out;
    std::string err;
};

inline InProcessOutcome runInProcess(CModbusMaster& master, const std::vector<std::string>& command) {
    std::vector<std::string> arguments = {"qova-tk3-cli", "--device", "/dev/null"};
    arguments.insert(arguments.end(), command.begin(), command.end());
    std::vector<const char*> argv;
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    cli::CommandLine commandLine;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const cli::ParsedCommandLine parsed = commandLine.parse(static_cast<int>(argv.size()), argv.data());
    int exitCode = parsed.exitNow.value_or(-1);
    if (!parsed.exitNow) {
        cli::CommandContext context{master, parsed.connection.address, parsed.json};
        exitCode = parsed.invocation.run(context);
    }
    const std::string out = testing::internal::GetCapturedStdout();
    return {exitCode, out, testing::internal::GetCapturedStderr()};
}

}  // namespace clitest
