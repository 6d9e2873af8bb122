// The “实时曲线” tool window against the simulated driver: the poll's samples reach the chart with
// no frames of the window's own, the notice while "自动更新" is off, the CSV export, the fast
// capture that holds the poll off while it runs, the step test with the motor buttons' frames and
// its figures, the motor stopped whenever a step test ends, and the bounded hour of history.
#include "driver/register_map.h"
#include "driver/status_csv.h"
#include "driver/step_response.h"
#include "support/label_buddies.h"
#include "support/main_window_fixture.h"
#include "support/ui_test_main.h"
#include "ui/tools/plot_axes.h"

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QLineSeries>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

using driver::StatusValue;
using uitest::Frame;
using uitest::MainWindowFixture;

namespace {

constexpr std::uint16_t kStatusBase = 0x0010;
constexpr int kWaitMs = 20000;

// A driver that takes a request and sends its answer at the line's speed, as a real line does: a
// capture's history is sized for what the line allows, which a pseudo-terminal would outrun.
sim::SimOptions pacedLine() {
    sim::SimOptions options;
    options.pace = true;
    options.paceRequests = true;
    return options;
}

Frame pollFrame() { return uitest::readFrame(kStatusBase, static_cast<std::uint16_t>(driver::kRealtimeStatus.count)); }

long countOf(const std::vector<Frame>& frames, const Frame& frame) {
    return static_cast<long>(std::count(frames.begin(), frames.end(), frame));
}

}  // namespace

class PlotDlgTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void opensFromTheToolsMenuWithLabelledFields();
    void pollSamplesReachThePlotWithoutFramesOfItsOwn();
    void withPollingOffTheNoticeTurnsItOn();
    void csvExportWritesTheCommandLineFormat();
    void fastCaptureHoldsThePollOffUntilStopped();
    void stepTestSendsTheMotorButtonsFramesAndShowsItsFigures();
    void closingThePlotMidTestStopsTheMotor();
    void closingTheProgramMidTestLetsItStopTheMotor();
    void historyStaysBoundedPastAnHour();
    void thinnedCurveKeepsAPeakOfOneSample_data();
    void thinnedCurveKeepsAPeakOfOneSample();
    void newSamplesRedrawPacedAndNotWhilePaused();
    void temperatureShowsTheStatusBoxUnit();
    void curvesAreDrawnWhereTheAxesSay_data();
    void curvesAreDrawnWhereTheAxesSay();
    void liveViewEndsOnWholeSteps_data();
    void liveViewEndsOnWholeSteps();
    void liveTimeAxisStaysWithinAStep();

private:
    CPlotDlg& plot() { return m_fixture->dialog().m_plotDlg; }
    template <typename T>
    T* control(const char* name) {
        return plot().findChild<T*>(QString::fromLatin1(name));
    }
    void openPlot() {
        m_fixture->dialog().OnPlotTool();
        QVERIFY(QTest::qWaitForWindowExposed(&plot()));
    }
    void onlyPlot(std::initializer_list<StatusValue> values) {
        for (const driver::StatusValueInfo& info : driver::allStatusValues()) plot().setPlotted(info.value, false);
        for (StatusValue value : values) plot().setPlotted(value, true);
    }
    // The frames "操作" at the set-point and "停止" send from the main window.
    std::pair<Frame, Frame> motorButtonFrames(int setPoint) {
        m_fixture->slider("speedSlider")->setValue(setPoint);
        m_fixture->click("runButton");
        const Frame run = m_fixture->lastFrameReceived();
        m_fixture->click("stopButton");
        return {run, m_fixture->lastFrameReceived()};
    }
    void usePacedLine() {
        m_fixture.reset();  // its message recorder first
        m_fixture = std::make_unique<MainWindowFixture>(pacedLine());
        QVERIFY(m_fixture->simulatorRunning());
    }
    void waitCaptureEnded() {
        QVERIFY(QTest::qWaitFor([this] { return !plot().capturing() && m_fixture->dialog().m_session.idle(); }, kWaitMs));
    }

    std::unique_ptr<MainWindowFixture> m_fixture;
};

void PlotDlgTest::init() {
    m_fixture = std::make_unique<MainWindowFixture>();
    QVERIFY(m_fixture->simulatorRunning());
}

