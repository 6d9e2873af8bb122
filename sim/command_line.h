#pragma once
// The command line of qova-tk3-sim.
#include "platform/line_name.h"
#include "sim/simulated_driver.h"

#include <iosfwd>
#include <optional>
#include <string>
#include <variant>

namespace sim {

struct CommandLine {
    SimOptions options;
    std::string linkPath;    // --link: a symbolic link to the pseudo-terminal's slave side
    std::string devicePath;  // --device: serve this serial port instead of a pseudo-terminal
    // --listen socket://HOST:PORT or modbus-tcp://HOST:PORT: serve over TCP instead.
    std::optional<platform::LineName> listen;
};

// Exit code for a command line that cannot be used.
constexpr int kUsageExitCode = 2;

// The parsed command line, or the code to exit with after the help (0) or after a bad argument
// (kUsageExitCode), the text already written to out or err.
std::variant<CommandLine, int> parseCommandLine(int argc, const char* const* argv, std::ostream& out,
                                                std::ostream& err);

}  // namespace sim
