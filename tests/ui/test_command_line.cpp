// The program's command line: the parser on its own, and the program's exit codes.
#include "support/ui_test_main.h"
#include "ui/main/command_line.h"

#include <QProcess>
#include <QRegularExpression>

namespace {

// Puts a program name in front of the arguments, in the place argv[0] holds, so the parser reads
// only what follows as options.
QStringList withProgram(const QStringList& arguments) { return QStringList{QStringLiteral("qova-tk3")} + arguments; }

// Writes the parsed mappings as "N=DEVICE" pairs, in the order the parser stored them, joined by
// single spaces, so a data row can compare them as one string. For example, ports 3 and 30 give
// "3=/dev/ttyUSB0 30=/dev/pts/7", and no mappings give an empty string.
QString mappingsText(const ui::CommandLineOptions& options) {
    QStringList parts;
    for (const platform::PortMapping& mapping : options.portMappings)
        parts << QStringLiteral("%1=%2").arg(mapping.portNumber).arg(QString::fromStdString(mapping.devicePath));
    return parts.join(QLatin1Char(' '));
}

}  // namespace

// Some slots call the parser functions directly. Others start the built program with QProcess and
// check its exit code and output streams. QtTest runs each slot once for every row that its paired
// _data function adds.
class CommandLineTest : public QObject {
    Q_OBJECT

private slots:
    void accepted_data();
    void accepted();
    void refused_data();
    void refused();
    void frameLogIsTaken_data();
    void frameLogIsTaken();
    void frameLogRefused_data();
    void frameLogRefused();
    void programExitsWithTwoWhenTheFrameLogCannotBeOpened_data();
    void programExitsWithTwoWhenTheFrameLogCannotBeOpened();
    void helpIsOffered();
    void rs485IsTaken();
    void helpIsRecognisedBeforeQtStarts_data();
    void helpIsRecognisedBeforeQtStarts();
    void programExitsWithTwoOnBadArguments_data();
    void programExitsWithTwoOnBadArguments();
    void programPrintsHelp();
};

// These are command lines the parser must accept. The mappings column uses the mappingsText form.
// In simulatedPort, 0 stands for no simulated port, because accepted() compares the port with
// value_or(0).
void CommandLineTest::accepted_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("mappings");
    QTest::addColumn<int>("simulatedPort");  // 0: none
    QTest::newRow("nothing") << QStringList{} << "" << 0;
    QTest::newRow("one port") << QStringList{"--com", "3=/dev/ttyUSB0"} << "3=/dev/ttyUSB0" << 0;
    QTest::newRow("two ports, both forms")
        << QStringList{"--com=3=/dev/ttyUSB0", "--com", "30=/dev/pts/7"} << "3=/dev/ttyUSB0 30=/dev/pts/7" << 0;
    // A "COM" prefix on the number is accepted and stored as the bare number 4.
    QTest::newRow("COM prefix") << QStringList{"--com", "COM4=/dev/ttyUSB2"} << "4=/dev/ttyUSB2" << 0;
    // --simulate without a number chooses port 1.
    QTest::newRow("simulate alone is COM1") << QStringList{"--simulate"} << "" << 1;
    QTest::newRow("simulate on COM5") << QStringList{"--simulate=5"} << "" << 5;
    // Port 30 is accepted here, while refused_data refuses 31, so 30 is the highest port
    // --simulate takes.
    QTest::newRow("simulate on the last listed port") << QStringList{"--simulate=30"} << "" << 30;
    QTest::newRow("simulate beside a mapped port")
        << QStringList{"--com", "2=/dev/ttyUSB1", "--simulate"} << "2=/dev/ttyUSB1" << 1;
    // Network device strings are kept exactly as given, including the bracketed IPv6 host.
    QTest::newRow("network lines")
        << QStringList{"--com", "2=socket://10.0.0.5:4001", "--com", "3=rfc2217://server:2217", "--com",
                       "4=modbus-tcp://[::1]:502"}
        << "2=socket://10.0.0.5:4001 3=rfc2217://server:2217 4=modbus-tcp://[::1]:502" << 0;
}

void CommandLineTest::accepted() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, mappings);
    QFETCH(int, simulatedPort);
    const ui::CommandLine result = ui::parseCommandLine(withProgram(arguments));
    QCOMPARE(result.action, ui::CommandLine::Action::Run);
    QCOMPARE(mappingsText(result.options), mappings);
    // value_or(0) turns an absent simulated port into 0, matching the column's meaning of 0. The
    // cast makes both sides of the comparison unsigned.
    QCOMPARE(result.options.simulatedPort.value_or(0), static_cast<unsigned>(simulatedPort));
}

