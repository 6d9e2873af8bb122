#pragma once
// Port numbers to device paths. COMn is /dev/ttyS{n-1} unless the program maps it to another
// path (a USB adapter, a pseudo-terminal of the simulated driver) with mapPort, which the
// command lines' --com N=DEVICE calls.
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

void mapPort(unsigned portNumber, const std::string& devicePath);
void clearPortMappings();
std::string devicePathForPort(unsigned portNumber);
std::map<unsigned, std::string> portMappings();

// "N=DEVICE" as given on a command line; N must be 1..1024 and DEVICE non-empty.
struct PortMapping {
    unsigned portNumber;
    std::string devicePath;
};
std::optional<PortMapping> parsePortMapping(std::string_view text);

}  // namespace platform
