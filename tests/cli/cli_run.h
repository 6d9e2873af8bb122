#pragma once
// Running qova-tk3-cli from a test: its command line, its output split into lines, and a
// description of a result for failure messages.
#include "support/child_process.h"

#include <sstream>
#include <string>
#include <vector>

namespace clitest {

using Args = std::vector<std::string>;

inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) result.push_back(line);
    return result;
}

inline Args cliArgs(const Args& args) {
    Args argv = {QOVA_CLI_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

inline testsupport::ProgramResult runCli(const Args& args) { return testsupport::runProgram(cliArgs(args)); }

inline std::string describe(const testsupport::ProgramResult& result) {
    return "exit " + std::to_string(result.exitCode) + (result.timedOut ? " (timed out)" : "") +
           (result.termSignal ? " signal " + std::to_string(result.termSignal) : "") + "\nstdout:\n" + result.out +
           "stderr:\n" + result.err;
}

}  // namespace clitest
