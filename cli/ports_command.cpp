// ports: the serial devices of the machine and their stable names, to find the line a driver is
// on without guessing ttyUSB numbers.
#include "cli/commands.h"
#include "cli/output.h"
#include "platform/serial_ports.h"

namespace cli {
namespace {

using Json = nlohmann::ordered_json;

// "/dev/ttyUSB0  ftdi_sio  /dev/serial/by-id/usb-FTDI_...": the device, its driver ("-" when the
// kernel names none) and its by-id names, if any.
std::string portLine(const platform::SerialPortInfo& port) {
    std::string line = port.device + "  " + (port.driver.empty() ? "-" : port.driver);
    for (const std::string& name : port.byId) line += "  " + name;
    return line;
}

Json portsJson(const std::vector<platform::SerialPortInfo>& ports) {
    Json list = Json::array();
    for (const platform::SerialPortInfo& port : ports)
        list.push_back(Json{{"device", port.device}, {"driver", port.driver}, {"byId", port.byId}});
    return Json{{"ports", list}};
}

int runPorts(CommandContext& context) {
    const std::vector<platform::SerialPortInfo> ports = platform::listSerialPorts();
    if (context.json) {
        printJson(portsJson(ports));
        return kExitOk;
    }
    std::vector<std::string> lines;
    for (const platform::SerialPortInfo& port : ports) lines.push_back(portLine(port));
    printLines(lines);
    return kExitOk;
}

}  // namespace

void addPortsCommand(CLI::App& app, Invocation& invocation) {
    CLI::App* ports = app.add_subcommand(
        "ports", "List the serial devices of the machine with their /dev/serial/by-id names (opens no port)");
    ports->footer("Serial servers and gateways on the network are not listed (nothing is probed): name them with "
                  "--device socket://HOST:PORT, rfc2217://HOST:PORT or modbus-tcp://HOST:PORT.");
    ports->callback([&invocation] {
        invocation = Invocation{};
        invocation.portUse = PortUse::None;
        invocation.run = runPorts;
    });
}

}  // namespace cli
