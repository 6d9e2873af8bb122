#pragma once
// What a parsed command line asks for, and what a command gets to run with.
#include <functional>
#include <string>
#include <vector>

class CModbusMaster;

namespace cli {

struct Connection;  // cli/connection.h

// An open line to the driver (or, for a command that opens the port itself, a closed master and
// the line the options name).
struct CommandContext {
    CModbusMaster& master;
    int address;
    bool json;  // print one JSON object instead of text lines
    // Opens the port again with the same device and settings, reporting nothing (a watch that
    // lost its line calls it until the device is back); empty where the line cannot be reopened.
    std::function<bool()> reopen = nullptr;
    const Connection* connection = nullptr;  // the connection options, resolved
};

// What a command needs of the port before it runs.
enum class PortUse {
    OpenedFirst,  // opened with the connection options before the command runs
    OpensItself,  // the options must name a device; the command opens it (scan, at each setting)
    None,         // no port and no connection options (ports)
};

// A command whose arguments were checked while parsing (usageError empty), ready to run once
// the port is open; or the message why it cannot run.
struct Invocation {
    std::string usageError;
    // Takes SIGINT/SIGTERM itself: they are held while it runs, and it looks for them between
    // its transactions (status --watch and scan run until one comes, config stops at one).
    bool stopsOnSignal = false;
    PortUse portUse = PortUse::OpenedFirst;
    bool excludesJson = false;  // prints a format of its own (status --csv): --json is refused
    std::vector<std::string> files;  // files it reads or writes: the frame log may be none of them
    std::function<int(CommandContext&)> run;

    static Invocation failed(std::string message) {
        Invocation invocation;
        invocation.usageError = std::move(message);
        return invocation;
    }
};

}  // namespace cli