void PlotDlgTest::cleanup() { m_fixture.reset(); }

void PlotDlgTest::opensFromTheToolsMenuWithLabelledFields() {
    QAction* action = m_fixture->dialog().findChild<QAction*>(QStringLiteral("plotToolAction"));
    QVERIFY(action != nullptr);
    QCOMPARE(action->text(), QStringLiteral("实时曲线(&P)"));
    action->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(&plot()));
    QCOMPARE(plot().windowTitle(), QStringLiteral("实时曲线"));
    QCOMPARE(plot().isModal(), false);
    for (const driver::StatusValueInfo& info : driver::allStatusValues())
        QVERIFY2(control<QCheckBox>((std::string(info.name()) + "Check").c_str()) != nullptr, info.name().data());
    uitest::checkLabelBuddies(&plot(), {{"captureSecondsLabel", "captureSecondsSpin"},
                                        {"setPointLabel", "setPointSpin"},
                                        {"stepSecondsLabel", "stepSecondsSpin"}});
    QCOMPARE(uitest::unlabelledFields(&plot()), QStringList{});
}

void PlotDlgTest::pollSamplesReachThePlotWithoutFramesOfItsOwn() {
    QVERIFY(m_fixture->openPort());
    openPlot();
    onlyPlot({StatusValue::MotorSpeed});
    m_fixture->setRegisterPair(kStatusBase + driver::status::kMotorSpeed.word, 1234);
    m_fixture->sim().clearReceivedFrames();
    m_fixture->startPolling();
    QVERIFY(QTest::qWaitFor(
        [this] {
            const QList<QPointF> points = plot().curve(StatusValue::MotorSpeed);
            return points.size() >= 3 && points.back().y() == 1234;
        },
        kWaitMs));
    m_fixture->button("autoUpdateCheck")->click();  // off again
    QVERIFY(QTest::qWaitFor([this] { return m_fixture->dialog().m_session.lineIdle(); }, kWaitMs));
    QTest::qWait(10);  // the outcome of the last poll is shown

    const std::vector<Frame> frames = m_fixture->framesReceived();
    QCOMPARE(countOf(frames, pollFrame()), static_cast<long>(frames.size()));
    QCOMPARE(static_cast<std::uint64_t>(frames.size()), plot().pollHistory().appendedCount());
}

void PlotDlgTest::withPollingOffTheNoticeTurnsItOn() {
    QVERIFY(m_fixture->openPort());
    openPlot();
    QWidget* notice = control<QWidget>("pollingNotice");
    QVERIFY(notice->isVisible());
    QVERIFY(!m_fixture->button("autoUpdateCheck")->isChecked());

    control<QPushButton>("enablePollingButton")->click();
    QVERIFY(m_fixture->button("autoUpdateCheck")->isChecked());
    QVERIFY(!notice->isVisible());
    QVERIFY(QTest::qWaitFor([this] { return plot().pollHistory().size() >= 2; }, kWaitMs));

    m_fixture->button("autoUpdateCheck")->click();
    QVERIFY(notice->isVisible());
}

