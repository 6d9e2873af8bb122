#include "ui/tools/plot_curves.h"

#include <QPainter>
#include <QPen>
#include <QPolygonF>

namespace ui {

namespace {

// One pixel, without antialiasing: drawn straight into the image. A two-pixel pen goes through a
// path stroker, and the curves of a whole hour, thinned to two points a column, then took about
// 30 times as long to paint.
constexpr double kPenWidth = 1;

}  // namespace

PlotCurves::PlotCurves(QGraphicsItem* parent) : QGraphicsItem(parent) {
    setAcceptedMouseButtons(Qt::NoButton);  // the view handles the mouse
}

void PlotCurves::setCurves(std::vector<Curve> curves, double from, double to) {
    m_curves = std::move(curves);
    m_from = from;
    m_to = to;
    update();
}

void PlotCurves::setPlotArea(const QRectF& plotArea) {
    if (plotArea == m_area) return;
    prepareGeometryChange();
    m_area = plotArea;
}

QList<QPointF> PlotCurves::points(driver::StatusValue value) const {
    for (const Curve& curve : m_curves)
        if (curve.value == value) return curve.points;
    return {};
}

QPolygonF PlotCurves::polyline(const Curve& curve) const {
    QPolygonF line;
    if (curve.points.isEmpty() || m_to <= m_from || curve.valueMax <= curve.valueMin || m_area.isEmpty()) return line;
    const double xScale = m_area.width() / (m_to - m_from);
    const double yScale = m_area.height() / (curve.valueMax - curve.valueMin);
    line.reserve(curve.points.size());
    for (const QPointF& point : curve.points)
        line.append({m_area.left() + (point.x() - m_from) * xScale, m_area.bottom() - (point.y() - curve.valueMin) * yScale});
    return line;
}

void PlotCurves::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    painter->setClipRect(m_area);
    painter->setRenderHint(QPainter::Antialiasing, false);
    for (const Curve& curve : m_curves) {
        painter->setPen(QPen(curve.color, kPenWidth));
        painter->drawPolyline(polyline(curve));
    }
}

}  // namespace ui