// Each row gives a text that the failure message must contain. Most rows give the offending
// argument, so the person sees what was wrong. The network rows fix the exact wording.
void CommandLineTest::refused_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("mentions");
    QTest::newRow("unknown option") << QStringList{"--bogus"} << "bogus";
    QTest::newRow("stray argument") << QStringList{"COM1"} << "COM1";
    QTest::newRow("com without value") << QStringList{"--com"} << "com";
    QTest::newRow("com without device") << QStringList{"--com", "3"} << "3";
    QTest::newRow("com with empty device") << QStringList{"--com", "3="} << "3=";
    QTest::newRow("com number 0") << QStringList{"--com", "0=/dev/ttyUSB0"} << "0=/dev/ttyUSB0";
    QTest::newRow("com number not a number") << QStringList{"--com", "x=/dev/ttyUSB0"} << "x=/dev/ttyUSB0";
    // A duplicate is reported by its port name "COM3", not by either raw argument.
    QTest::newRow("same port twice") << QStringList{"--com", "3=/dev/a", "--com", "3=/dev/b"} << "COM3";
    QTest::newRow("simulate 0") << QStringList{"--simulate=0"} << "0";
    QTest::newRow("simulate beyond the list") << QStringList{"--simulate=31"} << "31";
    QTest::newRow("simulate not a number") << QStringList{"--simulate=one"} << "one";
    QTest::newRow("simulate twice") << QStringList{"--simulate", "--simulate=2"} << "simulate";
    // A bare --simulate means COM1, which is already mapped here, so the two clash.
    QTest::newRow("simulate on a mapped port") << QStringList{"--com", "1=/dev/ttyUSB0", "--simulate"} << "COM1";
    QTest::newRow("network line without a port")
        << QStringList{"--com", "2=socket://10.0.0.5"} << "bad --com '2=socket://10.0.0.5': the port is missing";
    QTest::newRow("network line with a bad port")
        << QStringList{"--com", "2=modbus-tcp://gw:0"} << "'0' is not a port number (1..65535)";
    QTest::newRow("unknown kind of line") << QStringList{"--com", "2=ftp://gw:21"} << "unknown kind of line";
}

void CommandLineTest::refused() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, mentions);
    const ui::CommandLine result = ui::parseCommandLine(withProgram(arguments));
    QCOMPARE(result.action, ui::CommandLine::Action::Fail);
    // QVERIFY2 prints the actual failure text when the expected words are missing.
    QVERIFY2(result.text.contains(mentions), qPrintable(result.text));
}

void CommandLineTest::helpIsOffered() {
    const ui::CommandLine result = ui::parseCommandLine(withProgram({"--help"}));
    QCOMPARE(result.action, ui::CommandLine::Action::ShowHelp);
    // The help begins with a usage line and names each option together with its value form.
    QVERIFY(result.text.startsWith(QStringLiteral("Usage: qova-tk3 [options]")));
    QVERIFY(result.text.contains(QStringLiteral("--com <N=DEVICE>")));
    QVERIFY(result.text.contains(QStringLiteral("--simulate")));
    QVERIFY(result.text.contains(QStringLiteral("--frame-log <FILE>")));
}

void CommandLineTest::rs485IsTaken() {
    // RS-485 is off unless --rs485 is given.
    QVERIFY(!ui::parseCommandLine(withProgram({"--simulate"})).options.rs485);
    const ui::CommandLine result = ui::parseCommandLine(withProgram({"--com", "1=/dev/ttyS1", "--rs485"}));
    QCOMPARE(result.action, ui::CommandLine::Action::Run);
    QVERIFY(result.options.rs485);
    // helpText() is called without parsing, and it must list the option too.
    QVERIFY(ui::helpText().contains(QStringLiteral("--rs485")));
}

// The path column is empty when no --frame-log is given. frameLogPath is a std::string read back
// through QString::fromStdString, which decodes UTF-8. The non-ASCII row therefore needs the
// parser to store the path as UTF-8.
void CommandLineTest::frameLogIsTaken_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("path");
    QTest::newRow("none") << QStringList{"--simulate"} << "";
    QTest::newRow("separate value") << QStringList{"--frame-log", "/tmp/frames.csv"} << "/tmp/frames.csv";
    QTest::newRow("joined value") << QStringList{"--frame-log=frames.csv"} << "frames.csv";
    QTest::newRow("beside the other options")
        << QStringList{"--com", "2=/dev/ttyUSB1", "--frame-log", "/tmp/a b.csv", "--simulate"} << "/tmp/a b.csv";
    QTest::newRow("non-ASCII name") << QStringList{"--frame-log", "/tmp/帧.csv"} << "/tmp/帧.csv";
}

void CommandLineTest::frameLogIsTaken() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, path);
    const ui::CommandLine result = ui::parseCommandLine(withProgram(arguments));
    QCOMPARE(result.action, ui::CommandLine::Action::Run);
    QCOMPARE(QString::fromStdString(result.options.frameLogPath), path);
}

void CommandLineTest::frameLogRefused_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("mentions");
    QTest::newRow("without value") << QStringList{"--frame-log"} << "frame-log";
    // An explicit empty value after "=" has its own message, separate from a missing value.
    QTest::newRow("empty value") << QStringList{"--frame-log="} << "--frame-log: the file name is empty";
    QTest::newRow("twice") << QStringList{"--frame-log", "a.csv", "--frame-log", "b.csv"}
                           << "--frame-log is given more than once";
}

