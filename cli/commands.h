#pragma once
// The command families of qova-tk3-cli. Each adds its subcommands to the application; a
// subcommand's callback checks its arguments and leaves the ready command in `invocation`.
#include "cli/command.h"

#include <CLI/CLI.hpp>

namespace cli {

void addStatusCommands(CLI::App& app, Invocation& invocation);    // status, info, ident
void addGroupCommands(CLI::App& app, Invocation& invocation);     // read, write
void addRegisterCommands(CLI::App& app, Invocation& invocation);  // reg read, reg write
void addSdoCommands(CLI::App& app, Invocation& invocation);       // sdo upload, sdo download
void addMotorCommands(CLI::App& app, Invocation& invocation);     // run, stop, lock, release

}  // namespace cli
