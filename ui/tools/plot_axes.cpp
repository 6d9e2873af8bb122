/*
 * Turns the status history into what the plot draws: the plotted values grouped by unit, titles
 * for axes and legends, axis ranges padded and snapped to round steps, the end of the live view,
 * conversion between time points and chart milliseconds, and the points of one curve. curvePoints
 * takes the samples inside [from, to] plus one neighbour on each side. If there are at most two
 * per column it copies them all. Otherwise it cuts the inner samples into equal time columns, and
 * each column gives at most two points, its extremes.
 */
#include "ui/tools/plot_axes.h"

#include <algorithm>
#include <cmath>

namespace ui {

using driver::StatusHistory;
using driver::StatusValue;

// Walks the catalogue rather than the set, so groups, and the values inside each group, come out
// in catalogue order. A unit not seen before opens a new group at the end.
std::vector<UnitGroup> unitGroups(driver::StatusValueSet values) {
    std::vector<UnitGroup> groups;
    for (const driver::StatusValueInfo& info : driver::allStatusValues()) {
        if (!values.contains(info.value)) continue;
        const std::string unit(info.unit());
        auto group = std::find_if(groups.begin(), groups.end(), [&](const UnitGroup& g) { return g.unit == unit; });
        if (group == groups.end()) {
            groups.push_back({unit, {}});
            // The iterator is taken again after push_back, because push_back may reallocate and
            // invalidate the old one.
            group = groups.end() - 1;
        }
        group->values.push_back(info.value);
    }
    return groups;
}

QString unitText(const driver::StatusValueInfo& info) {
    // Only the table's "C" is translated; every other unit is shown as stored.
    if (info.unit() == "C") return QStringLiteral("℃");
    return QString::fromUtf8(info.unit().data(), static_cast<qsizetype>(info.unit().size()));
}

QString axisTitle(const UnitGroup& group) {
    // unitGroups opens a group only together with its first value, so its groups have a front.
    const driver::StatusValueInfo& info = driver::statusValueInfo(group.values.front());
    // All values of a group share its unit, so the first value's unit titles the axis. The
    // unitless group takes the first value's label instead.
    if (!group.unit.empty()) return unitText(info);
    return QString::fromUtf8(info.label.data(), static_cast<qsizetype>(info.label.size()));
}

QString valueTitle(StatusValue value) {
    const driver::StatusValueInfo& info = driver::statusValueInfo(value);
    QString title = QString::fromUtf8(info.label.data(), static_cast<qsizetype>(info.label.size()));
    if (!info.unit().empty()) title += QStringLiteral(" (%1)").arg(unitText(info));
    return title;
}

AxisRange paddedRange(double min, double max) {
    if (max < min) std::swap(min, max);
    const double size = max - min;
    // A flat curve gets a band around it. For example, 5..5 gives band 1 and the range 4..6;
    // 200..200 gives band 20 and the range 180..220.
    if (size <= 0) {
        const double band = std::abs(min) > 10 ? std::abs(min) / 10 : 1;
        return {min - band, max + band};
    }
    // Otherwise the range grows by 5 % on each side: 0..100 becomes -5..105.
    return {min - size / 20, max + size / 20};
}

AxisRange steadyRange(double min, double max) {
    const AxisRange padded = paddedRange(min, max);
    const double rough = (padded.max - padded.min) / 4;
    // For NaN or infinite input, the padded range is returned with step 0, and the axis keeps its
    // own ticks.
    if (!(rough > 0) || !std::isfinite(rough)) return padded;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    // For -5..105, rough is 27.5 and power is 10. The factors give 10 and 20, both too small, then
    // 50, so the step is 50. When no factor fits, the step stays at ten times power: rough 95
    // gives 100.
    double step = 10 * power;
    for (const double factor : {1.0, 2.0, 5.0})
        if (rough <= factor * power) {
            step = factor * power;
            break;
        }
    // Continuing the example, the range becomes -50..150. Values that move inside it give the same
    // result, so the axis does not jump.
    return {std::floor(padded.min / step) * step, std::ceil(padded.max / step) * step, step};
}

double liveViewEnd(double newest, double spanMilliseconds) {
    const double sixtieth = spanMilliseconds / 60;
    const double unit = sixtieth >= 1000 ? 1000 : 100;
    // Span 60 000 ms gives step 1000, so newest 12 345.6 ends the view at 13 000. Span 3 600 000
    // gives step 60 000. Span 10 000 gives a sixtieth of 166.7 and unit 100, so the step is 200.
    const double step = std::max(unit, std::ceil(sixtieth / unit) * unit);
    return std::ceil(newest / step) * step;
}

double chartTime(std::chrono::system_clock::time_point time) {
    return std::chrono::duration<double, std::milli>(time.time_since_epoch()).count();
}

std::chrono::system_clock::time_point fromChartTime(double milliseconds) {
    // duration_cast truncates the milliseconds to the clock's tick.
    return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::duration<double, std::milli>(milliseconds)));
}

