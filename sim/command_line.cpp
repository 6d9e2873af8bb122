/*
 * Turns the simulator's arguments into a CommandLine with CLI11. Most options write straight into
 * SimOptions or the path fields. The address, parity and listen URL are read into locals and
 * converted only after parsing succeeds. A help request or a parse error comes back as an exit
 * code, with CLI11's text already written. Checks CLI11 cannot express, such as empty paths or the
 * listen URL's scheme, run after the parse and report the same way. Validators run in the order
 * they are added, so numberCheck sees a value before its range check does.
 */
#include "sim/command_line.h"

#include "platform/line_choices.h"

#include <CLI/CLI.hpp>

#include <ostream>

namespace sim {
namespace {

// A number as the option's type reads it, checked before its range: "1x" is not a number, and
// saying it is not in range would send a person looking for the wrong mistake.
CLI::Validator numberCheck() {
    // lexical_cast into a long long only decides whether the text is an integer at all. The value
    // is thrown away, and the option's own type still does the conversion.
    return CLI::Validator(
        [](std::string& text) -> std::string {
            long long value = 0;
            return CLI::detail::lexical_cast(text, value) ? std::string() : "'" + text + "' is not a number";
        },
        "NUMBER");
}

}  // namespace

std::variant<CommandLine, int> parseCommandLine(int argc, const char* const* argv, std::ostream& out,
                                                std::ostream& err) {
    CommandLine line;
    SimOptions& options = line.options;
    // Parsed as unsigned rather than straight into the byte-sized field, so a value such as 300 is
    // range-checked before it is narrowed further down.
    unsigned address = options.address;
    // The two-letter code becomes parity and stop bits only after parsing; e1 is the default when
    // the option is absent.
    std::string parity = "e1";

    CLI::App app{
        "A simulated QOVA-TK3 motor driver: a Modbus RTU slave on a pseudo-terminal or a serial port.\n"
        "Without --device it prints the path of the pseudo-terminal a master opens as its first line.",
        "qova-tk3-sim"};
    auto* link = app.add_option("--link", line.linkPath, "Also make PATH a symbolic link to the pseudo-terminal")
                     ->type_name("PATH");
    auto* device = app.add_option("--device", line.devicePath, "Serve this serial port instead of a pseudo-terminal")
                       ->type_name("PATH");
    // A symbolic link only makes sense for the pseudo-terminal, so --link and --device cannot be
    // combined; --listen below excludes both of them.
    link->excludes(device);
    std::string listen;
    app.add_option("--listen", listen,
                   "Serve over TCP instead: socket://HOST:PORT passes RTU frames as a serial server does, "
                   "modbus-tcp://HOST:PORT answers Modbus TCP as a gateway does (HOST may be left out for "
                   "127.0.0.1, port 0 lets the system choose; the first line printed is the address)")
        ->type_name("URL")
        ->excludes(link)
        ->excludes(device);
    app.add_option("--address", address, "Slave address (1 to 247, default 1)")
        ->type_name("N")
        ->check(numberCheck())
        ->check(CLI::Range(1u, 247u));
    app.add_option("--baud", options.line.baud, "Baud rate (default 9600)")
        ->type_name("B")
        ->check(numberCheck())
        ->check(CLI::Range(50u, 4000000u));
    app.add_option("--parity", parity, "Parity and stop bits: n2, o1, e1 (the default) or n1")
        ->check(CLI::IsMember({"n2", "o1", "e1", "n1"}));
    app.add_flag("--pace", options.pace, "Send each byte at the character time of the line");
    app.add_flag("--no-block-b", options.noBlockB, "Registers 0x0070..0x0073 answer exception 2");
    app.add_flag("--no-ext-pid", options.noExtPid, "Registers 0x0098..0x009F answer exception 2");
    app.add_flag("--no-gpio-b", options.noGpioB, "Registers 0x0055..0x0058 answer exception 2");
    app.add_option("--mapping-entries", options.mappingEntries, "PDO mapping subindices that exist (0 to 8, default 8)")
        ->type_name("K")
        ->check(numberCheck())
        ->check(CLI::Range(0, 8));
    app.add_flag("--strict-canopen", options.strictCanopen,
                 "Refuse PDO changes as a CiA 301 device does (identifier or mapping of a valid PDO)");
    app.add_flag("--silent", options.silent, "Never answer");
    app.add_flag("--match-line", options.matchLine,
                 "Answer only a master at this --baud and --parity (a pseudo-terminal carries any; there "
                 "e1 and n1 look alike)");
    app.add_option("--bad-crc-every", options.badCrcEvery, "Every Nth answer carries a wrong CRC (0: never)")
        ->type_name("N")
        ->check(numberCheck())
        ->check(CLI::Range(0u, 1000000u));
    app.add_option("--delay", options.delayMs, "Answer this many milliseconds late")
        ->type_name("MS")
        ->check(numberCheck())
        ->check(CLI::Range(0u, 600000u));

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        const int code = app.exit(error, out, err);
        // CLI11 returns 0 for --help. Every other parse error maps to the one usage code, whatever
        // CLI11's own code was.
        return code == 0 ? 0 : kUsageExitCode;
    }
    // CLI11 accepts an empty string as a value, so a path given explicitly as empty is refused
    // here rather than treated as absent.
    if (app.count("--link") && line.linkPath.empty()) {
        err << "--link: the path is empty\n";
        return kUsageExitCode;
    }
    if (app.count("--device") && line.devicePath.empty()) {
        err << "--device: the path is empty\n";
        return kUsageExitCode;
    }
    if (app.count("--listen")) {
        // Only the raw socket and Modbus TCP schemes are accepted. Any other scheme or a malformed
        // address fails with parseListenName's error text.
        const platform::ParsedLineName name =
            platform::parseListenName(listen, {platform::LineKind::RawTcp, platform::LineKind::ModbusTcp});
        if (!name.name) {
            err << "--listen: '" << listen << "': " << name.error << '\n';
            return kUsageExitCode;
        }
        line.listen = name.name;
    }
    options.address = static_cast<std::uint8_t>(address);
    // The index is used unchecked because IsMember has already limited parity to the four codes.
    const platform::ParityChoice& choice = platform::kParityChoices[*platform::parityChoiceIndex(parity)];
    options.line.parity = choice.parity;
    options.line.stopBits = choice.stopBits;
    // Every parity choice uses eight data bits; only parity and stop bits vary.
    options.line.dataBits = 8;
    return line;
}

}  // namespace sim
