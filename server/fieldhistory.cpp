// SPDX-License-Identifier: GPL-3.0-or-later
#include "fieldhistory.h"

#include <algorithm>
#include <cmath>

#include "reduction.h"

namespace velkor::server {

FieldHistory::FieldHistory(const store::FrameStore& store) : store_(store) {
    for (const TelemetryColumn& column : TelemetryColumns(false)) {
        if (column.kind == ColumnKind::Field && IsMeasurement(*column.field)) {
            fields_.push_back(column);
        }
    }
    values_.resize(fields_.size());
}

std::optional<std::size_t> FieldHistory::FieldNamed(std::string_view name) const {
    const auto found = std::ranges::find(fields_, name, &TelemetryColumn::name);
    if (found == fields_.end()) return std::nullopt;
    return static_cast<std::size_t>(found - fields_.begin());
}

void FieldHistory::Insert(std::int64_t timeMs, Bytes frame) {
    const double time = static_cast<double>(timeMs) / 1000;
    // Late submissions land inside; frames arrive mostly in time order.
    const auto at =
        static_cast<std::size_t>(std::ranges::upper_bound(times_, time) - times_.begin());
    times_.insert(times_.begin() + static_cast<std::ptrdiff_t>(at), time);
    const TelemetryRow row{0, frame, {}, 1};
    for (std::size_t f = 0; f < fields_.size(); ++f) {
        const Cell cell = CellOf(fields_[f], row);
        const float value = cell.kind == CellKind::Number ? static_cast<float>(cell.Value()) : NAN;
        values_[f].insert(values_[f].begin() + static_cast<std::ptrdiff_t>(at), value);
    }
}

void FieldHistory::CatchUp() {
    store_.ForEachFrameSince(lastId_, [this](const store::StoredFrame& frame) {
        Insert(frame.timeMs, frame.frame);
        lastId_ = frame.id;
    });
}

std::vector<SeriesPoint> FieldHistory::Series(std::size_t field, std::int64_t fromMs,
                                              std::int64_t toMs, std::size_t points) {
    const std::lock_guard lock(mutex_);
    CatchUp();
    const auto& values = values_[field];
    const auto kept =
        ReducedPoints(times_, values, static_cast<double>(fromMs) / 1000,
                      static_cast<double>(toMs) / 1000, std::max<std::size_t>(points / 4, 1));
    std::vector<SeriesPoint> series;
    series.reserve(kept.size());
    for (const std::size_t i : kept) {
        series.push_back({static_cast<std::int64_t>(std::llround(times_[i] * 1000)), values[i]});
    }
    return series;
}

std::vector<FieldSummary> FieldHistory::Summaries(std::int64_t sinceMs) {
    const std::lock_guard lock(mutex_);
    CatchUp();
    const auto since = static_cast<std::size_t>(
        std::ranges::lower_bound(times_, static_cast<double>(sinceMs) / 1000) - times_.begin());
    std::vector<FieldSummary> summaries(fields_.size());
    for (std::size_t f = 0; f < fields_.size(); ++f) {
        const auto& values = values_[f];
        FieldSummary& summary = summaries[f];
        for (std::size_t i = values.size(); i-- > 0;) {
            if (std::isnan(values[i])) continue;
            if (!summary.latest) {
                summary.latest = {static_cast<std::int64_t>(std::llround(times_[i] * 1000)),
                                  values[i]};
            }
            if (i < since) break;
            summary.min = std::min(summary.min.value_or(values[i]), values[i]);
            summary.max = std::max(summary.max.value_or(values[i]), values[i]);
        }
    }
    return summaries;
}

}  // namespace velkor::server
