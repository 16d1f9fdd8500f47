// SPDX-License-Identifier: GPL-3.0-or-later
#include "plotdata.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <utility>

#include "reduction.h"
#include "rxdate.h"

namespace velkor::telemetry {

namespace {

std::size_t ColumnNamed(const TelemetryTable& table, std::string_view name) {
    const auto& columns = table.Columns();
    return static_cast<std::size_t>(std::ranges::find(columns, name, &TelemetryColumn::name) -
                                    columns.begin());
}

}  // namespace

FieldSeries::FieldSeries(const TelemetryTable& table, std::size_t column, TimeAxis axis)
    : column_(column), axis_(axis), satelliteTime_(ColumnNamed(table, "satellite_time_utc")) {
    // Room for a point per row at once: the series of a large table are
    // made side by side, and growing each by doubling would hold twice its
    // size for a moment.
    x_.reserve(table.RowCount());
    y_.reserve(table.RowCount());
    rows_.reserve(table.RowCount());
    Extend(table);
}

void FieldSeries::Extend(const TelemetryTable& table) {
    const std::size_t before = x_.size();
    bool ordered = true;
    for (; rowsSeen_ < table.RowCount(); ++rowsSeen_) {
        const std::size_t row = rowsSeen_;
        const TelemetryRow cells = table.Row(row);
        const Cell value = CellOf(table.Columns()[column_], cells);
        if (value.kind != CellKind::Number) continue;
        double x = 0;
        if (axis_ == TimeAxis::Reception) {
            // To the millisecond: frames a fraction of a second apart are
            // drawn apart, not as a staircase of whole seconds.
            const auto time = RxMillisOf(cells.stamp);
            if (!time) continue;
            x = static_cast<double>(*time) / 1000;
        } else {
            const Cell time = CellOf(table.Columns()[satelliteTime_], cells);
            if (time.kind != CellKind::Time) continue;
            x = time.Value();
        }
        ordered = ordered && (x_.empty() || x_.back() <= x);
        fractional_ = fractional_ || x != std::floor(x);
        x_.push_back(x);
        const auto y = static_cast<float>(value.Value());
        y_.push_back(y);
        rows_.push_back(static_cast<std::uint32_t>(row));
        minY_ = x_.size() == 1 ? y : std::min<double>(minY_, y);
        maxY_ = x_.size() == 1 ? y : std::max<double>(maxY_, y);
    }
    // Clocks that went back, and satellite times out of reception order.
    if (!ordered) {
        merges_.emplace_back(x_.size(), *std::ranges::min_element(x_.begin() + before, x_.end()));
        SortByTime(before);
    }
}

double FieldSeries::EarliestMergedSince(std::size_t points) const {
    const auto since =
        std::ranges::upper_bound(merges_, points, {}, &std::pair<std::size_t, double>::first);
    double earliest = std::numeric_limits<double>::infinity();
    for (auto merge = since; merge != merges_.end(); ++merge) {
        earliest = std::min(earliest, merge->second);
    }
    return earliest;
}

void FieldSeries::SortByTime(std::size_t sorted) {
    // The points from `sorted` on into time order by themselves...
    std::vector<std::uint32_t> order(x_.size() - sorted);
    std::iota(order.begin(), order.end(), static_cast<std::uint32_t>(sorted));
    std::ranges::stable_sort(order, {}, [this](std::uint32_t i) { return x_[i]; });
    std::vector<double> x(order.size());
    std::vector<float> y(order.size());
    std::vector<std::uint32_t> rows(order.size());
    for (std::size_t k = 0; k < order.size(); ++k) {
        x[k] = x_[order[k]];
        y[k] = y_[order[k]];
        rows[k] = rows_[order[k]];
    }
    // ...then merged in from the end: of the points before them, only those
    // later than the earliest of them move.
    std::size_t before = sorted, taken = order.size(), to = x_.size();
    while (taken > 0) {
        --to;
        if (before > 0 && x_[before - 1] > x[taken - 1]) {
            --before;
            x_[to] = x_[before];
            y_[to] = y_[before];
            rows_[to] = rows_[before];
        } else {
            --taken;
            x_[to] = x[taken];
            y_[to] = y[taken];
            rows_[to] = rows[taken];
        }
    }
}

std::size_t FieldSeries::Nearest(double x) const {
    if (x_.empty()) return 0;
    const auto after = std::ranges::lower_bound(x_, x);
    if (after == x_.begin()) return 0;
    if (after == x_.end()) return x_.size() - 1;
    const auto before = std::prev(after);
    return static_cast<std::size_t>((x - *before <= *after - x ? before : after) - x_.begin());
}

std::optional<std::size_t> FieldSeries::PointOfRow(std::size_t row) const {
    const auto found = std::ranges::find(rows_, static_cast<std::uint32_t>(row));
    if (found == rows_.end()) return std::nullopt;
    return static_cast<std::size_t>(found - rows_.begin());
}

QList<QList<QPointF>> FieldSeries::Lines(double x0, double x1, int columns) const {
    QList<QList<QPointF>> lines;
    if (x_.empty() || columns < 1 || !(x1 > x0)) return lines;
    std::vector<std::size_t> kept =
        ReducedPoints(x_, y_, x0, x1, static_cast<std::size_t>(columns), kPassGapSeconds);
    // One point beyond each end, so lines run on to the chart's edges.
    const auto lo = std::ranges::lower_bound(x_, x0) - x_.begin();
    const auto hi = std::ranges::lower_bound(x_, x1) - x_.begin();
    if (lo > 0) kept.insert(kept.begin(), static_cast<std::size_t>(lo - 1));
    if (hi < std::ssize(x_)) kept.push_back(static_cast<std::size_t>(hi));

    // The reduction keeps the points on both sides of every gap between
    // passes, and only there are two points kept next to each other in the
    // series and further apart than a pass allows: the line breaks there,
    // whatever the zoom. Points of one pass far apart in one pixel column
    // stay joined: they draw that column's band.
    QList<QPointF> line;
    for (std::size_t k = 0; k < kept.size(); ++k) {
        const std::size_t i = kept[k];
        if (k > 0 && i == kept[k - 1] + 1 && x_[i] - x_[i - 1] > kPassGapSeconds) {
            lines.append(std::exchange(line, {}));
        }
        line.append(QPointF(x_[i], y_[i]));
    }
    lines.append(line);
    return lines;
}

}  // namespace velkor::telemetry
