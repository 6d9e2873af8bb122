#pragma once
// The options that say which line the driver is on (--device / --com, --baud, --parity,
// --address, --rs485) and the opening of the Modbus master with them. A device is a path or a
// line over TCP: socket://HOST:PORT, rfc2217://HOST:PORT, modbus-tcp://HOST:PORT.
#include "cli/value_parse.h"

#include <CLI/CLI.hpp>

#include <string>
#include <string_view>

class CModbusMaster;

namespace cli {

// The options as typed; checked by resolveConnection after parsing.
struct ConnectionOptions {
    std::string device;       // --device PATH
    std::string com;          // --com N, or N=DEVICE
    std::string baud = "9600";
    std::string parity = "e1";
    std::string address = "1";
    bool rs485 = false;       // --rs485
};

struct Connection {
    unsigned portNumber = 0;
    std::string devicePath;   // empty: COMn's own device
    int baud = 9600;
    int parityChoice = 2;     // 0 n/2, 1 o/1, 2 e/1, 3 n/1
    int address = 1;
    bool rs485 = false;       // the kernel's RS-485 mode on a local UART
};

void addConnectionOptions(CLI::App& app, ConnectionOptions& options);

// The --parity text of a parity choice ("e1" for 2); empty for a choice that has none.
std::string_view parityOptionText(int parityChoice);

// Checks the options; the port number for --device is the first COM number not mapped yet.
Parsed<Connection> resolveConnection(const ConnectionOptions& options);

// Sets the line options (RS-485), maps the port if a device was given and opens it; on failure
// writes openFailureText on standard error and returns false.
bool openConnection(const Connection& connection, CModbusMaster& master);

}  // namespace cli
