// qova-tk3-cli: the QOVA-TK3 configuration and test tool for scripts, production-line checks and
// terminals without a display, on the same core as the window.
#include "cli/command_line.h"
#include "cli/output.h"

int main(int argc, char** argv) {
    cli::CommandLine commandLine;
    const cli::ParsedCommandLine parsed = commandLine.parse(argc, argv);
    // Help written to a full disk is as much a failure as a command's results.
    return cli::finishOutput(parsed.exitNow ? *parsed.exitNow : cli::execute(parsed));
}
