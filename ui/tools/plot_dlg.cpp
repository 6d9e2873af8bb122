// The plot window's construction, its chart and the poll's samples. The fast capture and the
// step test are in plot_dlg_capture.cpp.
#include "ui/tools/plot_dlg.h"

#include "driver/status_csv.h"
#include "ui/common/message_box.h"
#include "ui/session/line_buttons.h"
#include "ui/tools/plot_axes.h"
#include "ui/tools/plot_curves.h"
#include "ui/tools/plot_view.h"

#include <QChart>
#include <QCheckBox>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegend>
#include <QLineSeries>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <limits>

using driver::StatusHistory;
using driver::StatusValue;

namespace {

// zoom and setLiveSpan keep the span between 200 ms and 2 h.
constexpr double kShortestSpanMs = 200;
constexpr double kLongestSpanMs = 2 * 3600 * 1000.0;
// The lowest column count redraw uses, however narrow the chart is.
constexpr int kFewestColumns = 100;

QString objectNameOf(StatusValue value) {
    const std::string_view name = driver::statusValueInfo(value).name();
    // The catalogue name plus "Check" names the box; rebuildSeries derives each series' name from
    // it by replacing "Check" with "Series".
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())) + QStringLiteral("Check");
}

// The value axis a series is drawn against; null for no series.
const QValueAxis* valueAxisOf(QLineSeries* series) {
    if (series == nullptr) return nullptr;
    // A series carries the time axis and one value axis; the cast picks the value axis. redraw
    // takes a null result to mean the value is not plotted.
    for (const QAbstractAxis* axis : series->attachedAxes())
        if (const auto* valueAxis = qobject_cast<const QValueAxis*>(axis)) return valueAxis;
    return nullptr;
}

QPushButton* namedButton(const QString& text, const char* objectName, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(objectName));
    // With autoDefault off, a button that has focus does not become the target of Enter.
    button->setAutoDefault(false);
    return button;
}

}  // namespace

CPlotDlg::CPlotDlg(ui::DriverSession& session, QWidget* parent)
    : QDialog(parent),
      m_session(session),
      m_queue(std::make_shared<driver::SampleQueue>()),
      m_stop(std::make_shared<std::atomic<bool>>(false)),
      m_cursorTime(std::numeric_limits<double>::quiet_NaN()) {
    setObjectName(QStringLiteral("plotDlg"));
    setWindowTitle(QStringLiteral("实时曲线"));
    buildWindow();
    m_drainTimer = new QTimer(this);
    m_drainTimer->setInterval(kDrainPeriodMs);
    // Only the interval is set here; this constructor does not start the timer.
    connect(m_drainTimer, &QTimer::timeout, this, [this] { drainQueue(); });
    m_redrawTimer = new QTimer(this);
    m_redrawTimer->setSingleShot(true);
    // The timer is single-shot and started by scheduleRedraw. When it fires while paused or
    // hidden, it draws nothing.
    connect(m_redrawTimer, &QTimer::timeout, this, [this] {
        if (!m_paused && isVisible()) redraw();
    });
    // The notice shows until the session reports that polling is on.
    setPollingOn(false);
    // Makes the series for the three boxes ticked in buildValueBoxes; those ticks ran with signals
    // blocked.
    rebuildSeries();
    resize(900, 640);
}

CPlotDlg::~CPlotDlg() {
    // A capture still running gets its stop flag; its outcome is never shown (the session is
    // closed before the windows go).
    m_stop->store(true);
}

