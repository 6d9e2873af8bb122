// Figures of the main window, on the offscreen platform against the simulated driver:
//   1. start-up: from starting the process to the main window shown (median of several runs);
//   2. resident memory after polling the simulated driver for a while (60 s unless told);
//   3. the user-interface thread's time per timer tick while polling at 115200 baud, with the
//      simulated driver sending each byte at the line's character time (median, 90 %, worst);
//   4. how long the window's thread takes to answer a trivial query sent from another thread every
//      13 ms (as an accessibility client's would be), in five situations: port open and idle,
//      polling at 9600 baud against the paced simulated driver, polling with the driver silent,
//      during a CANopen list load, and during a page read against a silent driver;
//   5. the plot window ("实时曲线") with six curves and a full hour of history, in the live minute
//      and with the whole hour shown: the cost of one redraw (curves and axes, then with the
//      repaint), and the window thread's busy time per poll sample while samples arrive every
//      100 ms in real time, redraws and repaints included (busy time of each second / its polls);
//      the memory an hour of samples takes (fed directly, no real hour); and the fast capture's
//      samples a second beside the line's limit at 9600 and 115200 baud against the paced
//      simulated driver.
// Usage: bench_ui [--poll-seconds N] [--startup-runs N] [--answer-seconds N] [--only-answers]
//                 [--only-plot] [--plot-seconds N]
#include "platform/port_names.h"
#include "sim/simulated_driver.h"
#include "ui/common/message_box.h"
#include "ui/main/demo_dlg.h"
#include "driver/status_capture.h"
#include "driver/register_map.h"

#include <cmath>

#include <QAbstractButton>
#include <QApplication>
#include <QMetaObject>
#include <QTabWidget>
#include <QTimer>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimerEvent>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using driver::StatusValue;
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

    // Microseconds the thread spent handling events (outermost ones only) since the start.
    double busyMicroseconds() const { return m_busyUs; }

    bool notify(QObject* receiver, QEvent* event) override {
        const bool outermost = m_depth == 0;
        ++m_depth;
        const Clock::time_point start = Clock::now();
        const bool handled = QApplication::notify(receiver, event);
        const double elapsed = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        --m_depth;
        if (outermost) m_busyUs += elapsed;
        if (receiver == m_receiver && event->type() == QEvent::Timer) m_ticks.push_back(elapsed);
        return handled;
    }

private:
    QObject* m_receiver = nullptr;
    std::vector<double> m_ticks;
    int m_depth = 0;
    double m_busyUs = 0;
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

// ---- The window thread's answer time ----

// Every 13 ms, from a thread of its own, asks the window's thread to run a trivial call and waits
// for it: the time to the answer is what a person (or an accessibility client) waits for the
// window at that moment.
class AnswerProbe {
public:
    explicit AnswerProbe(QObject* windowThreadObject) : m_target(windowThreadObject) {
        m_thread = std::thread([this] { run(); });
    }
    ~AnswerProbe() { stop(); }
    std::vector<double> stop() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        return m_samplesMs;
    }

private:
    // One query; the call may still be queued when the probe stops, so it holds its own state.
    struct Query {
        std::mutex mutex;
        std::condition_variable answeredChanged;
        bool answered = false;
    };

    void run() {
        while (!m_stop.load()) {
            auto query = std::make_shared<Query>();
            const Clock::time_point asked = Clock::now();
            QMetaObject::invokeMethod(
                m_target,
                [query] {
                    std::lock_guard lock(query->mutex);
                    query->answered = true;
                    query->answeredChanged.notify_all();
                },
                Qt::QueuedConnection);
            std::unique_lock lock(query->mutex);
            while (!query->answered && !m_stop.load())
                query->answeredChanged.wait_for(lock, std::chrono::milliseconds(5));
            if (!query->answered) return;
            m_samplesMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - asked).count());
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(13));
        }
    }

    QObject* m_target;
    std::atomic<bool> m_stop{false};
    std::vector<double> m_samplesMs;
    std::thread m_thread;
};

void printAnswers(const char* situation, const std::vector<double>& samples) {
    std::printf("  %-58s %6zu %8.1f %8.1f %8.1f\n", situation, samples.size(), percentile(samples, 0.5),
                percentile(samples, 0.9), percentile(samples, 1));
}

// Runs the event loop for the given time with a probe asking, while `keepBusy` is called every
// 20 ms (to press a button again once it can be pressed).
template <typename KeepBusy>
std::vector<double> probeWhile(QObject* target, int milliseconds, KeepBusy keepBusy) {
    AnswerProbe probe(target);
    QTimer again;
    QObject::connect(&again, &QTimer::timeout, keepBusy);
    again.start(20);
    runEventsFor(milliseconds);
    again.stop();
    return probe.stop();
}

void pressIfEnabled(CDemoDlg& dialog, const char* name) {
    auto* button = dialog.findChild<QAbstractButton*>(QString::fromLatin1(name));
    if (button->isEnabled() && button->isVisible()) button->click();
}

