#pragma once
// The program's command line:
//   --com N=DEVICE   COMn is DEVICE (repeatable; a USB adapter, a pseudo-terminal, or a line over
//                    TCP: socket://HOST:PORT, rfc2217://HOST:PORT, modbus-tcp://HOST:PORT)
//   --rs485          turn on the kernel's RS-485 mode of the UART when a port opens
//   --simulate[=N]   serve a simulated QOVA-TK3 in this process and make COMN (default COM1) its
//                    pseudo-terminal, so that the window's defaults connect at once
//   --frame-log FILE write every request and answer on the line to FILE as CSV
//   --help
// With no option the program starts as it always did: COM1 is /dev/ttyS0.
#include "platform/port_names.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <vector>

namespace ui {

struct CommandLineOptions {
    std::vector<platform::PortMapping> portMappings;
    std::optional<unsigned> simulatedPort;
    std::string frameLogPath;  // empty: no frame log
    bool rs485 = false;
};

struct CommandLine {
    enum class Action { Run, ShowHelp, Fail };
    Action action = Action::Run;
    CommandLineOptions options;
    QString text;  // the help text, or what is wrong with the arguments
};

// The port numbers the window's list offers, and so the ones --simulate may take.
constexpr unsigned kFirstListedPort = 1;
constexpr unsigned kLastListedPort = 30;

// arguments[0] is the program name (QCoreApplication::arguments()).
CommandLine parseCommandLine(const QStringList& arguments);

// Help needs no window: these two let the program answer it before Qt looks for a display.
bool asksForHelp(const QStringList& arguments);
QString helpText();

}  // namespace ui
