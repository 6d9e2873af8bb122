/*
 * Turns mouse input over the chart into time requests. timeAt maps a view point through scene and
 * chart coordinates to the x value, or NaN outside the plot area. The wheel emits a zoom anchored
 * at that time, a left press starts a drag whose moves emit pans, and other moves or leaving emit
 * the cursor time.
 */
#include "ui/tools/plot_view.h"

#include <QGraphicsLineItem>
#include <QMouseEvent>
#include <QWheelEvent>

#include <cmath>
#include <limits>

namespace ui {

namespace {
// Two notches forward give 1.25^-2 = 0.64, shrinking the span to 64%.
constexpr double kZoomPerNotch = 1.25;
}

PlotView::PlotView(QChart* chart, QWidget* parent) : QChartView(chart, parent) {
    setRenderHint(QPainter::Antialiasing, false);  // a busy chart draws faster without it
    setMouseTracking(true);
    m_cursorLine = new QGraphicsLineItem(chart);
    m_cursorLine->setPen(QPen(QColor(90, 90, 90), 1, Qt::DashLine));
    m_cursorLine->setZValue(100);
    m_cursorLine->hide();
}

double PlotView::timeAt(QPointF viewPosition) const {
    const QPointF scenePosition = mapToScene(viewPosition.toPoint());
    const QPointF chartPosition = chart()->mapFromScene(scenePosition);
    if (!chart()->plotArea().contains(chartPosition)) return std::numeric_limits<double>::quiet_NaN();
    return chart()->mapToValue(chartPosition).x();
}

void PlotView::showCursorLine(double milliseconds) {
    if (!std::isfinite(milliseconds) || chart()->series().isEmpty()) {
        m_cursorLine->hide();
        return;
    }
    const QRectF area = chart()->plotArea();
    // The mapping needs a series for its axes, hence the empty-series check; only x is used.
    const double x = chart()->mapToPosition(QPointF(milliseconds, 0), chart()->series().front()).x();
    if (x < area.left() || x > area.right()) {
        m_cursorLine->hide();
        return;
    }
    m_cursorLine->setLine(x, area.top(), x, area.bottom());
    m_cursorLine->show();
}

void PlotView::wheelEvent(QWheelEvent* event) {
    const double anchor = timeAt(event->position());
    // 120 angle-delta units make one notch, so smaller high-resolution deltas become 0 and go to
    // the base class.
    const int notches = event->angleDelta().y() / 120;
    if (!std::isfinite(anchor) || notches == 0) return QChartView::wheelEvent(event);
    emit zoomRequested(anchor, std::pow(kZoomPerNotch, -notches));  // away from the person: closer in
    event->accept();
}

void PlotView::mousePressEvent(QMouseEvent* event) {
    const double time = timeAt(event->position());
    if (event->button() != Qt::LeftButton || !std::isfinite(time)) return QChartView::mousePressEvent(event);
    m_dragging = true;
    m_dragTime = time;
    setCursor(Qt::ClosedHandCursor);
    event->accept();
}

void PlotView::mouseMoveEvent(QMouseEvent* event) {
    const double time = timeAt(event->position());
    // Grabbed at 1000 ms with the pointer now reading 1200 ms, this emits -200, moving the span
    // earlier so 1000 returns under the pointer.
    if (m_dragging && std::isfinite(time)) {
        // The time under the pointer stays where it was grabbed.
        emit panRequested(m_dragTime - time);
    } else {
        // A drag that leaves the plot area reports NaN here rather than panning.
        emit cursorMoved(time);
    }
    QChartView::mouseMoveEvent(event);
}

void PlotView::mouseReleaseEvent(QMouseEvent* event) {
    if (m_dragging && event->button() == Qt::LeftButton) {
        m_dragging = false;
        unsetCursor();
        event->accept();
        return;
    }
    QChartView::mouseReleaseEvent(event);
}

void PlotView::leaveEvent(QEvent* event) {
    // Same NaN that timeAt gives outside the plot, so listeners hide their cursor alike.
    emit cursorMoved(std::numeric_limits<double>::quiet_NaN());
    QChartView::leaveEvent(event);
}

}  // namespace ui
