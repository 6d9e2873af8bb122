// The plot window's fast capture and step test. Each runs as one job of the driver session, so
// the status poll (which runs only while the line is free) pauses meanwhile and resumes after.
// The job hands its samples to a SampleQueue that the window's timer drains; it ends on its stop
// flag, which the "停止" button, closing the window and closing the program all set.
#include "driver/modbus_master.h"
#include "driver/register_map.h"
#include "ui/common/failure_message.h"
#include "ui/common/message_box.h"
#include "ui/session/line_buttons.h"
#include "ui/session/shared_groups.h"
#include "ui/tools/plot_axes.h"
#include "ui/tools/plot_dlg.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <algorithm>
#include <vector>

using driver::StatusValue;

namespace {

// The set point's range until showEvent() narrows it to the speed limit the session knows.
constexpr int kSetPointLimit = 32767;  // until the driver's limit for the mode is known
// Added to a step test's duration when sizing its capture history and view span: a 2 s test is
// captured and shown as 2.5 s.
constexpr std::chrono::milliseconds kStepLead{500};  // the sample before the step and the stop

// The label names the field as its buddy, so the label's mnemonic focuses the field; the object
// name lets the label be found by name.
QLabel* buddyLabel(const QString& text, const char* objectName, QWidget* field, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(objectName));
    label->setBuddy(field);
    return label;
}

QPushButton* rowButton(const QString& text, const char* objectName, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(objectName));
    // In a QDialog an auto-default button becomes the default, and Enter in a spin box would press
    // it and start a capture or step test.
    button->setAutoDefault(false);
    return button;
}

// Rounds to the nearest millisecond: 2.0 gives 2000 ms, and 0.0 gives 0 ms, which the capture
// field shows as "直到停止".
std::chrono::milliseconds secondsField(const QDoubleSpinBox* field) {
    return std::chrono::milliseconds(static_cast<long long>(field->value() * 1000 + 0.5));
}

// A measured figure is scaled and shown with one decimal: 0.0123 with scale 1000 reads "12.3 ms".
// Each other state gives its text in place of a number.
QString figureText(const driver::StepFigure& figure, const char* unit, double scale) {
    switch (figure.state) {
    case driver::StepFigureState::Measured: return QString::number(figure.value * scale, 'f', 1) + QLatin1String(unit);
    case driver::StepFigureState::NotReached: return QStringLiteral("未达到");
    case driver::StepFigureState::NotSettled: return QStringLiteral("未稳定");
    case driver::StepFigureState::ZeroStep: return QStringLiteral("无阶跃");
    case driver::StepFigureState::TooFewSamples: break;
    }
    // Reached by TooFewSamples and by any state value the switch does not name.
    return QStringLiteral("样本不足");
}

}  // namespace

QWidget* CPlotDlg::buildCaptureRow() {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    m_captureSeconds = new QDoubleSpinBox(row);
    m_captureSeconds->setObjectName(QStringLiteral("captureSecondsSpin"));
    // Zero is the special value: the field then shows "直到停止" instead of "0.0".
    m_captureSeconds->setRange(0, 3600);
    m_captureSeconds->setDecimals(1);
    m_captureSeconds->setValue(5);
    m_captureSeconds->setSpecialValueText(QStringLiteral("直到停止"));
    m_fastButton = rowButton(QStringLiteral("快速采样"), "fastCaptureButton", row);
    m_stopButton = rowButton(QStringLiteral("停止"), "stopCaptureButton", row);
    m_rateLabel = new QLabel(row);
    m_rateLabel->setObjectName(QStringLiteral("rateLabel"));
    connect(m_fastButton, &QPushButton::clicked, this, &CPlotDlg::OnFastCapture);
    connect(m_stopButton, &QPushButton::clicked, this, &CPlotDlg::OnStopCapture);
    layout->addWidget(buddyLabel(QStringLiteral("采样时长(秒):"), "captureSecondsLabel", m_captureSeconds, row));
    layout->addWidget(m_captureSeconds);
    layout->addWidget(m_fastButton);
    layout->addWidget(m_stopButton);
    layout->addWidget(m_rateLabel, 1);
    return row;
}

