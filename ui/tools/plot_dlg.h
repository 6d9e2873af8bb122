#pragma once
// The “实时曲线” tool window: the numeric status values against time, from the status poll that
// already runs (no traffic of its own), an hour of it kept; a fast capture of the plotted values
// as a session job; and the step test of the speed loop.
//
// The main window creates it once, hidden, and hands it every poll's sample on the window's
// thread (addPollSample) and the state of "自动更新" (setPollingOn); closing only hides it. A fast
// capture or step test runs on the line thread and hands its samples over through a SampleQueue
// that a timer of this window drains: nothing on the line thread touches a widget. Closing the
// window stops a capture; a step test stops the motor before it ends.
//
// The chart shows either the hour of polling (live: the newest minute, following the poll) or
// the samples of the last fast capture or step test; "回到实时" returns to the first.
#include "driver/sample_queue.h"
#include "driver/status_capture.h"
#include "driver/status_history.h"
#include "driver/step_test.h"
#include "platform/serial_settings.h"
#include "ui/session/driver_session.h"

#include <QDialog>
#include <QString>

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

class QCheckBox;
class QChart;
class QDateTimeAxis;
class QDoubleSpinBox;
class QLabel;
class QLineSeries;
class QPushButton;
class QSpinBox;
class QTimer;
class QValueAxis;
class QWidget;

namespace ui {
class PlotCurves;
class PlotView;
class LineButtons;
}  // namespace ui

class CPlotDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr double kLiveSpanSeconds = 60;
    static constexpr int kDrainPeriodMs = 50;
    // New samples redraw the chart at most this often: the poll and a capture's drain only mark
    // it stale. A redraw lays the axes out and paints the chart, which costs far more than a sample.
    static constexpr int kRedrawPeriodMs = 200;
    // A long span redraws when the newest samples have moved about a pixel, but at least this often.
    static constexpr int kSlowestRedrawPeriodMs = 1000;

    explicit CPlotDlg(ui::DriverSession& session, QWidget* parent = nullptr);
    ~CPlotDlg() override;

    // From the main window, on the window's thread: one successful poll of the status block.
    void addPollSample(const driver::StatusSample& sample);
    // "自动更新" is on or off: off, the window says so and offers to turn it on.
    void setPollingOn(bool on);
    // The settings of the open line: a fast capture's limit follows them.
    void setLineSettings(const platform::SerialSettings& settings) { m_lineSettings = settings; }

    // The values plotted (the check boxes).
    driver::StatusValueSet plottedValues() const;
    void setPlotted(driver::StatusValue value, bool plotted);

    // The history the chart shows: the poll's, or the last capture's.
    const driver::StatusHistory& shownHistory() const;
    const driver::StatusHistory& pollHistory() const { return m_pollHistory; }
    bool showingLive() const { return m_shown == Shown::Live && m_following; }
    bool capturing() const { return m_capture != Capture::None; }
    bool paused() const { return m_paused; }
    // As "暂停" and "继续" do: paused, samples are kept but the chart stays as it is.
    void setPaused(bool paused) {
        if (paused != m_paused) OnPause();
    }
    // The visible stretch of time, in chart times (milliseconds since the epoch).
    double viewStart() const { return m_viewEnd - m_viewSpan; }
    double viewEnd() const { return m_viewEnd; }
    // The points of a value's curve as drawn; none when it is not plotted.
    QList<QPointF> curve(driver::StatusValue value) const;

    // The shown samples as CSV in the command line's `status --csv` format; false (after saying
    // why) when the file cannot be written.
    bool exportCsv(const QString& path);
    bool exportPng(const QString& path);

    // The cursor at a chart time: reads every plotted value at the nearest sample.
    void setCursorTime(double milliseconds);
    QString cursorText() const;

    // The figures of the last step test (what the labels show).
    const std::optional<driver::StepTestResult>& lastStepTest() const { return m_lastStep; }
    // The value it measured: the one that follows the driver's speed-control mode.
    driver::StatusValue lastStepValue() const { return m_lastStepValue; }

    // The live view shows the newest `seconds` of the poll's history.
    void setLiveSpan(double seconds);

    // Redraws what the chart shows now. New samples ask for it through scheduleRedraw(); a
    // person's zoom, pan or choice of values redraws at once.
    void redraw();
    // A redraw within redrawPeriodMs(), unless one is due already; none while paused or hidden.
    void scheduleRedraw();
    // The time a pixel of the plot's width holds, between kRedrawPeriodMs and kSlowestRedrawPeriodMs.
    int redrawPeriodMs() const;
    bool redrawPending() const;

