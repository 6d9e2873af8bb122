#pragma once
// What the plot window draws, apart from the widgets: the chosen values grouped by unit (values
// of one unit share a value axis), an axis range that keeps the curves off the frame, and the
// points of one curve over a stretch of time, thinned to what the chart's width can show.
#include "driver/status_history.h"
#include "driver/status_values.h"

#include <QList>
#include <QPointF>
#include <QString>

#include <chrono>
#include <string>
#include <vector>

namespace ui {

struct UnitGroup {
    std::string unit;  // "%", "A", "V", ...; empty for the speed
    std::vector<driver::StatusValue> values;
};

// The chosen values by unit, in the order of the values.
std::vector<UnitGroup> unitGroups(driver::StatusValueSet values);
// The title of a unit's axis: the unit, or the value's own name for a value without one.
QString axisTitle(const UnitGroup& group);
// "输出PWM (%)": the check box and the legend.
QString valueTitle(driver::StatusValue value);
// A value's unit as the windows show it: "℃" for the register table's "C", as in the status box.
QString unitText(const driver::StatusValueInfo& info);

struct AxisRange {
    double min = 0;
    double max = 1;
    double step = 0;  // between labelled ticks; 0: the axis' own ticks
    bool operator==(const AxisRange&) const = default;
};
// A twentieth of the extent on either side; a flat curve gets a band of one unit (or a tenth of
// its size) around it, so that it is drawn inside the frame.
AxisRange paddedRange(double min, double max);
// The padded range widened to whole steps of 1, 2 or 5 times a power of ten (about a quarter of
// its size): an axis keeps its range, and the chart its layout, while the values move a little.
AxisRange steadyRange(double min, double max);

// Where the live view ends for the newest sample at `newest`, both in chart times: the next whole
// sixtieth of the span (a second for the minute shown, a minute for the hour), rounded up to a
// whole second, or to a tenth of one for spans under a minute. The time axis, its labels and the
// chart's layout then stay as they are for that long while the curves grow into the space.
double liveViewEnd(double newest, double spanMilliseconds);

// Milliseconds since the epoch: the chart's time axis.
double chartTime(std::chrono::system_clock::time_point time);
std::chrono::system_clock::time_point fromChartTime(double milliseconds);

// The points of `value` over [from, to], with the sample just outside either end so that the
// curve reaches the frame. When there are more samples than 2 * columns, the stretch is cut into
// `columns` equal spans of time and each span with more than one sample gives two points: its
// smallest and its largest value (the one nearer the curve so far first), so that no peak of a
// single sample is lost. The cursor reads the samples themselves, never these points.
QList<QPointF> curvePoints(const driver::StatusHistory& history, driver::StatusValue value,
                           std::chrono::system_clock::time_point from, std::chrono::system_clock::time_point to,
                           int columns);

}  // namespace ui
