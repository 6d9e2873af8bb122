#pragma once
// Where the tool's results and failures go: results on standard output (text lines or one JSON
// object), failures on standard error with the exit status that names their kind. Every result
// is written out at once, so a write that fails (a full disk, /dev/full) ends the command there.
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
// The tool's own text (help), as it stands.
void printText(std::string_view text);
// One object, indented; `oneLine` puts it on a single line (one per poll of status --watch).
void printJson(const nlohmann::ordered_json& object, bool oneLine = false);

// Writes the message on standard error.
void printError(std::string_view message);
// Writes failureText(result) on standard error and returns kExitModbusFailure.
int reportModbusFailure(ModbusResult result);
// Writes the message on standard error and returns kExitBadArguments.
int reportBadArguments(std::string_view message);

// The text with C0 control characters, DEL and the C1 controls U+0080..U+009F replaced by U+FFFD.
std::string terminalSafe(std::string_view text);

// A JSON object's key from a window label: "输出PWM:" -> "输出PWM".
std::string labelKey(std::string_view label);

// ---- an output that cannot be written ----

// Ends the command because one of its outputs (standard output, the frame log) cannot be
// written: the message goes to standard error, nothing is printed after it (what the command
// would still report follows from this failure), loops end at their next waitForStopSignal,
// and finishOutput() returns kExitWriteFailed. Only the first call counts.
void stopOnWriteFailure(std::string_view message);
bool stoppedOnWriteFailure();
// "write error: No space left on device", as the standard tools say it.
std::string writeErrorText(int error);
// At the very end: writes out anything standard output still buffers and returns `status`, or
// kExitWriteFailed if any write to standard output or the frame log failed.
int finishOutput(int status);

}  // namespace cli
