#include "cli/connection.h"

#include "cli/output.h"
#include "driver/modbus_master.h"
#include "platform/line_choices.h"
#include "platform/port_names.h"
#include "platform/str_format.h"

#include <array>
#include <string_view>
#include <system_error>

namespace cli {
namespace {

constexpr unsigned kMaxPortNumber = 1024;
constexpr std::int64_t kMaxBaud = 4000000;
constexpr std::int64_t kMaxAddress = 247;

std::optional<unsigned> firstUnmappedPort() {
    const auto mapped = platform::portMappings();
    for (unsigned port = 1; port <= kMaxPortNumber; ++port)
        if (!mapped.contains(port)) return port;
    return std::nullopt;
}

}  // namespace

std::string_view parityOptionText(int parityChoice) {
    if (parityChoice < 0 || parityChoice >= static_cast<int>(platform::kParityChoices.size())) return {};
    return platform::kParityChoices[static_cast<std::size_t>(parityChoice)].name;
}

namespace {

Parsed<Connection> resolvePort(const ConnectionOptions& options, Connection connection) {
    if (options.device.empty() && options.com.empty())
        return Parsed<Connection>::fail("one of --device PATH or --com N is required");
    if (!options.device.empty()) {
        const std::optional<unsigned> port = firstUnmappedPort();
        if (!port) return Parsed<Connection>::fail("--device: no free COM number is left to map");
        connection.portNumber = *port;
        connection.devicePath = options.device;
        return Parsed<Connection>::ok(connection);
    }
    if (options.com.find('=') != std::string::npos) {
        const std::optional<platform::PortMapping> mapping = platform::parsePortMapping(options.com);
        if (!mapping)
            return Parsed<Connection>::fail("--com: '" + options.com + "' is not N or N=DEVICE with N in 1..1024");
        connection.portNumber = mapping->portNumber;
        connection.devicePath = mapping->devicePath;
        return Parsed<Connection>::ok(connection);
    }
    const Parsed<std::int64_t> port = parseInteger(options.com, 1, kMaxPortNumber, "--com");
    if (!port) return Parsed<Connection>::fail(port.error);
    connection.portNumber = static_cast<unsigned>(*port);
    return Parsed<Connection>::ok(connection);
}

}  // namespace

std::string openFailureText(const std::string& devicePath, int error) {
    // generic_category gives the C library's text for the errno without strerror's shared buffer.
    if (error == 0) return "打开串口失败: " + devicePath;
    return "打开串口失败: " + devicePath + ": " + std::generic_category().message(error);
}

void addConnectionOptions(CLI::App& app, ConnectionOptions& options) {
    const std::string group = "Connection";
    CLI::Option* device =
        app.add_option("--device", options.device, "Serial device of the line (a tty, a USB adapter, a pty)")
            ->type_name("PATH")
            ->group(group);
    CLI::Option* com = app.add_option("--com", options.com,
                                      "Port COMn: /dev/ttyS{n-1}, or N=DEVICE to map COMn to a device path")
                           ->type_name("N")
                           ->group(group);
    device->excludes(com);
    app.add_option("--baud", options.baud, "Baud rate")->type_name("B")->capture_default_str()->group(group);
    app.add_option("--parity", options.parity,
                   "Parity and stop bits: n2 none+2, o1 odd+1, e1 even+1, n1 none+1")
        ->check(CLI::IsMember({"n2", "o1", "e1", "n1"}))
        ->capture_default_str()
        ->group(group);
    app.add_option("--address", options.address, "Slave address of the driver (1..247)")
        ->type_name("N")
        ->capture_default_str()
        ->group(group);
}

Parsed<Connection> resolveConnection(const ConnectionOptions& options) {
    Connection connection;
    const Parsed<std::int64_t> baud = parseInteger(options.baud, 1, kMaxBaud, "--baud");
    if (!baud) return Parsed<Connection>::fail(baud.error);
    connection.baud = static_cast<int>(*baud);

    const Parsed<std::int64_t> address = parseInteger(options.address, 1, kMaxAddress, "--address");
    if (!address) return Parsed<Connection>::fail(address.error);
    connection.address = static_cast<int>(*address);

    const std::optional<int> parity = platform::parityChoiceIndex(options.parity);
    if (!parity) return Parsed<Connection>::fail("--parity: '" + options.parity + "' is not one of n2, o1, e1, n1");
    connection.parityChoice = *parity;

    return resolvePort(options, connection);
}

bool openConnection(const Connection& connection, CModbusMaster& master) {
    if (!connection.devicePath.empty()) platform::mapPort(connection.portNumber, connection.devicePath);
    if (master.openPort(connection.portNumber, connection.baud, connection.parityChoice)) return true;
    printError(openFailureText(platform::devicePathForPort(connection.portNumber), master.port().lastOpenError()));
    return false;
}

}  // namespace cli
