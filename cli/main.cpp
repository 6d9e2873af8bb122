// qova-tk3-cli: the QOVA-TK3 configuration and test tool for scripts, production-line checks and
// terminals without a display, on the same core as the window.
#include "cli/command_line.h"

int main(int argc, char** argv) {
    cli::CommandLine commandLine;
    const cli::ParsedCommandLine parsed = commandLine.parse(argc, argv);
    if (parsed.exitNow) return *parsed.exitNow;
    return cli::execute(parsed);
}
