#pragma once
// What a parsed command line asks for, and what a command gets to run with.
#include <functional>
#include <string>

class CModbusMaster;

namespace cli {

// An open line to the driver.
struct CommandContext {
    CModbusMaster& master;
    int address;
    bool json;  // print one JSON object instead of text lines
    // Opens the port again with the same device and settings, reporting nothing (a watch that
    // lost its line calls it until the device is back); empty where the line cannot be reopened.
    std::function<bool()> reopen = nullptr;
};

// A command whose arguments were checked while parsing (usageError empty), ready to run once
// the port is open; or the message why it cannot run.
struct Invocation {
    std::string usageError;
    bool stopsOnSignal = false;  // runs until SIGINT/SIGTERM (status --watch)
    std::function<int(CommandContext&)> run;

    static Invocation failed(std::string message) {
        Invocation invocation;
        invocation.usageError = std::move(message);
        return invocation;
    }
};

}  // namespace cli
