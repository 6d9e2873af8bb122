/*
 * Turns the program's arguments into a CommandLine: show help, fail with a message, or run with
 * options. describeOptions declares the options for both helpText() and parseCommandLine(), so the
 * help text matches what is parsed. Parsing first rewrites a bare --simulate, then checks in turn
 * the positional arguments, each --com mapping, the simulated port and the frame log. The first
 * problem found is returned as a failure.
 */
#include "ui/main/command_line.h"

#include "platform/line_name.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QFile>

#include <set>

namespace ui {
namespace {

const QString kComOption = QStringLiteral("com");
const QString kSimulateOption = QStringLiteral("simulate");
const QString kFrameLogOption = QStringLiteral("frame-log");
const QString kRs485Option = QStringLiteral("rs485");

// QCommandLineParser has no options with an optional value: a bare --simulate means COM1.
QStringList withSimulateDefault(QStringList arguments) {
    // Index 0 is the program path. Arguments after "--" are positional and left alone. Only the
    // exact bare "--simulate" is rewritten, so "--simulate=4" keeps its 4.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QStringLiteral("--"))
            break;
        if (arguments[i] == QStringLiteral("--simulate")) arguments[i] = QStringLiteral("--simulate=1");
    }
    return arguments;
}

// A failure carries empty options and the message to show.
CommandLine failure(const QString& text) { return {CommandLine::Action::Fail, {}, text}; }

std::optional<unsigned> parseListedPort(const QString& text) {
    bool ok = false;
    const unsigned port = text.toUInt(&ok);
    // toUInt fails on text that is not a plain number. Any port outside
    // kFirstListedPort..kLastListedPort is refused as well.
    if (!ok || port < kFirstListedPort || port > kLastListedPort) return std::nullopt;
    return port;
}

// The program's options; returns the help option.
QCommandLineOption describeOptions(QCommandLineParser& parser) {
    parser.setApplicationDescription(QStringLiteral("QOVA-TK3 motor driver configuration and test tool"));
    const QCommandLineOption help = parser.addHelpOption();
    parser.addOption({kComOption,
                      QStringLiteral("Use DEVICE as serial port COMN (repeatable): a device path, or a serial "
                                     "server or gateway as socket://HOST:PORT, rfc2217://HOST:PORT or "
                                     "modbus-tcp://HOST:PORT."),
                      QStringLiteral("N=DEVICE")});
    parser.addOption({kRs485Option, QStringLiteral("Turn on the kernel's RS-485 mode of the UART (RTS high while "
                                                   "sending) for boards whose UART drives the transceiver.")});
    parser.addOption({kSimulateOption,
                      QStringLiteral("Serve a simulated QOVA-TK3 in this process on a pseudo-terminal "
                                     "and use it as COMN (--simulate alone: COM1)."),
                      QStringLiteral("N")});
    parser.addOption({kFrameLogOption,
                      QStringLiteral("Write every request and answer on the line to FILE as CSV "
                                     "(time_us,direction,frame,result,result_text)."),
                      QStringLiteral("FILE")});
    return help;
}

// The parser names the program by the path it was started with, or by a placeholder before the
// application object exists: the help always says "qova-tk3".
QString programHelp(const QCommandLineParser& parser) {
    QString text = parser.helpText();
    const QString usage = QStringLiteral("Usage: ");
    // Example: "Usage: /opt/bin/app [options]" becomes "Usage: qova-tk3 [options]". Without the
    // "Usage: " start, or without " [options]" after it, the text is returned unchanged.
    const qsizetype options = text.indexOf(QStringLiteral(" [options]"));
    if (text.startsWith(usage) && options > usage.size())
        text.replace(usage.size(), options - usage.size(), QStringLiteral("qova-tk3"));
    return text;
}

}  // namespace

bool asksForHelp(const QStringList& arguments) {
    // This scans the raw arguments without parsing them, so help is found even when other
    // arguments would fail to parse.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QStringLiteral("--")) break;
        if (argument == QStringLiteral("-h") || argument == QStringLiteral("--help") ||
            argument == QStringLiteral("--help-all"))
            return true;
    }
    return false;
}

QString helpText() {
    QCommandLineParser parser;
    describeOptions(parser);
    return programHelp(parser);
}

CommandLine parseCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    const QCommandLineOption help = describeOptions(parser);

    // Unknown options and missing values end here with the parser's own message.
    if (!parser.parse(withSimulateDefault(arguments))) return failure(parser.errorText());
    // Help takes precedence over every other check, including stray arguments and bad values.
    if (parser.isSet(help)) return {CommandLine::Action::ShowHelp, {}, programHelp(parser)};
    if (!parser.positionalArguments().isEmpty())
        return failure(QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first()));

    CommandLine result;
    std::set<unsigned> mappedPorts;
    // Each mapping is checked in turn: its form, then its device name, then whether its port is
    // new. For example, "--com 2=A --com 2=B" fails with "COM2 is given more than once".
    for (const QString& value : parser.values(kComOption)) {
        std::optional<platform::PortMapping> mapping = platform::parsePortMapping(value.toStdString());
        if (!mapping)
            return failure(QStringLiteral("bad --com '%1': expected N=DEVICE with N from 1 to 1024").arg(value));
        const platform::ParsedLineName name = platform::parseLineName(mapping->devicePath);
        if (!name.name)
            return failure(QStringLiteral("bad --com '%1': %2").arg(value, QString::fromStdString(name.error)));
        if (!mappedPorts.insert(mapping->portNumber).second)
            return failure(QStringLiteral("COM%1 is given more than once").arg(mapping->portNumber));
        result.options.portMappings.push_back(*mapping);
    }
    const QStringList simulated = parser.values(kSimulateOption);
    // values() returns every occurrence, which is why repeats can be counted.
    if (simulated.size() > 1) return failure(QStringLiteral("--simulate is given more than once"));
    if (!simulated.isEmpty()) {
        std::optional<unsigned> port = parseListedPort(simulated.first());
        if (!port)
            return failure(QStringLiteral("bad --simulate '%1': expected a COM number from %2 to %3")
                               .arg(simulated.first())
                               .arg(kFirstListedPort)
                               .arg(kLastListedPort));
        // The simulated port must not also appear as a --com mapping.
        if (mappedPorts.count(*port) != 0)
            return failure(QStringLiteral("COM%1 is given both to --com and to --simulate").arg(*port));
        result.options.simulatedPort = port;
    }
    result.options.rs485 = parser.isSet(kRs485Option);
    const QStringList frameLogs = parser.values(kFrameLogOption);
    if (frameLogs.size() > 1) return failure(QStringLiteral("--frame-log is given more than once"));
    if (!frameLogs.isEmpty()) {
        // "--frame-log=" gives an empty value, which is refused here.
        if (frameLogs.first().isEmpty()) return failure(QStringLiteral("--frame-log: the file name is empty"));
        // encodeName converts to the local file-name encoding before the path is kept as
        // std::string.
        result.options.frameLogPath = QFile::encodeName(frameLogs.first()).toStdString();
    }
    return result;
}

}  // namespace ui