namespace {

void appendSample(QList<QPointF>& points, const StatusHistory& history, StatusValue value, std::size_t index) {
    const driver::StatusSample& sample = history.at(index);
    // A sample that lacks the value adds no point, so the curve runs straight across the gap.
    if (const std::optional<double> y = sample.value(value)) points.append({chartTime(sample.time), *y});
}

// The samples [begin, end) of one column as at most two points.
void appendColumn(QList<QPointF>& points, const StatusHistory& history, StatusValue value, std::size_t begin,
                  std::size_t end) {
    // A column of one sample keeps that sample's own time and value.
    if (end - begin == 1) return appendSample(points, history, value, begin);
    const std::optional<StatusHistory::Extent> extent = history.extent(value, {begin, end});
    // No sample in the column carries the value, so the column adds nothing.
    if (!extent) return;
    const double first = chartTime(history.at(begin).time);
    // The two extremes are placed at the column's first and last sample times, not at the times
    // they occurred.
    const double last = chartTime(history.at(end - 1).time);
    // The extreme nearer where the curve stands goes first: a ramp stays a ramp, not a zigzag.
    const bool maxFirst = !points.isEmpty() && std::abs(points.back().y() - extent->max) < std::abs(points.back().y() - extent->min);
    points.append({first, maxFirst ? extent->max : extent->min});
    points.append({last, maxFirst ? extent->min : extent->max});
}

}  // namespace

QList<QPointF> curvePoints(const StatusHistory& history, StatusValue value, std::chrono::system_clock::time_point from,
                           std::chrono::system_clock::time_point to, int columns) {
    QList<QPointF> points;
    const StatusHistory::Range inside = history.between(from, to);
    const std::size_t begin = inside.begin > 0 ? inside.begin - 1 : inside.begin;
    // One sample beyond each end, where the history has one, so the line reaches the frame's
    // edges.
    const std::size_t end = inside.end < history.size() ? inside.end + 1 : inside.end;
    // An empty history gives no points.
    if (begin >= end) return points;
    const std::size_t columnCount = static_cast<std::size_t>(std::max(columns, 1));
    // At most two samples a column: every sample is copied unthinned.
    if (end - begin <= 2 * columnCount) {
        points.reserve(static_cast<qsizetype>(end - begin));
        for (std::size_t i = begin; i < end; ++i) appendSample(points, history, value, i);
        return points;
    }
    points.reserve(static_cast<qsizetype>(2 * columnCount + 2));
    if (begin < inside.begin) appendSample(points, history, value, begin);
    const auto span = to - from;
    std::size_t columnBegin = inside.begin;
    for (std::size_t column = 1; column <= columnCount && columnBegin < inside.end; ++column) {
        // The column's end time is from plus span times column divided by columnCount. next is the
        // first index at or after that time, never below columnBegin. The last column takes
        // everything up to inside.end, so rounding of the time cannot drop the newest samples.
        const auto columnEnd = from + span * static_cast<double>(column) / static_cast<double>(columnCount);
        const std::size_t next =
            column == columnCount ? inside.end
                                  : std::max(columnBegin, history.between(std::chrono::time_point_cast<std::chrono::system_clock::duration>(columnEnd), to).begin);
        // A column with no samples is skipped.
        if (next > columnBegin) appendColumn(points, history, value, columnBegin, next);
        columnBegin = next;
    }
    // The trailing neighbour, added after the columns, mirrors the leading one.
    if (end > inside.end) appendSample(points, history, value, inside.end);
    return points;
}

}  // namespace ui