void showTab(CDemoDlg& dialog, int index) { dialog.findChild<QTabWidget*>(QStringLiteral("tabWidget"))->setCurrentIndex(index); }

void measureAnswers(int seconds) {
    const int ms = seconds * 1000;
    sim::SimOptions options;
    options.pace = true;  // 9600 8E1, the window's default line
    sim::SimulatedDriver simulator(options);
    if (!simulator.startOnPseudoTerminal()) {
        std::fprintf(stderr, "simulated driver did not start\n");
        return;
    }
    platform::mapPort(1, simulator.slavePath());
    CDemoDlg dialog;
    dialog.show();
    runEventsFor(300);
    pressButton(dialog, "openPortButton");
    runEventsFor(300);

    std::printf("\nwindow thread's answer to a query every 13 ms, 9600 baud 8E1 (ms)\n");
    std::printf("  %-58s %6s %8s %8s %8s\n", "situation", "asked", "median", "90%", "worst");
    printAnswers("port open, no polling", probeWhile(&dialog, ms, [] {}));

    pressButton(dialog, "autoUpdateCheck");
    printAnswers("polling, driver answering at the line's pace", probeWhile(&dialog, ms, [] {}));
    simulator.setSilent(true);
    printAnswers("polling, driver silent (cable pulled)", probeWhile(&dialog, ms, [] {}));
    simulator.setSilent(false);
    pressButton(dialog, "autoUpdateCheck");
    runEventsFor(1500);

    showTab(dialog, 3);  // 通讯参数
    printAnswers("CANopen list load (载入, again whenever it ended)",
                 probeWhile(&dialog, ms, [&] { pressIfEnabled(dialog, "loadListButton"); }));
    runEventsFor(3000);

    showTab(dialog, 0);  // 系统参数
    simulator.setSilent(true);
    printAnswers("page read, driver silent (读取 again whenever it ended)",
                 probeWhile(&dialog, ms, [&] { pressIfEnabled(dialog, "sysReadButton"); }));
    simulator.setSilent(false);
    runEventsFor(2500);
}

// ---- 5. the plot window ----

const driver::StatusValueSet kSixCurves{StatusValue::OutputPwm, StatusValue::OutputCurrent, StatusValue::CommutationFrequency,
                                        StatusValue::SupplyVoltage, StatusValue::MotorSpeed, StatusValue::Temperature};

// A status image whose values move, so that every curve and axis has work to do.
driver::StatusSample syntheticSample(std::size_t index, std::chrono::system_clock::time_point time) {
    driver::StatusSample sample;
    sample.time = time;
    sample.readWords = driver::kAllStatusWords;
    for (std::size_t word = 0; word < sample.words.size(); ++word)
        sample.words[word] = static_cast<std::uint16_t>(500 + 400 * std::sin(0.01 * static_cast<double>(index) + word));
    return sample;
}

struct RedrawTimes {
    std::vector<double> redraw;  // curves and axes
    std::vector<double> total;   // with the chart's repaint
};

// One redraw per sample, called directly: what a single redraw costs.
RedrawTimes redrawTimes(CPlotDlg& plot, std::size_t& index, std::chrono::system_clock::time_point& time, int redraws) {
    RedrawTimes times;
    for (int i = 0; i < redraws; ++i) {
        plot.addPollSample(syntheticSample(index++, time += std::chrono::milliseconds(100)));
        const Clock::time_point start = Clock::now();
        plot.redraw();
        const Clock::time_point drawn = Clock::now();
        QCoreApplication::processEvents();  // the chart's repaint
        times.redraw.push_back(std::chrono::duration<double, std::micro>(drawn - start).count());
        times.total.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    return times;
}

// A sample every 100 ms in real time, as the poll delivers them, for `seconds`: the window
// thread's whole busy time in each second (the samples, the paced redraws and the repaints) over
// the polls of that second.
std::vector<double> busyPerPoll(TimingApplication& application, CPlotDlg& plot, std::size_t& index,
                                std::chrono::system_clock::time_point& time, int seconds) {
    constexpr int kPollsPerSecond = 10;
    std::vector<double> perPoll;
    double busyAtSecond = application.busyMicroseconds();
    int polls = 0;
    QEventLoop loop;
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        plot.addPollSample(syntheticSample(index++, time += std::chrono::milliseconds(100)));
        if (++polls % kPollsPerSecond != 0) return;
        const double busy = application.busyMicroseconds();
        perPoll.push_back((busy - busyAtSecond) / kPollsPerSecond);
        busyAtSecond = busy;
        if (polls >= seconds * kPollsPerSecond) loop.quit();
    });
    poll.start(1000 / kPollsPerSecond);
    loop.exec();
    return perPoll;
}

