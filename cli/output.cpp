#include "cli/output.h"

#include "cli/stop_signals.h"
#include "driver/failure.h"
#include "driver/modbus_master.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <system_error>

namespace cli {
namespace {

std::atomic<bool> g_stoppedOnWriteFailure{false};

void writeError(std::string_view message) {
    std::fwrite(message.data(), 1, message.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

// Standard output goes to a file or a pipe as often as to a terminal: each result is written out
// at once, so that a failure shows up with the result that met it.
void writeOut(std::string_view text) {
    if (g_stoppedOnWriteFailure) return;
    if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0) return;
    const int error = errno;
    stopOnWriteFailure(writeErrorText(error));
}

}  // namespace

std::string terminalSafe(std::string_view text) {
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string safe;
    safe.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const bool c0 = byte < 0x20 || byte == 0x7F;
        // U+0080..U+009F are encoded C2 80 .. C2 9F.
        const bool c1 = byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        if (c0 || c1) {
            safe += kReplacement;
            if (c1) ++i;
        } else {
            safe += text[i];
        }
    }
    return safe;
}

void printLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += terminalSafe(line) + '\n';
    writeOut(text);
}

void printText(std::string_view text) { writeOut(text); }

void printJson(const nlohmann::ordered_json& object, bool oneLine) {
    // Texts from the driver are decoded to UTF-8 already; replace, never throw, should any byte
    // still be invalid.
    writeOut(object.dump(oneLine ? -1 : 2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + '\n');
}

void printError(std::string_view message) {
    if (!g_stoppedOnWriteFailure) writeError(message);
}

int reportModbusFailure(ModbusResult result) {
    printError(driver::failureText(result));
    return kExitModbusFailure;
}

int reportBadArguments(std::string_view message) {
    printError(message);
    return kExitBadArguments;
}

std::string labelKey(std::string_view label) {
    if (!label.empty() && label.back() == ':') label.remove_suffix(1);
    return std::string(label);
}

void stopOnWriteFailure(std::string_view message) {
    if (g_stoppedOnWriteFailure.exchange(true)) return;
    writeError(message);
    requestStop();
}

bool stoppedOnWriteFailure() { return g_stoppedOnWriteFailure; }

std::string writeErrorText(int error) { return "write error: " + std::generic_category().message(error); }

int finishOutput(int status) {
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    const int error = errno;
    // A failed write may have been an earlier one, whose reason is gone by now.
    if (!flushed || std::ferror(stdout)) stopOnWriteFailure(writeErrorText(error != 0 ? error : EIO));
    return g_stoppedOnWriteFailure ? kExitWriteFailed : status;
}

}  // namespace cli
