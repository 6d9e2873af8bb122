#pragma once
// The exit status of qova-tk3-cli tells a script which kind of failure happened.

namespace cli {

enum ExitCode : int {
    kExitOk = 0,
    kExitOpenFailed = 1,      // the serial port could not be opened
    kExitBadArguments = 2,    // the command line is wrong; nothing was sent
    kExitModbusFailure = 3,   // time-out, exception response, bad response, port lost
    kExitSdoAbort = 4,        // the driver aborted the SDO transfer
    kExitDifferences = 5,     // the driver differs from the configuration file (config diff, config load)
    kExitNothingFound = 6,    // scan: no driver answered
    kExitWriteFailed = 7,     // standard output or the frame log could not be written
};

// The table printed at the end of --help and kept in cli/README.md.
inline constexpr const char* kExitCodeHelp =
    "Exit status:\n"
    "  0  success\n"
    "  1  the serial port could not be opened\n"
    "  2  bad arguments (nothing was sent)\n"
    "  3  Modbus failure: time-out, exception response or bad response (its text on stderr)\n"
    "  4  SDO transfer aborted by the driver (abort text and code on stderr)\n"
    "  5  the driver differs from the configuration file (config diff; config load's read-back)\n"
    "  6  scan: no driver answered at any address and setting scanned\n"
    "  7  standard output or the --frame-log file could not be written (the reason on stderr); the command\n"
    "     stopped there\n";

}  // namespace cli