QWidget* CPlotDlg::buildStepRow() {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    m_setPoint = new QSpinBox(row);
    m_setPoint->setObjectName(QStringLiteral("setPointSpin"));
    m_setPoint->setRange(-kSetPointLimit, kSetPointLimit);
    m_stepSeconds = new QDoubleSpinBox(row);
    m_stepSeconds->setObjectName(QStringLiteral("stepSecondsSpin"));
    // At least 0.2 s, so a step test never runs for zero time.
    m_stepSeconds->setRange(0.2, 60);
    m_stepSeconds->setDecimals(1);
    m_stepSeconds->setValue(2);
    m_stepButton = rowButton(QStringLiteral("阶跃测试"), "stepTestButton", row);
    connect(m_stepButton, &QPushButton::clicked, this, &CPlotDlg::OnStepTest);
    m_riseLabel = new QLabel(row);
    m_riseLabel->setObjectName(QStringLiteral("riseTimeLabel"));
    m_overshootLabel = new QLabel(row);
    m_overshootLabel->setObjectName(QStringLiteral("overshootLabel"));
    m_settlingLabel = new QLabel(row);
    m_settlingLabel->setObjectName(QStringLiteral("settlingTimeLabel"));
    layout->addWidget(buddyLabel(QStringLiteral("设定值:"), "setPointLabel", m_setPoint, row));
    layout->addWidget(m_setPoint);
    layout->addWidget(buddyLabel(QStringLiteral("测试时长(秒):"), "stepSecondsLabel", m_stepSeconds, row));
    layout->addWidget(m_stepSeconds);
    layout->addWidget(m_stepButton);
    layout->addWidget(m_riseLabel);
    layout->addWidget(m_overshootLabel);
    layout->addWidget(m_settlingLabel);
    layout->addStretch();
    return row;
}

// The run buttons' state goes through the line buttons rather than setEnabled, so it is combined
// with whatever else decides whether the line can be used. "停止" is enabled only while a capture
// runs.
void CPlotDlg::updateCaptureButtons() {
    m_stopButton->setEnabled(capturing());
    m_lineButtons->setUsable(m_fastButton, !capturing());
    m_lineButtons->setUsable(m_stepButton, !capturing());
}

void CPlotDlg::startCapture(Capture kind, const driver::StatusCapturePlan& plan, std::chrono::milliseconds duration) {
    m_capture = kind;
    // Each capture gets its own flag; the job's closure holds a shared pointer to it, so a flag
    // set for this run cannot reach an earlier or later job.
    m_stop = std::make_shared<std::atomic<bool>>(false);
    m_queue->takeAll();  // nothing of an earlier capture is left, but be sure
    // Sized from the plan's sample rate and the duration, so the whole run fits in the history.
    m_captureHistory = std::make_unique<driver::StatusHistory>(driver::captureHistoryCapacity(plan, duration));
    m_shown = Shown::Capture;
    m_following = true;
    // A zero duration (run until stopped) falls back to a ten-second view.
    m_viewSpan = duration.count() > 0 ? static_cast<double>(duration.count()) : 10000.0;
    m_rateLabel->clear();
    // Drains the queue every kDrainPeriodMs until finishCapture() stops the timer.
    m_drainTimer->start();
    // A capture reads the values ticked when it started (a step test those its mode needs): a box
    // ticked meanwhile would show an empty curve. The boxes wait until it ends.
    setValueBoxesEnabled(false);
    updateCaptureButtons();
    // At once, so the chart switches to the still-empty capture history.
    redraw();
}

void CPlotDlg::drainQueue() {
    const std::vector<driver::StatusSample> samples = m_queue->takeAll();
    // Samples arriving with no capture history are dropped after being taken from the queue.
    if (samples.empty() || !m_captureHistory) return;
    for (const driver::StatusSample& sample : samples) m_captureHistory->append(sample);
    // The newest sample shows which values the step test's plan reads; ticked boxes for any others
    // are cleared.
    if (m_capture == Capture::Step) untickUncaptured(samples.back());
    // While the chart shows the poll instead, the samples are still kept, but nothing is redrawn.
    if (m_shown == Shown::Capture) scheduleRedraw();
}

// The whole capture is shown once it has ended.
void CPlotDlg::finishCapture() {
    // Before the timer stops, so samples pushed after its last tick still reach the history.
    drainQueue();
    m_drainTimer->stop();
    m_capture = Capture::None;
    setValueBoxesEnabled(true);
    if (m_shown == Shown::Capture && m_captureHistory && !m_captureHistory->empty()) {
        m_following = false;
        const double first = ui::chartTime(m_captureHistory->at(0).time);
        const double last = ui::chartTime(m_captureHistory->newest().time);
        // The view spans the whole capture: samples at 1000 and 3500 give a span of 2500 ending at
        // 3500. A single sample gets a span of 100 ms.
        m_viewSpan = std::max(last - first, 100.0);
        m_viewEnd = first + m_viewSpan;
    }
    updateCaptureButtons();
    redraw();
}

