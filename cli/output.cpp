#include "cli/output.h"

#include "driver/modbus_master.h"

#include <cstdio>
#include <iostream>

namespace cli {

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
    for (const std::string& line : lines) std::cout << terminalSafe(line) << '\n';
    std::cout.flush();
}

void printJson(const nlohmann::ordered_json& object, bool oneLine) {
    // Texts from the driver are decoded to UTF-8 already; replace, never throw, should any byte
    // still be invalid.
    std::cout << object.dump(oneLine ? -1 : 2, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
              << '\n';
    std::cout.flush();
}

void printError(std::string_view message) {
    std::cout.flush();
    std::cerr << message << '\n';
    std::cerr.flush();
}

int reportModbusFailure(ModbusResult result) {
    printError(CModbusMaster::resultText(static_cast<unsigned>(result)));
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

}  // namespace cli
