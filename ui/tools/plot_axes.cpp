#include "ui/tools/plot_axes.h"

#include <algorithm>
#include <cmath>

namespace ui {

using driver::StatusHistory;
using driver::StatusValue;

std::vector<UnitGroup> unitGroups(driver::StatusValueSet values) {
    std::vector<UnitGroup> groups;
    for (const driver::StatusValueInfo& info : driver::allStatusValues()) {
        if (!values.contains(info.value)) continue;
        const std::string unit(info.unit());
        auto group = std::find_if(groups.begin(), groups.end(), [&](const UnitGroup& g) { return g.unit == unit; });
        if (group == groups.end()) {
            groups.push_back({unit, {}});
            group = groups.end() - 1;
        }
        group->values.push_back(info.value);
    }
    return groups;
}

QString axisTitle(const UnitGroup& group) {
    if (!group.unit.empty()) return QString::fromStdString(group.unit);
    const driver::StatusValueInfo& info = driver::statusValueInfo(group.values.front());
    return QString::fromUtf8(info.label.data(), static_cast<qsizetype>(info.label.size()));
}

QString valueTitle(StatusValue value) {
    const driver::StatusValueInfo& info = driver::statusValueInfo(value);
    QString title = QString::fromUtf8(info.label.data(), static_cast<qsizetype>(info.label.size()));
    if (!info.unit().empty())
        title += QStringLiteral(" (%1)").arg(QString::fromUtf8(info.unit().data(), static_cast<qsizetype>(info.unit().size())));
    return title;
}

AxisRange paddedRange(double min, double max) {
    if (max < min) std::swap(min, max);
    const double size = max - min;
    if (size <= 0) {
        const double band = std::abs(min) > 10 ? std::abs(min) / 10 : 1;
        return {min - band, max + band};
    }
    return {min - size / 20, max + size / 20};
}

double chartTime(std::chrono::system_clock::time_point time) {
    return std::chrono::duration<double, std::milli>(time.time_since_epoch()).count();
}

std::chrono::system_clock::time_point fromChartTime(double milliseconds) {
    return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::duration<double, std::milli>(milliseconds)));
}

QList<QPointF> curvePoints(const StatusHistory& history, StatusValue value, std::chrono::system_clock::time_point from,
                           std::chrono::system_clock::time_point to, int buckets) {
    QList<QPointF> points;
    StatusHistory::Range range = history.between(from, to);
    if (range.begin > 0) --range.begin;
    if (range.end < history.size()) ++range.end;
    if (range.empty()) return points;
    const std::size_t count = range.size();
    const std::size_t bucketCount = static_cast<std::size_t>(std::max(buckets, 1));
    if (count <= 2 * bucketCount) {
        points.reserve(static_cast<qsizetype>(count));
        for (std::size_t i = range.begin; i < range.end; ++i) {
            const driver::StatusSample& sample = history.at(i);
            if (const std::optional<double> y = sample.value(value)) points.append({chartTime(sample.time), *y});
        }
        return points;
    }
    points.reserve(static_cast<qsizetype>(2 * bucketCount));
    for (std::size_t bucket = 0; bucket < bucketCount; ++bucket) {
        const std::size_t begin = range.begin + count * bucket / bucketCount;
        const std::size_t end = range.begin + count * (bucket + 1) / bucketCount;
        if (begin == end) continue;
        const std::optional<StatusHistory::Extent> extent = history.extent(value, {begin, end});
        if (!extent) continue;
        points.append({chartTime(history.at(begin).time), extent->min});
        points.append({chartTime(history.at(end - 1).time), extent->max});
    }
    return points;
}

}  // namespace ui