void CPlotDlg::OnFastCapture() {
    // The session calls this to build the job; returning nullopt starts nothing.
    m_session.request(this, [this]() -> std::optional<ui::LineJob> {
        const driver::StatusValueSet values = plottedValues();
        if (values.empty()) {
            ui::messageBox(this, QStringLiteral("请先选择要采样的数值"));
            return std::nullopt;
        }
        // The plan follows the ticked values and the line's settings, and fixes the rate the
        // report compares against.
        const driver::StatusCapturePlan plan = driver::planStatusCapture(values, m_lineSettings);
        const std::chrono::milliseconds duration = secondsField(m_captureSeconds);
        startCapture(Capture::Fast, plan, duration);
        // The first callable runs on the line thread and captures only copies and the shared queue
        // and flag, not the window; the second gets its report and touches the widgets.
        return ui::lineJob<driver::CaptureReport>(
            [plan, duration, queue = m_queue, stop = m_stop](ui::LineAccess& line) {
                driver::CaptureSettings settings;
                settings.address = line.address();
                settings.duration = duration;
                return driver::captureStatus(line.master(), plan, settings, *stop,
                                             [&](const driver::StatusSample& sample) {
                                                 queue->push(sample);
                                                 // Turns the session's stop request into the
                                                 // capture's own flag, so captureStatus ends at the
                                                 // next sample.
                                                 if (line.stopRequested()) stop->store(true);
                                             });
            },
            [this](const driver::CaptureReport& report) {
                finishCapture();
                showFastCaptureReport(report);
            });
    });
}

void CPlotDlg::showFastCaptureReport(const driver::CaptureReport& report) {
    const double limit = report.lineLimitPerSecond;
    // A line limit of 50 per second shows 20.00 ms per request and answer; a limit of 0 shows 0
    // rather than dividing by zero.
    m_rateLabel->setText(QStringLiteral("采样率 %1 次/秒，线路上限 %2 次/秒（一次请求与应答 %3 ms）")
                             .arg(report.samplesPerSecond(), 0, 'f', 1)
                             .arg(limit, 0, 'f', 1)
                             .arg(limit > 0 ? 1000 / limit : 0, 0, 'f', 2));
    if (report.end == driver::CaptureEnd::Failed)
        ui::showFailure(this, report.lastFailure);
}

// The value that answers the set-point follows the speed-control mode the driver has now, so the
// job reads it before anything else; a failed read sends nothing more.
namespace {

// Carries the value the test measured along with its result, so the finishing callback knows which
// box to tick.
struct StepRun {
    driver::StepTestResult result;
    StatusValue measured = StatusValue::MotorSpeed;
};

StepRun runStep(ui::LineAccess& access, driver::StepTestSettings settings, const platform::SerialSettings& line,
                driver::SampleQueue& queue, std::atomic<bool>& stop) {
    StepRun run;
    // Large enough both for the read of the block and for the words systemBlockA() reads from it.
    std::vector<std::uint16_t> system(std::max<std::size_t>(driver::kSystemParamsA.count, ui::kSystemBlockAWords));
    run.result.runResult = access.master().readSystemParamsA(access.address(), system.data());
    // A failed read is reported through runResult with the default measured value.
    if (run.result.runResult != Success) return run;
    // Once the motor may run, the job runs on to the stop frame: closing the program waits for
    // it rather than leaving the motor running.
    if (!access.control().commit()) return run;
    // The settings are a copy, so filling in the address and the measured value leaves the
    // caller's untouched.
    settings.address = access.address();
    settings.measured = run.measured =
        driver::stepValueForMode(static_cast<std::uint16_t>(ui::speedControlMode(ui::systemBlockA(system.data()))));
    // Samples reach the window through the queue only; a session stop request sets the flag as in
    // the fast capture.
    run.result = driver::runStepTest(access.master(), line, settings, stop, [&](const driver::StatusSample& sample) {
        queue.push(sample);
        if (access.stopRequested()) stop.store(true);
    });
    return run;
}

// The history of a step test holds its duration at the fastest of the plans it may use.
driver::StatusCapturePlan fastestStepPlan(const platform::SerialSettings& line) {
    driver::StatusCapturePlan fastest;
    // Tries the four speed-control modes, each with output current and that mode's value, and
    // keeps the plan with the fewest seconds per sample.
    for (std::uint16_t mode = 0; mode <= 3; ++mode) {
        driver::StatusValueSet values{StatusValue::OutputCurrent, driver::stepValueForMode(mode)};
        const driver::StatusCapturePlan plan = driver::planStatusCapture(values, line);
        // A secondsPerSample of 0 means no plan has been kept yet, so the first mode's plan is
        // always taken.
        if (fastest.secondsPerSample == 0 || plan.secondsPerSample < fastest.secondsPerSample) fastest = plan;
    }
    return fastest;
}

}  // namespace