void CPlotDlg::buildWindow() {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(buildValueBoxes());

    m_pollingNotice = new QWidget(this);
    m_pollingNotice->setObjectName(QStringLiteral("pollingNotice"));
    auto* noticeRow = new QHBoxLayout(m_pollingNotice);
    noticeRow->setContentsMargins(0, 0, 0, 0);
    auto* noticeText = new QLabel(QStringLiteral("自动更新已关闭，曲线不会更新。"), m_pollingNotice);
    noticeText->setObjectName(QStringLiteral("pollingNoticeText"));
    auto* enablePolling = namedButton(QStringLiteral("开启自动更新"), "enablePollingButton", m_pollingNotice);
    connect(enablePolling, &QPushButton::clicked, this, &CPlotDlg::pollingRequested);
    noticeRow->addWidget(noticeText);
    noticeRow->addWidget(enablePolling);
    noticeRow->addStretch();
    layout->addWidget(m_pollingNotice);

    // Made without a parent: the PlotView below takes it over.
    m_chart = new QChart();
    m_chart->legend()->setAlignment(Qt::AlignBottom);
    m_chart->setMargins(QMargins(4, 4, 4, 4));
    m_timeAxis = new QDateTimeAxis(m_chart);
    m_timeAxis->setFormat(QStringLiteral("hh:mm:ss"));
    m_timeAxis->setTickCount(7);
    m_chart->addAxis(m_timeAxis, Qt::AlignBottom);
    m_view = new ui::PlotView(m_chart, this);  // owns the chart
    m_curves = new ui::PlotCurves(m_chart);     // owned by the chart
    m_curves->setZValue(50);                    // over the grid, under the cursor line
    // On each relayout of the chart, the curves item moves to the new plot area with the points it
    // already has.
    connect(m_chart, &QChart::plotAreaChanged, this, [this](const QRectF& area) { m_curves->setPlotArea(area); });
    m_view->setObjectName(QStringLiteral("plotView"));
    m_view->setMinimumHeight(300);
    connect(m_view, &ui::PlotView::zoomRequested, this, [this](double anchor, double factor) { zoom(anchor, factor); });
    connect(m_view, &ui::PlotView::panRequested, this, [this](double delta) { pan(delta); });
    connect(m_view, &ui::PlotView::cursorMoved, this, [this](double time) { setCursorTime(time); });
    layout->addWidget(m_view, 1);

    m_cursorLabel = new QLabel(this);
    m_cursorLabel->setObjectName(QStringLiteral("cursorLabel"));
    m_cursorLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_cursorLabel);

    auto* viewRow = new QHBoxLayout();
    m_pauseButton = namedButton(QStringLiteral("暂停"), "pauseButton", this);
    m_liveButton = namedButton(QStringLiteral("回到实时"), "liveButton", this);
    auto* csvButton = namedButton(QStringLiteral("导出CSV"), "exportCsvButton", this);
    auto* pngButton = namedButton(QStringLiteral("导出图片"), "exportPngButton", this);
    connect(m_pauseButton, &QPushButton::clicked, this, &CPlotDlg::OnPause);
    connect(m_liveButton, &QPushButton::clicked, this, &CPlotDlg::OnLive);
    connect(csvButton, &QPushButton::clicked, this, &CPlotDlg::OnExportCsv);
    connect(pngButton, &QPushButton::clicked, this, &CPlotDlg::OnExportPng);
    for (QPushButton* button : {m_pauseButton, m_liveButton, csvButton, pngButton}) viewRow->addWidget(button);
    viewRow->addStretch();
    layout->addLayout(viewRow);

    layout->addWidget(buildCaptureRow());
    layout->addWidget(buildStepRow());

    // m_fastButton and m_stepButton exist by now, because buildCaptureRow and buildStepRow ran
    // just above.
    m_lineButtons = new ui::LineButtons(m_session, this);
    m_lineButtons->add(m_fastButton);
    m_lineButtons->add(m_stepButton);
    updateCaptureButtons();
}

QWidget* CPlotDlg::buildValueBoxes() {
    auto* boxes = new QWidget(this);
    auto* grid = new QGridLayout(boxes);
    grid->setContentsMargins(0, 0, 0, 0);
    constexpr int kColumns = 5;
    int index = 0;
    for (const driver::StatusValueInfo& info : driver::allStatusValues()) {
        auto* box = new QCheckBox(ui::valueTitle(info.value), boxes);
        box->setObjectName(objectNameOf(info.value));
        // A person's change: clicks, keys and assistive technology all end in toggled, and the
        // window never sets a box while it redraws.
        connect(box, &QCheckBox::toggled, this, &CPlotDlg::OnValueToggled);
        // Boxes are indexed by the value's enum number. plottedValues and setPlotted read every
        // value's box from here.
        m_valueBoxes[static_cast<std::size_t>(info.value)] = box;
        grid->addWidget(box, index / kColumns, index % kColumns);
        ++index;
    }
    for (StatusValue value : {StatusValue::OutputPwm, StatusValue::OutputCurrent, StatusValue::MotorSpeed}) {
        // m_chart does not exist yet at this point, so toggled must not reach rebuildSeries; the
        // constructor builds the series later.
        const QSignalBlocker quiet(m_valueBoxes[static_cast<std::size_t>(value)]);
        m_valueBoxes[static_cast<std::size_t>(value)]->setChecked(true);
    }
    return boxes;
}