void PlotDlgTest::csvExportWritesTheCommandLineFormat() {
    driver::StatusSample first;
    first.time = std::chrono::system_clock::time_point(std::chrono::milliseconds(1714566896789));
    first.readWords = driver::kAllStatusWords;
    for (std::size_t i = 0; i < first.words.size(); ++i) first.words[i] = static_cast<std::uint16_t>(i * 37 + 1);
    driver::StatusSample second = first;
    second.time += std::chrono::milliseconds(100);
    second.words[driver::status::kMotorSpeed.word] = 0xFFFF;  // a negative speed
    plot().addPollSample(first);
    plot().addPollSample(second);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("status.csv"));
    QVERIFY(plot().exportCsv(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    QCOMPARE(lines.size(), 4);  // header, two samples, and the last line's end
    QCOMPARE(lines[0].toStdString(), driver::statusCsvHeader());
    QCOMPARE(lines[1].toStdString(), driver::statusCsvLine(first.time, first.words.data()));
    QCOMPARE(lines[2].toStdString(), driver::statusCsvLine(second.time, second.words.data()));
    QVERIFY(lines[1].startsWith("2024-05-01T12:34:56.789Z,"));
    QVERIFY(lines[3].isEmpty());

    QVERIFY(!plot().exportCsv(dir.filePath(QStringLiteral("no-such-folder/status.csv"))));
    QCOMPARE(m_fixture->messages().messages().size(), std::size_t{1});
}

void PlotDlgTest::fastCaptureHoldsThePollOffUntilStopped() {
    QVERIFY(m_fixture->openPort());
    openPlot();
    onlyPlot({StatusValue::MotorSpeed});
    m_fixture->startPolling();
    QVERIFY(QTest::qWaitFor([this] { return plot().pollHistory().size() >= 1; }, kWaitMs));
    const std::uint64_t polledBefore = plot().pollHistory().appendedCount();

    control<QDoubleSpinBox>("captureSecondsSpin")->setValue(0);  // until stopped
    control<QPushButton>("fastCaptureButton")->click();
    QVERIFY(QTest::qWaitFor([this] { return plot().capturing() && plot().shownHistory().size() >= 5; }, kWaitMs));
    QVERIFY(control<QPushButton>("stopCaptureButton")->isEnabled());
    QVERIFY(!control<QPushButton>("fastCaptureButton")->isEnabled());
    // The capture reads what was ticked when it started: no box can add a curve it has no samples for.
    QVERIFY(!control<QCheckBox>("temperatureCheck")->isEnabled());
    // From here on, only the capture is on the line.
    m_fixture->sim().clearReceivedFrames();
    const std::size_t capturedBefore = plot().shownHistory().size();
    QVERIFY(QTest::qWaitFor([&] { return plot().shownHistory().size() >= capturedBefore + 10; }, kWaitMs));
    // Taken while the capture still runs: once it has ended the poll resumes at once, and on a
    // loaded machine its first frame could reach the driver before the test looks.
    const std::vector<Frame> during = m_fixture->framesReceived();
    control<QPushButton>("stopCaptureButton")->click();
    waitCaptureEnded();

    QVERIFY(!during.empty());
    QCOMPARE(countOf(during, pollFrame()), 0L);
    QCOMPARE(plot().pollHistory().appendedCount() - polledBefore <= 1, true);  // one poll may have been under way
    QVERIFY(plot().shownHistory().newest().has(StatusValue::MotorSpeed));
    QVERIFY(!plot().shownHistory().newest().has(StatusValue::Temperature));  // only what is plotted
    const QString rate = control<QLabel>("rateLabel")->text();
    QVERIFY2(rate.contains(QStringLiteral("采样率")) && rate.contains(QStringLiteral("线路上限")), qPrintable(rate));

    // The poll resumes.
    m_fixture->sim().clearReceivedFrames();
    QVERIFY(QTest::qWaitFor([this] { return countOf(m_fixture->framesReceived(), pollFrame()) >= 2; }, kWaitMs));
    QVERIFY(control<QPushButton>("fastCaptureButton")->isEnabled());
    QVERIFY(!control<QPushButton>("stopCaptureButton")->isEnabled());
    QVERIFY(control<QCheckBox>("temperatureCheck")->isEnabled());
}

void PlotDlgTest::stepTestSendsTheMotorButtonsFramesAndShowsItsFigures() {
    usePacedLine();
    QVERIFY(m_fixture->openPort());
    const auto [runFrame, stopFrame] = motorButtonFrames(600);
    openPlot();
    m_fixture->sim().clearReceivedFrames();
    control<QSpinBox>("setPointSpin")->setValue(600);
    control<QDoubleSpinBox>("stepSecondsSpin")->setValue(1.5);
    control<QPushButton>("stepTestButton")->click();
    waitCaptureEnded();

    const std::vector<Frame> frames = m_fixture->framesReceived();
    const auto run = std::find(frames.begin(), frames.end(), runFrame);
    QVERIFY(run != frames.end());
    QCOMPARE(countOf(frames, runFrame), 1L);
    QCOMPARE(frames.back(), stopFrame);
    QCOMPARE(countOf(frames, stopFrame), 1L);
    QCOMPARE(countOf(frames, pollFrame()), 0L);

    // The figures are those of the samples the window holds.
    const std::optional<driver::StepTestResult>& result = plot().lastStepTest();
    QVERIFY(result.has_value());
    const driver::StatusValue measured = plot().lastStepValue();
    QVERIFY(plot().curve(measured).size() >= 5);
    std::vector<driver::TimedValue> response;
    const driver::StatusHistory& captured = plot().shownHistory();
    for (std::size_t i = 0; i < captured.size(); ++i)
        if (const std::optional<double> value = captured.at(i).value(measured))
            response.push_back({std::chrono::duration<double>(captured.at(i).time - result->stepStart).count(), *value});
    QVERIFY(response.size() >= 5);
    const driver::StepFigures figures = driver::analyseStep(response, 0, driver::stepTarget(measured, 600));
    QVERIFY(figures.riseTime.measured());
    QCOMPARE(result->figures.riseTime.value, figures.riseTime.value);
    QCOMPARE(result->figures.overshoot.value, figures.overshoot.value);
    QCOMPARE(result->figures.settlingTime.state, figures.settlingTime.state);
    QCOMPARE(result->figures.settlingTime.value, figures.settlingTime.value);
    const QString rise = control<QLabel>("riseTimeLabel")->text();
    QVERIFY2(rise.contains(QString::number(figures.riseTime.value * 1000, 'f', 1)), qPrintable(rise));
    QVERIFY(control<QLabel>("overshootLabel")->text().contains(QString::number(figures.overshoot.value, 'f', 1)));
    QVERIFY(!control<QLabel>("settlingTimeLabel")->text().isEmpty());

    // No box stays ticked over a curve the test did not capture.
    const driver::StatusSample& sample = captured.newest();
    for (const driver::StatusValueInfo& info : driver::allStatusValues()) {
        auto* box = control<QCheckBox>((std::string(info.name()) + "Check").c_str());
        QVERIFY2(box->isEnabled(), info.name().data());
        if (!box->isChecked()) continue;
        QVERIFY2(sample.has(info.value), info.name().data());
        QVERIFY2(!plot().curve(info.value).isEmpty(), info.name().data());
    }
    QVERIFY(plot().plottedValues().contains(measured));
    QVERIFY(plot().plottedValues().contains(StatusValue::OutputCurrent));
}

void PlotDlgTest::closingThePlotMidTestStopsTheMotor() {
    usePacedLine();
    QVERIFY(m_fixture->openPort());
    const auto [runFrame, stopFrame] = motorButtonFrames(600);
    openPlot();
    m_fixture->sim().clearReceivedFrames();
    control<QSpinBox>("setPointSpin")->setValue(600);
    control<QDoubleSpinBox>("stepSecondsSpin")->setValue(60);
    control<QPushButton>("stepTestButton")->click();
    QVERIFY(QTest::qWaitFor([&] { return countOf(m_fixture->framesReceived(), runFrame) == 1 && plot().shownHistory().size() >= 5; },
                            kWaitMs));
    plot().close();
    QVERIFY(!plot().isVisible());
    waitCaptureEnded();

    QCOMPARE(m_fixture->framesReceived().back(), stopFrame);
    QVERIFY(plot().lastStepTest().has_value());
    QCOMPARE(plot().lastStepTest()->capture.end, driver::CaptureEnd::Stopped);
}

void PlotDlgTest::closingTheProgramMidTestLetsItStopTheMotor() {
    usePacedLine();
    QVERIFY(m_fixture->openPort());
    const auto [runFrame, stopFrame] = motorButtonFrames(600);
    openPlot();
    m_fixture->sim().clearReceivedFrames();
    control<QSpinBox>("setPointSpin")->setValue(600);
    control<QDoubleSpinBox>("stepSecondsSpin")->setValue(1);
    control<QPushButton>("stepTestButton")->click();
    QVERIFY(QTest::qWaitFor([&] { return countOf(m_fixture->framesReceived(), runFrame) == 1; }, kWaitMs));
    m_fixture->dialog().close();
    QVERIFY(QTest::qWaitFor([this] { return !m_fixture->dialog().isVisible(); }, kWaitMs));
    m_fixture->destroyDialog();

    QCOMPARE(m_fixture->framesReceived().back(), stopFrame);
}

void PlotDlgTest::historyStaysBoundedPastAnHour() {
    const std::size_t capacity = plot().pollHistory().capacity();
    QVERIFY(capacity >= driver::StatusHistory::kHourAtTenPerSecond);
    driver::StatusSample sample;
    sample.readWords = driver::kAllStatusWords;
    const std::size_t fed = capacity + 1000;
    for (std::size_t i = 0; i < fed; ++i) {
        sample.time = std::chrono::system_clock::time_point(std::chrono::milliseconds(100 * i));
        sample.words[driver::status::kMotorSpeed.word + 1] = static_cast<std::uint16_t>(i);
        plot().addPollSample(sample);
    }
    QCOMPARE(plot().pollHistory().size(), capacity);
    QCOMPARE(plot().pollHistory().appendedCount(), static_cast<std::uint64_t>(fed));
    QCOMPARE(plot().pollHistory().at(0).time, std::chrono::system_clock::time_point(std::chrono::milliseconds(100 * 1000)));
}

// An hour of a flat speed at 10 a second with one sample off it: thinned to a few hundred
// columns, the curve still reaches that sample's value, at its time, and stays ordered in time.
void PlotDlgTest::thinnedCurveKeepsAPeakOfOneSample_data() {
    QTest::addColumn<int>("peakIndex");
    QTest::addColumn<int>("peakValue");
    QTest::addColumn<int>("columns");
    QTest::newRow("a peak in the middle") << 17999 << 3000 << 300;
    QTest::newRow("a dip in the middle") << 18003 << -3000 << 300;
    QTest::newRow("the first sample") << 0 << 3000 << 250;
    QTest::newRow("the last sample") << 35999 << 3000 << 250;
    QTest::newRow("a column's edge, few columns") << 35999 / 7 << 3000 << 7;
}

void PlotDlgTest::thinnedCurveKeepsAPeakOfOneSample() {
    QFETCH(int, peakIndex);
    QFETCH(int, peakValue);
    QFETCH(int, columns);
    driver::StatusHistory history;
    const std::size_t count = driver::StatusHistory::kHourAtTenPerSecond;
    const auto start = std::chrono::system_clock::time_point(std::chrono::hours(480000));
    driver::StatusSample sample;
    sample.readWords = driver::kAllStatusWords;
    for (std::size_t i = 0; i < count; ++i) {
        sample.time = start + std::chrono::milliseconds(100 * i);
        const std::int32_t speed = static_cast<int>(i) == peakIndex ? peakValue : 100;
        // The pair in host order: the low word first.
        sample.words[driver::status::kMotorSpeed.word] = static_cast<std::uint16_t>(speed);
        sample.words[driver::status::kMotorSpeed.word + 1] = static_cast<std::uint16_t>(static_cast<std::uint32_t>(speed) >> 16);
        history.append(sample);
    }
    QCOMPARE(history.at(static_cast<std::size_t>(peakIndex)).value(StatusValue::MotorSpeed), std::optional<double>(peakValue));

    const QList<QPointF> points =
        ui::curvePoints(history, StatusValue::MotorSpeed, history.at(0).time, history.newest().time, columns);
    QVERIFY2(points.size() <= 2 * columns + 2, qPrintable(QString::number(points.size())));
    QVERIFY(points.size() >= columns / 2);
    const double peakTime = ui::chartTime(history.at(static_cast<std::size_t>(peakIndex)).time);
    const double columnWidth = (ui::chartTime(history.newest().time) - ui::chartTime(history.at(0).time)) / columns;
    const auto peak = std::find_if(points.begin(), points.end(), [&](const QPointF& p) { return p.y() == peakValue; });
    QVERIFY(peak != points.end());
    QVERIFY(std::abs(peak->x() - peakTime) <= columnWidth);
    QCOMPARE(std::count_if(points.begin(), points.end(), [&](const QPointF& p) { return p.y() == peakValue; }), 1);
    QVERIFY(std::all_of(points.begin(), points.end(), [&](const QPointF& p) { return p.y() == 100 || p.y() == peakValue; }));
    QVERIFY(std::is_sorted(points.begin(), points.end(), [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); }));
    QCOMPARE(points.front().x(), ui::chartTime(history.at(0).time));
    QCOMPARE(points.back().x(), ui::chartTime(history.newest().time));
}

