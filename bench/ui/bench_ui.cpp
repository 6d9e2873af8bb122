// Figures of the main window, on the offscreen platform against the simulated driver:
//   1. start-up: from starting the process to the main window shown (median of several runs);
//   2. resident memory after polling the simulated driver for a while (60 s unless told);
//   3. the user-interface thread's time per timer tick while polling at 115200 baud, with the
//      simulated driver sending each byte at the line's character time (median, 90 %, worst).
// Usage: bench_ui [--poll-seconds N] [--startup-runs N]
#include "platform/port_names.h"
#include "sim/simulated_driver.h"
#include "ui/common/message_box.h"
#include "ui/main/demo_dlg.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimerEvent>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kStartupChild = "--startup-child";
constexpr const char* kShownLine = "shown";

// Measures how long the user-interface thread spends on each timer event of one object.
class TimingApplication : public QApplication {
public:
    using QApplication::QApplication;
    void watch(QObject* receiver) { m_receiver = receiver; }
    const std::vector<double>& tickMicroseconds() const { return m_ticks; }
    void clearTicks() { m_ticks.clear(); }

    bool notify(QObject* receiver, QEvent* event) override {
        if (receiver != m_receiver || event->type() != QEvent::Timer) return QApplication::notify(receiver, event);
        const Clock::time_point start = Clock::now();
        const bool handled = QApplication::notify(receiver, event);
        m_ticks.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        return handled;
    }

private:
    QObject* m_receiver = nullptr;
    std::vector<double> m_ticks;
};

long residentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

void runEventsFor(int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds) QApplication::processEvents(QEventLoop::AllEvents, 50);
}

void pressButton(CDemoDlg& dialog, const char* name) {
    dialog.findChild<QAbstractButton*>(QString::fromLatin1(name))->click();
}

// The child of the start-up measurement: show the window, say so, end.
int startupChild(int argc, char** argv) {
    QApplication application(argc, argv);
    CDemoDlg dialog;
    dialog.show();
    QApplication::processEvents();
    std::printf("%s\n", kShownLine);
    std::fflush(stdout);
    return 0;
}

std::vector<double> measureStartup(const QString& program, int runs) {
    std::vector<double> milliseconds;
    for (int run = 0; run < runs; ++run) {
        QProcess child;
        QElapsedTimer clock;
        clock.start();
        child.start(program, {QString::fromLatin1(kStartupChild)});
        while (child.waitForReadyRead(10000))
            if (child.readAll().contains(kShownLine)) break;
        milliseconds.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        child.waitForFinished(10000);
    }
    return milliseconds;
}

struct PollFigures {
    long rssBeforeKb = 0;
    long rssAfterKb = 0;
    std::vector<double> ticksUs;
};

PollFigures measurePolling(TimingApplication& application, int seconds) {
    sim::SimOptions options;
    options.line = platform::SerialSettings{115200, platform::Parity::Even, 8, platform::StopBits::One};
    options.pace = true;
    sim::SimulatedDriver simulator(options);
    if (!simulator.startOnPseudoTerminal()) return {};
    platform::mapPort(1, simulator.slavePath());

    PollFigures figures;
    CDemoDlg dialog;
    dialog.show();
    dialog.findChild<QComboBox*>(QStringLiteral("baudCombo"))->setCurrentText(QStringLiteral("115200"));
    runEventsFor(300);
    figures.rssBeforeKb = residentKilobytes();
    pressButton(dialog, "openPortButton");
    pressButton(dialog, "autoUpdateCheck");
    application.watch(&dialog);
    runEventsFor(seconds * 1000);
    application.watch(nullptr);
    figures.rssAfterKb = residentKilobytes();
    figures.ticksUs = application.tickMicroseconds();
    pressButton(dialog, "autoUpdateCheck");
    return figures;
}

int argumentValue(int argc, char** argv, const char* name, int fallback) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return std::max(1, std::atoi(argv[i + 1]));
    return fallback;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc > 1 && std::strcmp(argv[1], kStartupChild) == 0) return startupChild(argc, argv);
    const int pollSeconds = argumentValue(argc, argv, "--poll-seconds", 60);
    const int startupRuns = argumentValue(argc, argv, "--startup-runs", 7);

    TimingApplication application(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    ui::setMessageBoxFunction([](QWidget*, const QString&, const QString& text, ui::MessageIcon) {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    });

    const std::vector<double> startup = measureStartup(QApplication::applicationFilePath(), startupRuns);
    std::printf("start-up to window shown (%d runs): median %.1f ms, fastest %.1f ms, slowest %.1f ms\n",
                startupRuns, percentile(startup, 0.5), percentile(startup, 0), percentile(startup, 1));

    const PollFigures poll = measurePolling(application, pollSeconds);
    if (poll.ticksUs.empty()) {
        std::fprintf(stderr, "polling could not be measured (simulated driver)\n");
        return 1;
    }
    std::printf("resident memory: %ld kB with the window shown, %ld kB after %d s of polling\n", poll.rssBeforeKb,
                poll.rssAfterKb, pollSeconds);
    std::printf("timer ticks while polling at 115200 baud: %zu ticks in %d s (%.1f per second)\n", poll.ticksUs.size(),
                pollSeconds, static_cast<double>(poll.ticksUs.size()) / pollSeconds);
    std::printf("user-interface thread per tick: median %.2f ms, 90%% %.2f ms, worst %.2f ms\n",
                percentile(poll.ticksUs, 0.5) / 1000, percentile(poll.ticksUs, 0.9) / 1000,
                percentile(poll.ticksUs, 1) / 1000);
    return 0;
}