driver::StatusValueSet CPlotDlg::plottedValues() const {
    driver::StatusValueSet values;
    for (const driver::StatusValueInfo& info : driver::allStatusValues())
        if (m_valueBoxes[static_cast<std::size_t>(info.value)]->isChecked()) values.add(info.value);
    return values;
}

void CPlotDlg::setPlotted(StatusValue value, bool plotted) {
    // Goes through the box, so a real change emits toggled and rebuilds the chart as a click
    // would. Setting a box to the state it already has does nothing.
    m_valueBoxes[static_cast<std::size_t>(value)]->setChecked(plotted);
}

void CPlotDlg::OnValueToggled() {
    rebuildSeries();
    redraw();
}

// One series per plotted value; values of one unit share an axis, the axes alternating between
// the left and the right side.
void CPlotDlg::rebuildSeries() {
    // Every series and value axis is dropped and rebuilt from the boxes. m_series is cleared, so
    // no lookup finds a deleted series.
    m_chart->removeAllSeries();  // deletes them
    m_series.fill(nullptr);
    for (QValueAxis* axis : m_valueAxes) {
        m_chart->removeAxis(axis);
        // removeAxis only detaches the axis, so it is deleted here.
        delete axis;
    }
    m_valueAxes.clear();
    const std::vector<ui::UnitGroup> groups = ui::unitGroups(plottedValues());
    for (const ui::UnitGroup& group : groups) {
        auto* axis = new QValueAxis(m_chart);
        axis->setTitleText(ui::axisTitle(group));
        // One set of horizontal grid lines, the first axis': each axis has its own steps, and six
        // sets crossing each other read as noise.
        axis->setGridLineVisible(m_valueAxes.empty());
        // The first axis goes left, the second right, the third left again.
        m_chart->addAxis(axis, m_valueAxes.size() % 2 == 0 ? Qt::AlignLeft : Qt::AlignRight);
        m_valueAxes.push_back(axis);
        for (StatusValue value : group.values) {
            auto* series = new QLineSeries(m_chart);
            series->setName(ui::valueTitle(value));
            series->setObjectName(objectNameOf(value).replace(QStringLiteral("Check"), QStringLiteral("Series")));
            m_chart->addSeries(series);
            series->attachAxis(m_timeAxis);
            series->attachAxis(axis);
            m_series[static_cast<std::size_t>(value)] = series;
        }
    }
}

const StatusHistory& CPlotDlg::shownHistory() const {
    // The capture's history is shown only in capture mode and only once one exists; otherwise the
    // poll's history is shown.
    if (m_shown == Shown::Capture && m_captureHistory) return *m_captureHistory;
    return m_pollHistory;
}

void CPlotDlg::addPollSample(const driver::StatusSample& sample) {
    m_pollHistory.append(sample);
    // Samples are kept even while a capture is shown, but only the live view schedules a redraw
    // for them.
    if (m_shown == Shown::Live) scheduleRedraw();
}

void CPlotDlg::scheduleRedraw() {
    // At most one redraw is pending, and samples that arrive meanwhile are drawn by it. A paused
    // or hidden window schedules nothing.
    if (m_paused || !isVisible() || m_redrawTimer->isActive()) return;
    m_redrawTimer->start(redrawPeriodMs());
}

int CPlotDlg::redrawPeriodMs() const {
    const double width = std::max(1.0, m_chart->plotArea().width());
    // About one pixel's time per redraw, clamped: a 60 000 ms span on a 600-pixel plot gives 100
    // ms before the clamp to kRedrawPeriodMs..kSlowestRedrawPeriodMs.
    return static_cast<int>(std::clamp(m_viewSpan / width, double{kRedrawPeriodMs}, double{kSlowestRedrawPeriodMs}));
}

bool CPlotDlg::redrawPending() const { return m_redrawTimer->isActive(); }

void CPlotDlg::setPollingOn(bool on) { m_pollingNotice->setVisible(!on); }

void CPlotDlg::followNewest() {
    const StatusHistory& history = shownHistory();
    // Only while following: zoom and pan clear m_following, and OnLive sets it again.
    if (!m_following || history.empty()) return;
    const double newest = ui::chartTime(history.newest().time);
    if (m_shown == Shown::Live) {
        m_viewEnd = ui::liveViewEnd(newest, m_viewSpan);
        return;
    }
    m_viewEnd = newest;
    // A capture's view grows from its first sample until it has filled the span.
    const double first = ui::chartTime(history.at(0).time);
    // Example: first sample at 1000, newest at 3000, span 10 000; the end moves out to 11 000.
    if (m_viewEnd - first < m_viewSpan) m_viewEnd = first + m_viewSpan;
}

