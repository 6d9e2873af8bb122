#pragma once
// The chart of the plot window with its mouse: the wheel zooms in time around the pointer, a drag
// pans in time, and the pointer's time is the cursor that reads every plotted value. The view
// only reports these in chart times (milliseconds since the epoch); the window decides what to
// show.
#include <QChartView>

class QGraphicsLineItem;

namespace ui {

class PlotView : public QChartView {
    Q_OBJECT

public:
    explicit PlotView(QChart* chart, QWidget* parent = nullptr);

    // The vertical line of the cursor at chart time `milliseconds`; hidden when not finite.
    void showCursorLine(double milliseconds);

signals:
    // The visible time span is to grow (factor > 1) or shrink around anchor.
    void zoomRequested(double anchorMilliseconds, double factor);
    // The visible span is to move by delta (later for a positive delta).
    void panRequested(double deltaMilliseconds);
    // The pointer is at this chart time; NaN when it left the plot.
    void cursorMoved(double milliseconds);

protected:
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    double timeAt(QPointF viewPosition) const;

    QGraphicsLineItem* m_cursorLine = nullptr;  // owned by the chart's scene
    bool m_dragging = false;
    double m_dragTime = 0;
};

}  // namespace ui
