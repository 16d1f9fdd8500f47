// SPDX-License-Identifier: GPL-3.0-or-later
#include "tableplots.h"

#include <future>

#include "telemetry.h"

namespace velkor::telemetry {

// Makes what the plots of one table draw and keeps it in step with the growing table: a series per
// field, made on request or ahead of time in parallel, and the passes. The series in series_ share
// one time axis, so asking for another axis drops them, and DrawnAxis settles beforehand which
// axis the table can serve. Extend then brings the kept series and the passes up to the rows added
// since.
TimeAxis TablePlots::DrawnAxis(TimeAxis wanted) const {
    if (wanted == TimeAxis::Satellite) return wanted;
    // Rows are only added: each is looked at once, until one has the time.
    for (; !hasRxTime_ && rowsLookedAt_ < table_->RowCount(); ++rowsLookedAt_) {
        hasRxTime_ = table_->RxTime(rowsLookedAt_) != kNoTime;
    }
    return hasRxTime_ || table_->RowCount() == 0 ? TimeAxis::Reception : TimeAxis::Satellite;
}

void TablePlots::UseAxis(TimeAxis axis) {
    // Clearing destroys the series, so a reference got from SeriesOf ends when another axis is
    // asked for.
    if (axis == seriesAxis_) return;
    series_.clear();
    seriesAxis_ = axis;
}

const FieldSeries& TablePlots::SeriesOf(std::size_t column, TimeAxis axis) {
    UseAxis(axis);
    auto& series = series_[column];
    if (!series) series = std::make_unique<FieldSeries>(*table_, column, axis);
    return *series;
}

void TablePlots::Prepare(const QStringList& fields, TimeAxis wanted) {
    const TimeAxis axis = DrawnAxis(wanted);
    UseAxis(axis);
    // Each series on a thread of its own: they only read the table.
    std::map<std::size_t, std::future<std::unique_ptr<FieldSeries>>> made;
    for (const std::size_t column : PlottableColumnsNamed(*table_, fields)) {
        if (series_.contains(column)) continue;
        made[column] = std::async(std::launch::async, [this, column, axis] {
            return std::make_unique<FieldSeries>(*table_, column, axis);
        });
    }
    passes_.Extend(*table_);
    // get() waits for each thread. series_ is filled here, on the calling thread, so the map needs
    // no lock.
    for (auto& [column, series] : made) series_[column] = series.get();
}

void TablePlots::Extend() {
    passes_.Extend(*table_);
    for (auto& [column, series] : series_) series->Extend(*table_);
}

std::vector<std::size_t> PlottableColumns(const TelemetryTable& table) {
    std::vector<std::size_t> plottable;
    const auto& columns = table.Columns();
    for (std::size_t c = 0; c < columns.size(); ++c) {
        // The kind is tested first because field is dereferenced for Field columns alone.
        if (columns[c].kind == ColumnKind::Field && IsMeasurement(*columns[c].field)) {
            plottable.push_back(c);
        }
    }
    return plottable;
}

std::vector<std::size_t> PlottableColumnsNamed(const TelemetryTable& table,
                                               const QStringList& fields) {
    std::vector<std::size_t> named = PlottableColumns(table);
    std::erase_if(named, [&](std::size_t column) {
        return !fields.contains(QString::fromLatin1(table.Columns()[column].name));
    });
    return named;
}

}  // namespace velkor::telemetry