void CPlotDlg::redraw() {
    // This redraw covers any redraw that was pending.
    m_redrawTimer->stop();
    followNewest();
    const StatusHistory& history = shownHistory();
    const auto from = ui::fromChartTime(viewStart());
    const auto to = ui::fromChartTime(m_viewEnd);
    // Two pixels a column: at most about a point a pixel, which the eye cannot tell from more.
    const int columns = std::max(kFewestColumns, static_cast<int>(m_chart->plotArea().width() / 2));
    const QString format = m_viewSpan <= 20000 ? QStringLiteral("mm:ss.zzz") : QStringLiteral("hh:mm:ss");
    if (format != m_timeAxis->format()) m_timeAxis->setFormat(format);  // a new format lays the chart out again
    const qint64 axisFrom = static_cast<qint64>(std::floor(viewStart()));
    // Floor and ceil give the axis whole-millisecond ends that cover the view. The curves get
    // these same ends, so their x scale matches the axis.
    const qint64 axisTo = static_cast<qint64>(std::ceil(m_viewEnd));
    m_timeAxis->setRange(QDateTime::fromMSecsSinceEpoch(axisFrom), QDateTime::fromMSecsSinceEpoch(axisTo));
    // The axes are set before the curves are built, because each curve copies its axis' min and
    // max.
    updateAxes();
    std::vector<ui::PlotCurves::Curve> curves;
    for (const driver::StatusValueInfo& info : driver::allStatusValues()) {
        QLineSeries* series = m_series[static_cast<std::size_t>(info.value)];
        const QValueAxis* axis = valueAxisOf(series);
        if (axis == nullptr) continue;
        curves.push_back({info.value, series->color(), ui::curvePoints(history, info.value, from, to, columns), axis->min(),
                          axis->max()});
    }
    // The item takes the current plot area, which the axis changes above may have moved.
    m_curves->setPlotArea(m_chart->plotArea());
    m_curves->setCurves(std::move(curves), static_cast<double>(axisFrom), static_cast<double>(axisTo));
    // The cursor is placed again on the nearest sample of the view just drawn.
    if (std::isfinite(m_cursorTime)) setCursorTime(m_cursorTime);
}

// Each axis spans what its values reach in the visible time.
void CPlotDlg::updateAxes() {
    const StatusHistory& history = shownHistory();
    const StatusHistory::Range range = history.between(ui::fromChartTime(viewStart()), ui::fromChartTime(m_viewEnd));
    const std::vector<ui::UnitGroup> groups = ui::unitGroups(plottedValues());
    // The groups are recomputed from the boxes in the order rebuildSeries built m_valueAxes, so
    // index g names the same group's axis.
    for (std::size_t g = 0; g < groups.size() && g < m_valueAxes.size(); ++g) {
        std::optional<StatusHistory::Extent> whole;
        for (StatusValue value : groups[g].values) {
            const std::optional<StatusHistory::Extent> extent = history.extent(value, range);
            if (!extent) continue;
            // The group's extent is the union over its values, so every curve on the axis fits.
            whole = whole ? StatusHistory::Extent{std::min(whole->min, extent->min), std::max(whole->max, extent->max)}
                          : *extent;
        }
        // With no value in view the axis shows 0..1 with no step.
        const ui::AxisRange axis = whole ? ui::steadyRange(whole->min, whole->max) : ui::AxisRange{0, 1};
        QValueAxis* valueAxis = m_valueAxes[g];
        // An unchanged range leaves the axis untouched.
        if (axis.min == valueAxis->min() && axis.max == valueAxis->max()) continue;
        // Labels on whole steps: 0, 250, 500 rather than -200, 50, 300.
        valueAxis->setTickType(axis.step > 0 ? QValueAxis::TicksDynamic : QValueAxis::TicksFixed);
        if (axis.step > 0) {
            // Anchoring at 0 puts the ticks on multiples of the step.
            valueAxis->setTickAnchor(0);
            valueAxis->setTickInterval(axis.step);
        }
        valueAxis->setRange(axis.min, axis.max);
    }
}

QList<QPointF> CPlotDlg::curve(StatusValue value) const { return m_curves->points(value); }

