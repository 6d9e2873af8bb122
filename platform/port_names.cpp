/*
 * Keeps one process-wide table from port numbers to device paths, guarded by one mutex. mapPort
 * adds or replaces, clearPortMappings empties, portMappings hands out a copy, and
 * devicePathForPort tries the table before the ttyS name; parsePortMapping only reads text and
 * leaves the table alone.
 */
#include "platform/port_names.h"

#include <charconv>
#include <mutex>

namespace platform {
namespace {

std::mutex& mappingMutex() {
    static std::mutex mutex;
    return mutex;
}

std::map<unsigned, std::string>& mappings() {
    static std::map<unsigned, std::string> table;
    return table;
}

}  // namespace

void mapPort(unsigned portNumber, const std::string& devicePath) {
    std::lock_guard lock(mappingMutex());
    // Mapping a number again replaces its earlier path.
    mappings()[portNumber] = devicePath;
}

void clearPortMappings() {
    std::lock_guard lock(mappingMutex());
    mappings().clear();
}

std::map<unsigned, std::string> portMappings() {
    std::lock_guard lock(mappingMutex());
    return mappings();
}

std::string devicePathForPort(unsigned portNumber) {
    {
        std::lock_guard lock(mappingMutex());
        const auto found = mappings().find(portNumber);
        if (found != mappings().end()) return found->second;
    }
    // The lock is not needed here. COM1 gives /dev/ttyS0 and COM3 gives /dev/ttyS2; port 0 has no
    // device and gives an empty path.
    return portNumber == 0 ? std::string() : "/dev/ttyS" + std::to_string(portNumber - 1);
}

std::optional<PortMapping> parsePortMapping(std::string_view text) {
    const std::size_t equals = text.find('=');
    // Refused: no '=', nothing before it, or nothing after it.
    if (equals == std::string_view::npos || equals == 0 || equals + 1 >= text.size()) return std::nullopt;
    std::string_view number = text.substr(0, equals);
    // The prefix is dropped only when something follows it: "COM3=/dev/ttyUSB0" gives 3, while
    // "COM=x" keeps "COM" and fails as a number.
    if (number.size() > 3 && (number.substr(0, 3) == "COM" || number.substr(0, 3) == "com")) number.remove_prefix(3);
    unsigned port = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), port);
    // All of N must be digits, so "3x" is refused, as are 0 and 1025.
    if (error != std::errc() || end != number.data() + number.size() || port < 1 || port > 1024)
        return std::nullopt;
    return PortMapping{port, std::string(text.substr(equals + 1))};
}

}  // namespace platform
