#include "ui/main/demo_app.h"

#include "modbus/frame_log.h"
#include "platform/port_names.h"
#include "sim/simulated_driver.h"
#include "ui/common/comm_message_box.h"
#include "ui/common/message_box.h"
#include "ui/main/command_line.h"
#include "ui/main/demo_dlg.h"

#include <QApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QMetaObject>
#include <QTranslator>

#include <clocale>
#include <cstdio>
#include <memory>

namespace {

constexpr const char* kProgramName = "qova-tk3";

void printTo(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
}

}  // namespace

bool CDemoApp::installQtTranslation(QCoreApplication& application) {
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    translator->setParent(&application);  // lives as long as the application
    return QCoreApplication::installTranslator(translator.release());
}

void CDemoApp::logFrames(CDemoDlg& dialog, FrameLog& log) {
    // Called on the thread that ran the transaction (a worker's, or the window's own in the
    // middle of a handler): the message box waits for the window's thread, and comes once,
    // since the log calls this only for its first failed write. The window's threads are all
    // joined while it is destroyed, so none calls this for a window that is gone.
    log.setFailureHandler([&dialog, path = log.path()](const std::string& reason) {
        const QString text = QStringLiteral("无法写入帧记录文件 %1：%2\n此后的通讯不再记录。")
                                 .arg(QFile::decodeName(QByteArray::fromStdString(path)),
                                      QString::fromLocal8Bit(QByteArray::fromStdString(reason)));
        QMetaObject::invokeMethod(
            &dialog, [&dialog, text] { ui::messageBox(&dialog, text, ui::MessageIcon::Warning); },
            Qt::QueuedConnection);
    });
    dialog.m_session.master().setFrameObserver(log.observer());
}

int CDemoApp::run(int argc, char** argv) {
    QStringList rawArguments;
    for (int i = 0; i < argc; ++i) rawArguments << QString::fromLocal8Bit(argv[i]);
    if (ui::asksForHelp(rawArguments)) {
        printTo(stdout, ui::helpText());
        return 0;
    }

    QApplication application(argc, argv);
    // Qt takes the user's locale for the C library as well; the number formats of the windows
    // ("%.1fV") are meant with a decimal point whatever the locale.
    std::setlocale(LC_NUMERIC, "C");
    installQtTranslation(application);

    const ui::CommandLine commandLine = ui::parseCommandLine(QApplication::arguments());
    if (commandLine.action == ui::CommandLine::Action::ShowHelp) {  // a help option after "--" and such
        printTo(stdout, commandLine.text);
        return 0;
    }
    if (commandLine.action == ui::CommandLine::Action::Fail) {
        std::fprintf(stderr, "%s: ", kProgramName);
        printTo(stderr, commandLine.text);
        std::fprintf(stderr, "\nTry '%s --help'.\n", kProgramName);
        return 2;
    }

    // Opened before anything else starts, so that a log that cannot be opened stops the program
    // before it touches a line; one that opens but takes nothing is said in the window, which
    // then goes on without it. It outlives the window, whose master calls it.
    std::unique_ptr<FrameLog> frameLog;
    if (!commandLine.options.frameLogPath.empty()) {
        std::string error;
        frameLog = FrameLog::open(commandLine.options.frameLogPath, error, FrameLog::HeaderFailure::KeepFailed);
        if (!frameLog) {
            std::fprintf(stderr, "%s: %s\n", kProgramName, error.c_str());
            return 2;
        }
    }

    for (const platform::PortMapping& mapping : commandLine.options.portMappings)
        platform::mapPort(mapping.portNumber, mapping.devicePath);

    std::unique_ptr<sim::SimulatedDriver> simulator;
    if (const auto port = commandLine.options.simulatedPort) {
        simulator = std::make_unique<sim::SimulatedDriver>();
        if (!simulator->startOnPseudoTerminal()) {
            std::fprintf(stderr, "%s: the simulated driver could not open a pseudo-terminal\n", kProgramName);
            return 1;
        }
        platform::mapPort(*port, simulator->slavePath());
        std::printf("%s: simulated QOVA-TK3 (address 1) on %s as COM%u\n", kProgramName,
                    simulator->slavePath().c_str(), *port);
        std::fflush(stdout);
    }

    // The window is gone (its threads joined) before the message sink is reset and the
    // simulated driver stops.
    ui::ScopedCommMessageBox commMessages;
    {
        CDemoDlg dialog;
        if (frameLog) logFrames(dialog, *frameLog);
        // Before any job runs: the line thread has not touched the master yet.
        dialog.m_session.master().setRs485(commandLine.options.rs485);
        dialog.exec();
    }
    return 0;
}