// The poll's samples mark the chart stale and one redraw follows for all of them; paused, none.
void PlotDlgTest::newSamplesRedrawPacedAndNotWhilePaused() {
    openPlot();
    onlyPlot({StatusValue::MotorSpeed});
    driver::StatusSample sample;
    sample.readWords = driver::kAllStatusWords;
    const auto start = std::chrono::system_clock::now();
    for (int i = 0; i < 5; ++i) {
        sample.time = start + std::chrono::milliseconds(100 * i);
        sample.words[driver::status::kMotorSpeed.word] = static_cast<std::uint16_t>(10 + i);
        plot().addPollSample(sample);
    }
    QVERIFY(plot().redrawPending());
    QVERIFY(plot().curve(StatusValue::MotorSpeed).isEmpty());  // not drawn sample by sample
    QTRY_VERIFY_WITH_TIMEOUT(!plot().redrawPending(), kWaitMs);
    QCOMPARE(plot().curve(StatusValue::MotorSpeed).size(), 5);
    QCOMPARE(plot().curve(StatusValue::MotorSpeed).back().y(), 14.0);

    plot().setPaused(true);
    sample.time += std::chrono::milliseconds(100);
    sample.words[driver::status::kMotorSpeed.word] = 77;
    plot().addPollSample(sample);
    QVERIFY(!plot().redrawPending());
    QCOMPARE(plot().curve(StatusValue::MotorSpeed).back().y(), 14.0);
    plot().setPaused(false);  // 继续 shows what came meanwhile at once
    QCOMPARE(plot().curve(StatusValue::MotorSpeed).back().y(), 77.0);

    // The whole hour shown: a pixel holds seconds, and the chart is redrawn once a second.
    QCOMPARE(plot().redrawPeriodMs(), CPlotDlg::kRedrawPeriodMs);
    plot().setLiveSpan(3600);
    QCOMPARE(plot().redrawPeriodMs(), CPlotDlg::kSlowestRedrawPeriodMs);

    plot().close();
    plot().addPollSample(sample);
    QVERIFY(!plot().redrawPending());
}