void CPlotDlg::OnStepTest() {
    m_session.request(this, [this]() -> std::optional<ui::LineJob> {
        driver::StepTestSettings settings;
        settings.setPoint = m_setPoint->value();
        settings.duration = secondsField(m_stepSeconds);
        // The history is sized before the mode is known, from the fastest plan, so it holds the
        // run whichever mode the driver turns out to have.
        startCapture(Capture::Step, fastestStepPlan(m_lineSettings), settings.duration + kStepLead);
        m_riseLabel->clear();
        m_overshootLabel->clear();
        m_settlingLabel->clear();
        return ui::lineJob<StepRun>(
            [settings, line = m_lineSettings, queue = m_queue, stop = m_stop](ui::LineAccess& access) {
                return runStep(access, settings, line, *queue, *stop);
            },
            [this](const StepRun& run) {
                // The chart shows what the test measured.
                for (StatusValue value : {run.measured, StatusValue::OutputCurrent}) {
                    // Blocked so OnValueToggled() does not run for each box; rebuildSeries() then
                    // runs once for both.
                    const QSignalBlocker quiet(m_valueBoxes[static_cast<std::size_t>(value)]);
                    m_valueBoxes[static_cast<std::size_t>(value)]->setChecked(true);
                }
                rebuildSeries();
                m_lastStepValue = run.measured;
                finishCapture();
                // After finishCapture() has enabled the boxes again, ticks for values the test's
                // samples do not hold are cleared.
                if (m_captureHistory && !m_captureHistory->empty()) untickUncaptured(m_captureHistory->newest());
                showStepResult(run.result);
            });
    });
}

// The figures are kept for lastStepTest() as well as shown.
void CPlotDlg::showStepResult(const driver::StepTestResult& result) {
    m_lastStep = result;
    m_riseLabel->setText(QStringLiteral("上升时间 ") + figureText(result.figures.riseTime, " ms", 1000));
    // Overshoot is shown unscaled, with a percent sign.
    m_overshootLabel->setText(QStringLiteral("超调 ") + figureText(result.figures.overshoot, " %", 1));
    m_settlingLabel->setText(QStringLiteral("调节时间 ") + figureText(result.figures.settlingTime, " ms", 1000));
    // Only the first failure is shown: the run's, then the stop frame's, then the capture's.
    const ModbusResult failure = result.runResult != Success    ? result.runResult
                                 : result.stopResult != Success ? result.stopResult
                                                                : result.capture.end == driver::CaptureEnd::Failed ? result.capture.lastFailure
                                                                                    : Success;
    if (failure != Success)
        ui::showFailure(this, failure);
}

// Clears only boxes that are ticked and whose value the sample lacks; the boxes' signals are
// blocked, so the series are rebuilt here once.
void CPlotDlg::untickUncaptured(const driver::StatusSample& sample) {
    bool changed = false;
    for (const driver::StatusValueInfo& info : driver::allStatusValues()) {
        QCheckBox* box = m_valueBoxes[static_cast<std::size_t>(info.value)];
        if (!box->isChecked() || sample.has(info.value)) continue;
        const QSignalBlocker quiet(box);
        box->setChecked(false);
        changed = true;
    }
    // With nothing unticked, the chart is neither rebuilt nor redrawn.
    if (!changed) return;
    rebuildSeries();
    redraw();
}

void CPlotDlg::setValueBoxesEnabled(bool enabled) {
    for (QCheckBox* box : m_valueBoxes) box->setEnabled(enabled);
}

void CPlotDlg::OnStopCapture() {
    // Set here at once, as well as through the session's stop request that the job's sample
    // callback checks.
    m_stop->store(true);
    m_session.requestStop(this);
}

void CPlotDlg::hideEvent(QHideEvent* event) {
    // Closing only hides the window, so a running capture is stopped here; a hide with no capture
    // leaves everything running.
    if (capturing()) OnStopCapture();
    QDialog::hideEvent(event);
}

void CPlotDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // With a known limit of 3000 the set point runs from -3000 to 3000; otherwise kSetPointLimit
    // stays.
    if (const std::optional<int> limit = m_session.shared().speedLimit()) m_setPoint->setRange(-*limit, *limit);
    // scheduleRedraw() does nothing while the window is hidden, so the chart catches up on samples
    // when it is shown.
    redraw();
}