void printPlotTimes(const char* view, const RedrawTimes& redraws, const std::vector<double>& perPoll, int redrawPeriodMs) {
    std::printf("  %-18s one redraw: curves and axes median %.2f ms, 90%% %.2f ms; with the repaint median %.2f ms,"
                " 90%% %.2f ms, worst %.2f ms\n",
                view, percentile(redraws.redraw, 0.5) / 1000, percentile(redraws.redraw, 0.9) / 1000,
                percentile(redraws.total, 0.5) / 1000, percentile(redraws.total, 0.9) / 1000,
                percentile(redraws.total, 1) / 1000);
    std::printf("  %-18s per poll sample, redraws every %d ms included (%zu seconds): median %.2f ms, 90%% %.2f ms,"
                " worst %.2f ms\n",
                "", redrawPeriodMs, perPoll.size(), percentile(perPoll, 0.5) / 1000,
                percentile(perPoll, 0.9) / 1000, percentile(perPoll, 1) / 1000);
}

void benchCaptureRate(unsigned baud) {
    sim::SimOptions options;
    options.pace = true;
    options.paceRequests = true;
    options.line.baud = baud;
    sim::SimulatedDriver simulated(options);
    if (!simulated.startOnPseudoTerminal()) return;
    platform::mapPort(3, simulated.slavePath());
    CModbusMaster master;
    if (!master.openPort(3, static_cast<int>(baud), 2)) return;
    const driver::StatusCapturePlan plan = driver::planStatusCapture(kSixCurves, options.line);
    driver::CaptureSettings settings;
    settings.duration = std::chrono::seconds(3);
    std::atomic<bool> stop{false};
    const driver::CaptureReport report = driver::captureStatus(master, plan, settings, stop, {});
    std::printf("  %6u baud: %.1f samples/s reached, line's limit %.1f/s (%.2f ms a sample), %.1f %% of it\n", baud,
                report.samplesPerSecond(), report.lineLimitPerSecond, plan.secondsPerSample * 1000,
                100 * report.ratioOfLimit());
    master.closePort();
    platform::clearPortMappings();
}

void measurePlot(TimingApplication& application, int seconds) {
    CDemoDlg dialog;
    dialog.show();
    CPlotDlg& plot = dialog.m_plotDlg;
    for (const driver::StatusValueInfo& info : driver::allStatusValues()) plot.setPlotted(info.value, kSixCurves.contains(info.value));
    plot.show();
    runEventsFor(200);

    const long rssBefore = residentKilobytes();
    std::size_t index = 0;
    auto time = std::chrono::system_clock::now() - std::chrono::hours(1);
    const std::size_t hour = driver::StatusHistory::kHourAtTenPerSecond;
    plot.setPaused(true);
    for (; index < hour; ++index) plot.addPollSample(syntheticSample(index, time += std::chrono::milliseconds(100)));
    const long rssHour = residentKilobytes();
    for (std::size_t more = 0; more < hour; ++more, ++index)
        plot.addPollSample(syntheticSample(index, time += std::chrono::milliseconds(100)));
    const long rssTwoHours = residentKilobytes();
    plot.setPaused(false);

    std::printf("\nplot window, six curves, %zu samples of history (one hour at 10 a second)\n", plot.pollHistory().size());
    std::printf("  history: %zu bytes; resident memory %ld kB before, %ld kB after an hour of samples, %ld kB after two\n",
                plot.pollHistory().memoryBytes(), rssBefore, rssHour, rssTwoHours);
    std::printf("window thread, six curves:\n");
    for (const auto& [view, span] : {std::pair{"live minute", CPlotDlg::kLiveSpanSeconds}, std::pair{"whole hour shown", 3600.0}}) {
        plot.setLiveSpan(span);
        const RedrawTimes redraws = redrawTimes(plot, index, time, 100);
        printPlotTimes(view, redraws, busyPerPoll(application, plot, index, time, seconds), plot.redrawPeriodMs());
    }
    std::printf("fast capture of the six values against the paced simulated driver (8,e,1):\n");
    for (unsigned baud : {9600u, 115200u}) benchCaptureRate(baud);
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
    const int answerSeconds = argumentValue(argc, argv, "--answer-seconds", 15);
    bool onlyAnswers = false;
    for (int i = 1; i < argc; ++i) onlyAnswers = onlyAnswers || std::strcmp(argv[i], "--only-answers") == 0;

    TimingApplication application(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    ui::setMessageBoxFunction([](QWidget*, const QString&, const QString& text, ui::MessageIcon) {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    });
    if (onlyAnswers) {
        measureAnswers(answerSeconds);
        return 0;
    }
    bool onlyPlot = false;
    for (int i = 1; i < argc; ++i) onlyPlot = onlyPlot || std::strcmp(argv[i], "--only-plot") == 0;
    const int plotSeconds = argumentValue(argc, argv, "--plot-seconds", 20);
    if (onlyPlot) {
        measurePlot(application, plotSeconds);
        return 0;
    }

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
    measureAnswers(answerSeconds);
    measurePlot(application, plotSeconds);
    return 0;
}
