// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the plots of one table are drawn from: the series of its fields
// against the time chosen, and its passes. Without widgets, so that the
// worker that merges a new table makes them too and the window thread only
// draws them.

#include <QStringList>
#include <map>
#include <memory>
#include <vector>

#include "passes.h"
#include "plotdata.h"

namespace velkor::telemetry {

class TablePlots {
  public:
    // Of `table`, which must outlive this.
    explicit TablePlots(const TelemetryTable& table) : table_(&table) {}

    const TelemetryTable& Table() const { return *table_; }
    // What the plots are drawn against when `wanted` is asked: the
    // satellite's time when the table holds no reception time at all.
    TimeAxis DrawnAxis(TimeAxis wanted) const;
    // The points of `column` against `axis`, made on first use (the series
    // against another time go).
    const FieldSeries& SeriesOf(std::size_t column, TimeAxis axis);
    // The series of the fields named `fields` against what `wanted` draws,
    // made now.
    void Prepare(const QStringList& fields, TimeAxis wanted);
    // Takes the rows the table gained since (a live source): the series
    // made and the passes, at the cost of the new rows.
    void Extend();
    const PassList& Passes() const { return passes_; }

  private:
    // The series against another time go.
    void UseAxis(TimeAxis axis);

    const TelemetryTable* table_;
    // Of the table's rows, those looked at for a reception time, and whether one has it.
    mutable std::size_t rowsLookedAt_ = 0;
    mutable bool hasRxTime_ = false;
    TimeAxis seriesAxis_ = TimeAxis::Reception;
    std::map<std::size_t, std::unique_ptr<FieldSeries>> series_;
    PassList passes_;
};

// The columns of `table` a chart can plot: the measurements, in table order.
std::vector<std::size_t> PlottableColumns(const TelemetryTable& table);
// Those of them named in `fields` (CSV column names).
std::vector<std::size_t> PlottableColumnsNamed(const TelemetryTable& table,
                                               const QStringList& fields);

}  // namespace velkor::telemetry
