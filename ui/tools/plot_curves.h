#pragma once
// The curves of the plot window. Qt Charts' line series are not used to draw them: a line series
// lays out its whole curve and strokes a hover shape around it (a path stroker over every point)
// on each change of its points or of an axis' range, which was most of a redraw's time. The
// series stay in the chart, empty, for the legend and the axes; this item, a child of the chart,
// draws each curve as one polyline clipped to the plot area.
#include "driver/status_values.h"

#include <QColor>
#include <QGraphicsItem>
#include <QList>
#include <QPointF>
#include <QRectF>

#include <vector>

namespace ui {

class PlotCurves : public QGraphicsItem {
public:
    struct Curve {
        driver::StatusValue value = driver::StatusValue::MotorSpeed;
        QColor color;
        QList<QPointF> points;  // chart values: (milliseconds since the epoch, value)
        double valueMin = 0;    // the range of the curve's value axis
        double valueMax = 1;
    };

    explicit PlotCurves(QGraphicsItem* parent);

    // The curves over the time [from, to], drawn in `plotArea` (the chart's coordinates).
    void setCurves(std::vector<Curve> curves, double from, double to);
    // The chart laid itself out again: the same values in a new place.
    void setPlotArea(const QRectF& plotArea);

    // The points of a value's curve; none when it is not drawn.
    QList<QPointF> points(driver::StatusValue value) const;

    QRectF boundingRect() const override { return m_area; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    // The curve in the chart's coordinates.
    QPolygonF polyline(const Curve& curve) const;

    std::vector<Curve> m_curves;
    QRectF m_area;
    double m_from = 0;
    double m_to = 1;
};

}  // namespace ui
