#pragma once
// Where the tool's results and failures go: results on standard output (text lines or one JSON
// object), failures on standard error with the exit status that names their kind.
#include "cli/exit_codes.h"
#include "modbus/modbus_result.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace cli {

// Text lines; what came from the driver (model name, identification objects) may hold any byte,
// so control characters are shown as U+FFFD rather than sent to the terminal as commands.
void printLines(const std::vector<std::string>& lines);
// One object, indented; `oneLine` puts it on a single line (one per poll of status --watch).
void printJson(const nlohmann::ordered_json& object, bool oneLine = false);

// Writes the message on standard error.
void printError(std::string_view message);
// Writes resultText(result) on standard error and returns kExitModbusFailure.
int reportModbusFailure(ModbusResult result);
// Writes the message on standard error and returns kExitBadArguments.
int reportBadArguments(std::string_view message);

// The text with C0 control characters, DEL and the C1 controls U+0080..U+009F replaced by U+FFFD.
std::string terminalSafe(std::string_view text);

// A JSON object's key from a window label: "输出PWM:" -> "输出PWM".
std::string labelKey(std::string_view label);

}  // namespace cli