void CPlotDlg::zoom(double anchor, double factor) {
    const double span = std::clamp(m_viewSpan * factor, kShortestSpanMs, kLongestSpanMs);
    // The anchor keeps its place in the view. With start 0, span 10 000, anchor 4000 and factor
    // 0.5, the span becomes 5000, the start 2000 and the end 7000; the anchor stays 40 % in.
    const double start = anchor - (anchor - viewStart()) * span / m_viewSpan;
    m_following = false;
    m_viewSpan = span;
    m_viewEnd = start + span;
    redraw();
}

void CPlotDlg::pan(double delta) {
    m_following = false;
    m_viewEnd += delta;
    redraw();
}

void CPlotDlg::setLiveSpan(double seconds) {
    // 0.1 s becomes 200 ms. Following is left as it is.
    m_viewSpan = std::clamp(seconds * 1000, kShortestSpanMs, kLongestSpanMs);
    redraw();
}

void CPlotDlg::OnPause() {
    m_paused = !m_paused;
    m_pauseButton->setText(m_paused ? QStringLiteral("继续") : QStringLiteral("暂停"));
    // Resuming redraws at once; pausing only stops the redraws from being scheduled.
    if (!m_paused) redraw();
}

void CPlotDlg::OnLive() {
    m_shown = Shown::Live;
    m_following = true;
    m_viewSpan = kLiveSpanSeconds * 1000;
    // Unpausing goes through OnPause, so the button text returns to 暂停.
    if (m_paused) OnPause();
    redraw();
}

void CPlotDlg::setCursorTime(double milliseconds) {
    m_cursorTime = milliseconds;
    const StatusHistory& history = shownHistory();
    const std::optional<std::size_t> index =
        std::isfinite(milliseconds) ? history.nearest(ui::fromChartTime(milliseconds)) : std::nullopt;
    if (!index) {
        m_cursorLabel->clear();
        m_view->showCursorLine(std::numeric_limits<double>::quiet_NaN());
        return;
    }
    const driver::StatusSample& sample = history.at(*index);
    const double time = ui::chartTime(sample.time);
    QString text = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(time)).toString(QStringLiteral("hh:mm:ss.zzz"));
    for (const driver::StatusValueInfo& info : driver::allStatusValues()) {
        if (m_series[static_cast<std::size_t>(info.value)] == nullptr) continue;
        const std::optional<double> value = sample.value(info.value);
        if (!value) continue;
        text += QStringLiteral("   %1 %2%3")
                    .arg(QString::fromUtf8(info.label.data(), static_cast<qsizetype>(info.label.size())))
                    .arg(*value, 0, 'g', 6)
                    .arg(ui::unitText(info));
    }
    m_cursorLabel->setText(text);
    m_view->showCursorLine(time);
}

QString CPlotDlg::cursorText() const { return m_cursorLabel->text(); }

bool CPlotDlg::exportCsv(const QString& path) {
    QFile file(path);
    // Truncate replaces any file already at the path.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        ui::messageBox(this, QStringLiteral("无法写入文件: %1").arg(path), ui::MessageIcon::Warning);
        return false;
    }
    const StatusHistory& history = shownHistory();
    std::string text = driver::statusCsvHeader() + "\n";
    // Writes every sample of the shown history, not only those in view, with the whole text built
    // in memory first.
    for (std::size_t i = 0; i < history.size(); ++i) text += driver::statusCsvLine(history.at(i)) + "\n";
    const QByteArray bytes = QByteArray::fromStdString(text);
    // A short write or a failed flush also counts as a failure; QFile closes the file when it goes
    // out of scope.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        ui::messageBox(this, QStringLiteral("无法写入文件: %1").arg(path), ui::MessageIcon::Warning);
        return false;
    }
    return true;
}

bool CPlotDlg::exportPng(const QString& path) {
    // Grabs the view as it stands on screen, cursor line included.
    if (m_view->grab().save(path, "PNG")) return true;
    ui::messageBox(this, QStringLiteral("无法写入文件: %1").arg(path), ui::MessageIcon::Warning);
    return false;
}

void CPlotDlg::OnExportCsv() {
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("导出CSV"), QStringLiteral("status.csv"),
                                                      QStringLiteral("CSV (*.csv)"));
    // An empty path means the file dialog was cancelled.
    if (!path.isEmpty()) exportCsv(path);
}

void CPlotDlg::OnExportPng() {
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("导出图片"), QStringLiteral("plot.png"),
                                                      QStringLiteral("PNG (*.png)"));
    if (!path.isEmpty()) exportPng(path);
}
