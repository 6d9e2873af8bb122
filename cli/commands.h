#pragma once
// The command families of qova-tk3-cli. Each adds its subcommands to the application; a
// subcommand's callback checks its arguments and leaves the ready command in `invocation`.
#include "cli/command.h"
#include "driver/register_map.h"
#include "modbus/modbus_result.h"

#include <CLI/CLI.hpp>

#include <array>
#include <cstdint>

namespace cli {

void addStatusCommands(CLI::App& app, Invocation& invocation);    // status, info, ident
void addGroupCommands(CLI::App& app, Invocation& invocation);     // read, write
void addRegisterCommands(CLI::App& app, Invocation& invocation);  // reg read, reg write
void addSdoCommands(CLI::App& app, Invocation& invocation);       // sdo upload, sdo download
void addMotorCommands(CLI::App& app, Invocation& invocation);     // run, stop, lock, release
void addConfigCommands(CLI::App& app, Invocation& invocation);    // config save, config load, config diff
void addPortsCommand(CLI::App& app, Invocation& invocation);      // ports
void addScanCommand(CLI::App& app, Invocation& invocation);       // scan

// An image that fits every register group.
using GroupWords = std::array<std::uint16_t, driver::kMaxGroupWords>;

// Reads a whole group (the words it does not transfer, system-a 10..14, read as 0). An answer
// with fewer registers than asked for is BadResponse: the words it did not fill would be printed,
// or written back, as values the driver never sent.
ModbusResult readGroupWords(CommandContext& context, const driver::RegisterGroup& group, GroupWords& words);

}  // namespace cli