signals:
    // The person asked for "自动更新" to be turned on.
    void pollingRequested();

public slots:
    void OnPause();
    void OnLive();
    void OnExportCsv();
    void OnExportPng();
    void OnFastCapture();
    void OnStepTest();
    void OnStopCapture();
    void OnValueToggled();

protected:
    // Closing hides the window and stops what it captures (a step test stops the motor first).
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    enum class Shown { Live, Capture };
    enum class Capture { None, Fast, Step };

    void buildWindow();
    QWidget* buildValueBoxes();
    QWidget* buildCaptureRow();
    QWidget* buildStepRow();
    void rebuildSeries();
    void updateAxes();
    void drainQueue();
    void startCapture(Capture kind, const driver::StatusCapturePlan& plan, std::chrono::milliseconds duration);
    void finishCapture();
    void showFastCaptureReport(const driver::CaptureReport& report);
    void showStepResult(const driver::StepTestResult& result);
    void updateCaptureButtons();
    // Unticks the values a step test's sample does not hold: no box stays ticked over an empty curve.
    void untickUncaptured(const driver::StatusSample& sample);
    void setValueBoxesEnabled(bool enabled);
    void zoom(double anchor, double factor);
    void pan(double delta);
    void followNewest();

    ui::DriverSession& m_session;
    ui::LineButtons* m_lineButtons = nullptr;  // a child
    driver::StatusHistory m_pollHistory;
    std::unique_ptr<driver::StatusHistory> m_captureHistory;
    std::shared_ptr<driver::SampleQueue> m_queue;
    std::shared_ptr<std::atomic<bool>> m_stop;  // the running capture's
    platform::SerialSettings m_lineSettings;
    std::optional<driver::StepTestResult> m_lastStep;
    driver::StatusValue m_lastStepValue = driver::StatusValue::MotorSpeed;

    Shown m_shown = Shown::Live;
    Capture m_capture = Capture::None;
    bool m_following = true;  // the view's end follows the newest sample
    bool m_paused = false;
    double m_viewEnd = 0;
    double m_viewSpan = kLiveSpanSeconds * 1000;
    double m_cursorTime;

    QChart* m_chart = nullptr;
    ui::PlotView* m_view = nullptr;
    ui::PlotCurves* m_curves = nullptr;  // drawn in the chart, over its empty series
    QDateTimeAxis* m_timeAxis = nullptr;
    std::array<QCheckBox*, driver::kStatusValueCount> m_valueBoxes{};
    // Empty: they give the legend and the axes; the curves draw the points. Null when not plotted.
    std::array<QLineSeries*, driver::kStatusValueCount> m_series{};
    std::vector<QValueAxis*> m_valueAxes;
    QWidget* m_pollingNotice = nullptr;
    QLabel* m_cursorLabel = nullptr;
    QPushButton* m_pauseButton = nullptr;
    QPushButton* m_liveButton = nullptr;
    QPushButton* m_fastButton = nullptr;
    QPushButton* m_stepButton = nullptr;
    QPushButton* m_stopButton = nullptr;
    QDoubleSpinBox* m_captureSeconds = nullptr;
    QSpinBox* m_setPoint = nullptr;
    QDoubleSpinBox* m_stepSeconds = nullptr;
    QLabel* m_rateLabel = nullptr;
    QLabel* m_riseLabel = nullptr;
    QLabel* m_overshootLabel = nullptr;
    QLabel* m_settlingLabel = nullptr;
    QTimer* m_drainTimer = nullptr;
    QTimer* m_redrawTimer = nullptr;
};
