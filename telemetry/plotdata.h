// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The points of one field against time, and the lines a chart of a given
// width draws of them: reduced as the core reduces any series (reduction.h),
// so a redraw costs the same for a pass or for a year of passes, and broken
// between passes.

#include <QList>
#include <QPointF>
#include <cstdint>
#include <vector>

#include "passes.h"
#include "telemetrytable.h"

namespace velkor::telemetry {

enum class TimeAxis { Reception, Satellite };

// One field's values over the table's rows that hold it and have the chosen
// time, in the order of that time.
class FieldSeries {
  public:
    FieldSeries() = default;
    FieldSeries(const TelemetryTable& table, std::size_t column, TimeAxis axis);

    // Takes the rows the table gained since (a live source): the cost is that
    // of the new rows, unless they go back in time.
    void Extend(const TelemetryTable& table);

    std::size_t Size() const { return x_.size(); }
    double X(std::size_t i) const { return x_[i]; }  // seconds since 1970, to the ms
    double Y(std::size_t i) const { return y_[i]; }
    std::size_t RowOf(std::size_t i) const { return rows_[i]; }
    double MinX() const { return x_.empty() ? 0 : x_.front(); }
    double MaxX() const { return x_.empty() ? 0 : x_.back(); }
    // Whether a point's time has a fraction of a second: its times are then
    // told to the millisecond, a whole second too.
    bool Fractional() const { return fractional_; }
    double MinY() const { return minY_; }
    double MaxY() const { return maxY_; }

    // The earliest time among the points taken after the first `points`
    // that were merged in among those before them (rows that went back in
    // time); infinity when none was. Points taken in order come after all.
    double EarliestMergedSince(std::size_t points) const;

    // The point nearest in time to `x` (Size() when there is none).
    std::size_t Nearest(double x) const;
    // The point of table row `row`, if it has one.
    std::optional<std::size_t> PointOfRow(std::size_t row) const;

    // The lines to draw between times x0 and x1 on a chart `columns` pixels
    // wide: x in seconds since 1970, at most four points per column and per
    // pass in it, and one beyond each end; a new line after each gap between
    // passes, at any zoom (a pass narrower than a column is a band in it).
    QList<QList<QPointF>> Lines(double x0, double x1, int columns) const;

  private:
    // Into time order, the first `sorted` points being in it already.
    void SortByTime(std::size_t sorted);

    std::size_t column_ = 0;
    TimeAxis axis_ = TimeAxis::Reception;
    std::size_t satelliteTime_ = 0;  // the table's column of it
    std::size_t rowsSeen_ = 0;
    std::vector<double> x_;
    std::vector<float> y_;
    std::vector<std::uint32_t> rows_;
    // Each merge of points that went back in time: the points after it, and
    // the earliest time it merged in.
    std::vector<std::pair<std::size_t, double>> merges_;
    double minY_ = 0, maxY_ = 0;
    bool fractional_ = false;
};

}  // namespace velkor::telemetry
