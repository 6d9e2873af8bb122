/*
 * Turns the connection options into a checked Connection and opens the Modbus master with it.
 * addConnectionOptions binds the options to a ConnectionOptions of plain strings, and CLI11 fills
 * them while it parses. resolveConnection then checks baud, address and parity and hands the
 * partly filled Connection to resolvePort, which picks the COM number and any device path.
 * openConnection comes last: it maps that COM number to the device before opening, so the open
 * finds the device by number.
 */
#include "cli/connection.h"

#include "cli/output.h"
#include "driver/modbus_master.h"
#include "driver/open_failure_text.h"
#include "platform/line_choices.h"
#include "platform/line_name.h"
#include "platform/port_names.h"
#include "platform/str_format.h"

#include <array>
#include <string_view>

namespace cli {
namespace {

// The bound on COM numbers, used both by the search for a free number and by the range of a plain
// --com N.
constexpr unsigned kMaxPortNumber = 1024;
constexpr std::int64_t kMaxBaud = 4000000;
constexpr std::int64_t kMaxAddress = 247;

// Scans upward from 1, so the lowest free number wins: with 1, 2 and 4 mapped it returns 3. It
// returns nullopt only when all 1..1024 are taken.
std::optional<unsigned> firstUnmappedPort() {
    const auto mapped = platform::portMappings();
    for (unsigned port = 1; port <= kMaxPortNumber; ++port)
        if (!mapped.contains(port)) return port;
    return std::nullopt;
}

}  // namespace

std::string_view parityOptionText(int parityChoice) {
    // Both a negative choice and one past the end of kParityChoices give an empty view rather than
    // indexing out of range.
    if (parityChoice < 0 || parityChoice >= static_cast<int>(platform::kParityChoices.size())) return {};
    return platform::kParityChoices[static_cast<std::size_t>(parityChoice)].name;
}

namespace {

// A name the line cannot be opened by (an unknown scheme, a URL without its port) is an
// argument error, found before anything is opened.
std::optional<std::string> badDeviceName(const std::string& option, const std::string& device) {
    // A name counts as bad only when parseLineName yields no name; the parser's own error text
    // then follows the option and the quoted device.
    const platform::ParsedLineName parsed = platform::parseLineName(device);
    if (parsed.name) return std::nullopt;
    return option + ": '" + device + "': " + parsed.error;
}

// The cases are tried in order: --device, then --com N=DEVICE, then a plain --com N. The
// connection comes in by value with baud, address and parity already set, and only the port fields
// are filled here.
Parsed<Connection> resolvePort(const ConnectionOptions& options, Connection connection) {
    if (options.device.empty() && options.com.empty())
        return Parsed<Connection>::fail("one of --device PATH or --com N is required");
    if (!options.device.empty()) {
        if (const auto error = badDeviceName("--device", options.device)) return Parsed<Connection>::fail(*error);
        // --device has no COM number of its own, so it borrows the lowest unmapped one;
        // openConnection maps it to the device later.
        const std::optional<unsigned> port = firstUnmappedPort();
        if (!port) return Parsed<Connection>::fail("--device: no free COM number is left to map");
        connection.portNumber = *port;
        connection.devicePath = options.device;
        return Parsed<Connection>::ok(connection);
    }
    // Any '=' selects the mapping form, so "3=/dev/ttyUSB0" gives port 3 on that device. Text that
    // parsePortMapping rejects is refused rather than read as a plain number.
    if (options.com.find('=') != std::string::npos) {
        const std::optional<platform::PortMapping> mapping = platform::parsePortMapping(options.com);
        if (!mapping)
            return Parsed<Connection>::fail("--com: '" + options.com + "' is not N or N=DEVICE with N in 1..1024");
        if (const auto error = badDeviceName("--com", mapping->devicePath)) return Parsed<Connection>::fail(*error);
        connection.portNumber = mapping->portNumber;
        connection.devicePath = mapping->devicePath;
        return Parsed<Connection>::ok(connection);
    }
    // A plain number leaves devicePath empty, which means COMn's own device; "0" or "1025" is
    // refused by the 1..1024 range.
    const Parsed<std::int64_t> port = parseInteger(options.com, 1, kMaxPortNumber, "--com");
    if (!port) return Parsed<Connection>::fail(port.error);
    connection.portNumber = static_cast<unsigned>(*port);
    return Parsed<Connection>::ok(connection);
}

}  // namespace

void addConnectionOptions(CLI::App& app, ConnectionOptions& options) {
    const std::string group = "Connection";
    CLI::Option* device =
        app.add_option("--device", options.device,
                       "Device of the line: a tty, a USB adapter, a pty, or a serial server or gateway as "
                       "socket://HOST:PORT, rfc2217://HOST:PORT or modbus-tcp://HOST:PORT")
            ->type_name("PATH")
            ->group(group);
    CLI::Option* com = app.add_option("--com", options.com,
                                      "Port COMn: /dev/ttyS{n-1}, or N=DEVICE to map COMn to a device (as --device)")
                           ->type_name("N")
                           ->group(group);
    // CLI11 refuses --device and --com together while parsing, so resolvePort never sees both.
    device->excludes(com);
    // capture_default_str makes help show the field's initial value, here "9600".
    app.add_option("--baud", options.baud, "Baud rate")->type_name("B")->capture_default_str()->group(group);
    // IsMember already refuses other texts while parsing; resolveConnection still maps the text
    // through parityChoiceIndex to get the index.
    app.add_option("--parity", options.parity,
                   "Parity and stop bits: n2 none+2, o1 odd+1, e1 even+1, n1 none+1")
        ->check(CLI::IsMember({"n2", "o1", "e1", "n1"}))
        ->capture_default_str()
        ->group(group);
    app.add_option("--address", options.address, "Slave address of the driver (1..247)")
        ->type_name("N")
        ->capture_default_str()
        ->group(group);
    app.add_flag("--rs485", options.rs485,
                 "Turn on the kernel's RS-485 mode of the UART (RTS high while sending), for boards whose UART "
                 "drives the transceiver; a device without it fails to open")
        ->group(group);
}

// Each check returns at its first failure with that option's message alone, and the port is
// resolved last.
Parsed<Connection> resolveConnection(const ConnectionOptions& options) {
    Connection connection;
    const Parsed<std::int64_t> baud = parseInteger(options.baud, 1, kMaxBaud, "--baud");
    if (!baud) return Parsed<Connection>::fail(baud.error);
    connection.baud = static_cast<int>(*baud);

    const Parsed<std::int64_t> address = parseInteger(options.address, 1, kMaxAddress, "--address");
    if (!address) return Parsed<Connection>::fail(address.error);
    connection.address = static_cast<int>(*address);

    // The text becomes its index in kParityChoices, "e1" becoming 2, which is the form openPort
    // takes.
    const std::optional<int> parity = platform::parityChoiceIndex(options.parity);
    if (!parity) return Parsed<Connection>::fail("--parity: '" + options.parity + "' is not one of n2, o1, e1, n1");
    connection.parityChoice = *parity;
    connection.rs485 = options.rs485;

    return resolvePort(options, connection);
}

bool openConnection(const Connection& connection, CModbusMaster& master) {
    // The mapping must exist before openPort, which opens by COM number only.
    if (!connection.devicePath.empty()) platform::mapPort(connection.portNumber, connection.devicePath);
    master.setRs485(connection.rs485);  // kept for the opens that follow (a watch's reopen)
    if (master.openPort(connection.portNumber, connection.baud, connection.parityChoice)) return true;
    // The message names the device behind the COM number, so a --device path shows under its own
    // name rather than as COMn.
    printError(driver::openFailureText(platform::devicePathForPort(connection.portNumber), master));
    return false;
}

}  // namespace cli