void PlotDlgTest::temperatureShowsTheStatusBoxUnit() {
    QCOMPARE(control<QCheckBox>("temperatureCheck")->text(), QStringLiteral("内部温度 (℃)"));
    const driver::StatusValueInfo& info = driver::statusValueInfo(StatusValue::Temperature);
    QCOMPARE(ui::axisTitle({std::string(info.unit()), {StatusValue::Temperature}}), QStringLiteral("℃"));
}

// The window draws the curves itself over the chart's empty series: a point of a curve must be
// where the chart's own axes put it, also next to a sample that lies hours outside the view.
void PlotDlgTest::curvesAreDrawnWhereTheAxesSay_data() {
    QTest::addColumn<int>("gapHours");  // before the first of the samples in view
    QTest::newRow("samples in view only") << 0;
    QTest::newRow("a sample hours before the view") << 3;
    QTest::newRow("a sample years before the view") << 24 * 365 * 5;
}

void PlotDlgTest::curvesAreDrawnWhereTheAxesSay() {
    QFETCH(int, gapHours);
    openPlot();
    onlyPlot({StatusValue::MotorSpeed});
    plot().setPaused(true);
    driver::StatusSample sample;
    sample.readWords = driver::kAllStatusWords;
    const auto start = std::chrono::system_clock::now();
    auto speedAt = [](int i) { return 100 + 20 * i; };  // a ramp: each height once
    if (gapHours > 0) {  // the sample just before the live minute, at the ramp's first height
        sample.time = start - std::chrono::hours(gapHours);
        sample.words[driver::status::kMotorSpeed.word] = static_cast<std::uint16_t>(speedAt(0));
        plot().addPollSample(sample);
    }
    for (int i = 0; i < 50; ++i) {
        sample.time = start + std::chrono::milliseconds(100 * i);
        sample.words[driver::status::kMotorSpeed.word] = static_cast<std::uint16_t>(speedAt(i));
        plot().addPollSample(sample);
    }
    plot().setPaused(false);               // 继续 redraws at once
    QCoreApplication::processEvents();     // the chart's layout for the new axis ranges
    plot().redraw();

    auto* view = control<QChartView>("plotView");
    QVERIFY(view != nullptr);
    QChart* chart = view->chart();
    QVERIFY(chart->series().size() == 1);
    auto* series = qobject_cast<QLineSeries*>(chart->series().front());
    QVERIFY(series != nullptr);
    QCOMPARE(series->objectName(), QStringLiteral("motor-speedSeries"));
    QVERIFY(series->points().isEmpty());  // the series gives the legend and the axes only
    const QImage image = view->viewport()->grab().toImage();
    const QColor color = series->color();
    auto drawnNear = [&](QPointF value) {
        const QPoint at = view->mapFromScene(chart->mapToScene(chart->mapToPosition(value, series)));
        for (int dx = -2; dx <= 2; ++dx)
            for (int dy = -2; dy <= 2; ++dy)
                if (image.rect().contains(at + QPoint(dx, dy)) && image.pixelColor(at + QPoint(dx, dy)) == color) return true;
        return false;
    };
    for (int i = 0; i < 50; i += 7) {
        const double t = ui::chartTime(start + std::chrono::milliseconds(100 * i));
        QVERIFY2(drawnNear({t, static_cast<double>(speedAt(i))}), qPrintable(QStringLiteral("sample %1").arg(i)));
    }
    // Nothing of the curve's colour where no sample is: above the ramp's start.
    QVERIFY(!drawnNear({ui::chartTime(start + std::chrono::milliseconds(200)), static_cast<double>(speedAt(40))}));
    // The line from the sample hours before reaches the left edge at its height.
    const double nearLeftEdge = plot().viewStart() + (plot().viewEnd() - plot().viewStart()) / 100;
    QCOMPARE(drawnNear({nearLeftEdge, static_cast<double>(speedAt(0))}), gapHours > 0);
}