void CommandLineTest::frameLogRefused() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, mentions);
    const ui::CommandLine result = ui::parseCommandLine(withProgram(arguments));
    QCOMPARE(result.action, ui::CommandLine::Action::Fail);
    QVERIFY2(result.text.contains(mentions), qPrintable(result.text));
}

void CommandLineTest::programExitsWithTwoWhenTheFrameLogCannotBeOpened_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("error");
    // The expected text is the whole line written to standard error, including the system's
    // reason, which LC_ALL=C keeps in English.
    QTest::newRow("no such directory")
        << "/nonexistent-dir/f.csv"
        << "qova-tk3: cannot open the frame log '/nonexistent-dir/f.csv': No such file or directory";
}

// The log is opened before the window and the simulated driver: a file that cannot be written
// ends the program with 2 and the system's reason, before any line is opened.
void CommandLineTest::programExitsWithTwoWhenTheFrameLogCannotBeOpened() {
    QFETCH(QString, path);
    QFETCH(QString, error);
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // An offscreen platform lets the program run without a display, so a wrong run shows up as a
    // timeout rather than a platform failure.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The system's reasons in English, whatever the machine's language.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    program.setProcessEnvironment(environment);
    // --simulate is given so that, if the log check came too late, the simulated driver would
    // start and its banner would reach standard output.
    program.start(QStringLiteral(QOVA_TK3_PATH), {QStringLiteral("--simulate"), QStringLiteral("--frame-log"), path});
    const bool finished = program.waitForFinished(10000);
    // The process is ended on a timeout so it does not keep running after the test.
    if (!finished) program.kill();
    QVERIFY2(finished, "the window started");
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 2);
    const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
    QVERIFY2(errors.contains(error), qPrintable(errors));
    // The driver's banner text must not appear, which shows the program stopped before starting
    // the driver.
    QVERIFY2(!program.readAllStandardOutput().contains("simulated QOVA-TK3"), "the simulated driver was started");
}

// asksForHelp looks at the raw arguments before any Qt object exists. -h must be found even after
// Qt's own "-platform offscreen" pair, and "--" ends the options, so a --help after it is a plain
// argument.
void CommandLineTest::helpIsRecognisedBeforeQtStarts_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("help");
    QTest::newRow("long") << QStringList{"--help"} << true;
    QTest::newRow("short after a Qt option") << QStringList{"-platform", "offscreen", "-h"} << true;
    QTest::newRow("all") << QStringList{"--help-all"} << true;
    QTest::newRow("none") << QStringList{"--simulate"} << false;
    QTest::newRow("after the end of options") << QStringList{"--", "--help"} << false;
}

void CommandLineTest::helpIsRecognisedBeforeQtStarts() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, help);
    QCOMPARE(ui::asksForHelp(withProgram(arguments)), help);
    // The help printed before Qt starts must equal the help the parser returns, so both ways of
    // asking show the same text.
    QCOMPARE(ui::helpText(), ui::parseCommandLine(withProgram({"--help"})).text);
}

// Each row is refused by the parser, so the program must stop before it opens any window.
void CommandLineTest::programExitsWithTwoOnBadArguments_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("unknown option") << QStringList{"--bogus"};
    QTest::newRow("bad mapping") << QStringList{"--com", "1025=/dev/ttyUSB0"};
    QTest::newRow("bad simulated port") << QStringList{"--simulate=99"};
}

void CommandLineTest::programExitsWithTwoOnBadArguments() {
    QFETCH(QStringList, arguments);
    QProcess program;
    // No platform is set here: the program must refuse the arguments before it needs one.
    program.start(QStringLiteral(QOVA_TK3_PATH), arguments);
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 2);
    const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
    // MultilineOption makes ^ match at the start of each line. Some line of standard error must
    // therefore start with "qova-tk3: " followed by a non-blank character.
    const QRegularExpression problemLine(QStringLiteral("^qova-tk3: \\S"), QRegularExpression::MultilineOption);
    QVERIFY2(problemLine.match(errors).hasMatch(), qPrintable(errors));
    // The error output points the person to --help.
    QVERIFY2(errors.contains(QStringLiteral("--help")), qPrintable(errors));
}

// Help needs no display: the program answers it even where Qt could not open a window.
void CommandLineTest::programPrintsHelp() {
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A platform name Qt cannot load would make starting a window fail. Help must still print and
    // exit with 0.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("no-such-platform"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(QOVA_TK3_PATH), {QStringLiteral("--help")});
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitCode(), 0);
    QVERIFY(QString::fromLocal8Bit(program.readAllStandardOutput()).contains(QStringLiteral("--simulate")));
}

QOVA_UI_TEST_MAIN(CommandLineTest)
#include "test_command_line.moc"