void PlotDlgTest::liveViewEndsOnWholeSteps_data() {
    QTest::addColumn<double>("span");
    QTest::addColumn<double>("newest");
    QTest::addColumn<double>("end");
    QTest::newRow("the minute: the next whole second") << 60000.0 << 1'700'000'000'123.0 << 1'700'000'001'000.0;
    QTest::newRow("on a whole second it stays") << 60000.0 << 1'700'000'001'000.0 << 1'700'000'001'000.0;
    QTest::newRow("the hour: the next whole minute") << 3'600'000.0 << 1'700'000'000'123.0 << 1'700'000'040'000.0;
    QTest::newRow("ten seconds: the next fifth of a second") << 10000.0 << 1'700'000'000'123.0 << 1'700'000'000'200.0;
    QTest::newRow("the shortest span: a tenth") << 200.0 << 1'700'000'000'123.0 << 1'700'000'000'200.0;
}

void PlotDlgTest::liveViewEndsOnWholeSteps() {
    QFETCH(double, span);
    QFETCH(double, newest);
    QFETCH(double, end);
    QCOMPARE(ui::liveViewEnd(newest, span), end);
}

// Following the poll, the view ends at the next whole second of the newest sample: the time axis
// (and the chart's layout) stays put while the samples of that second arrive.
void PlotDlgTest::liveTimeAxisStaysWithinAStep() {
    openPlot();
    onlyPlot({StatusValue::MotorSpeed});
    driver::StatusSample sample;
    sample.readWords = driver::kAllStatusWords;
    const auto second = std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now());
    std::vector<double> ends;
    for (int tenth : {1, 4, 9, 11}) {
        sample.time = second + std::chrono::milliseconds(100 * tenth);
        plot().addPollSample(sample);
        plot().redraw();
        QVERIFY(plot().showingLive());
        ends.push_back(plot().viewEnd());
    }
    const double next = ui::chartTime(second + std::chrono::seconds(1));
    QCOMPARE(ends, (std::vector<double>{next, next, next, next + 1000}));
    QCOMPARE(plot().viewEnd() - plot().viewStart(), CPlotDlg::kLiveSpanSeconds * 1000);
}

QOVA_UI_TEST_MAIN(PlotDlgTest)
#include "test_plot_dlg.moc"
