// SPDX-License-Identifier: GPL-3.0-or-later
#include "fieldhistory.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "reduction.h"

namespace velkor::server {

// Keeps one column of times and, beside it, one column of values per field, and answers chart and
// summary requests from them. The constructor only picks the fields; frames are read when a
// request comes. Series and Summaries take the lock and call CatchUp, which reads the frames
// stored after lastId_ and appends or merges them so that times_ stays ascending. Both rely on
// that order, and on index i meaning the same frame in times_ and in each column of values_.
FieldHistory::FieldHistory(const store::FrameStore& store) : store_(store) {
    for (const TelemetryColumn& column : TelemetryColumns(false)) {
        if (column.kind == ColumnKind::Field && IsMeasurement(*column.field)) {
            fields_.push_back(column);
        }
    }
    values_.resize(fields_.size());
}

// The index returned is the one Series takes. No lock is needed: fields_ does not change after
// construction.
std::optional<std::size_t> FieldHistory::FieldNamed(std::string_view name) const {
    const auto found = std::ranges::find(fields_, name, &TelemetryColumn::name);
    if (found == fields_.end()) return std::nullopt;
    return static_cast<std::size_t>(found - fields_.begin());
}

// Call with mutex_ held: it changes lastId_, times_ and values_ and takes no lock itself.
void FieldHistory::CatchUp() {
    // The new frames' times and values first, then one pass puts them in
    // place: a station uploading last week's pass costs one merge, not a
    // shift of the whole history for each of its frames.
    std::vector<double> times;
    std::vector<std::vector<float>> values(fields_.size());
    store_.ForEachFrameSince(lastId_, [&](const store::StoredFrame& frame) {
        times.push_back(static_cast<double>(frame.timeMs) / 1000);
        const TelemetryRow row{0, frame.frame, {}, 1};
        for (std::size_t f = 0; f < fields_.size(); ++f) {
            const Cell cell = CellOf(fields_[f], row);
            // A cell without a number still takes a slot, as NaN; without it the field's later
            // values would slide onto other frames' times.
            values[f].push_back(cell.kind == CellKind::Number ? static_cast<float>(cell.Value())
                                                              : NAN);
        }
        lastId_ = frame.id;
    });
    if (times.empty()) return;
    std::vector<std::size_t> order(times.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Sorts indexes rather than the frames, so that one order serves the times and each field.
    // Times 30, 10, 30 give the order 1, 0, 2: equal times stay as they were read.
    std::ranges::stable_sort(order, {}, [&times](std::size_t i) { return times[i]; });
    if (times_.empty() || times_.back() <= times[order.front()]) {
        // In time order after what is held, as frames mostly come: appended.
        for (const std::size_t i : order) times_.push_back(times[i]);
        for (std::size_t f = 0; f < fields_.size(); ++f) {
            for (const std::size_t i : order) values_[f].push_back(values[f][i]);
        }
        return;
    }
    // Merged: the new frames after the held ones of the same time.
    const std::size_t total = times_.size() + times.size();
    std::vector<double> mergedTimes;
    mergedTimes.reserve(total);
    // Notes which side each merged slot came from, so that the fields repeat the choice without
    // comparing times. Held 10, 30 and new 20, 30 merge to 10, 20, 30, 30 with the marks false,
    // true, false, true.
    std::vector<bool> fromNew;
    fromNew.reserve(total);
    for (std::size_t held = 0, next = 0; held < times_.size() || next < order.size();) {
        const bool takeNew =
            held == times_.size() || (next < order.size() && times[order[next]] < times_[held]);
        mergedTimes.push_back(takeNew ? times[order[next++]] : times_[held++]);
        fromNew.push_back(takeNew);
    }
    for (std::size_t f = 0; f < fields_.size(); ++f) {
        std::vector<float> merged;
        merged.reserve(total);
        for (std::size_t k = 0, held = 0, next = 0; k < total; ++k) {
            merged.push_back(fromNew[k] ? values[f][order[next++]] : values_[f][held++]);
        }
        values_[f].swap(merged);
    }
    times_.swap(mergedTimes);
}

std::vector<SeriesPoint> FieldHistory::Series(std::size_t field, std::int64_t fromMs,
                                              std::int64_t toMs, std::size_t points) {
    const std::lock_guard lock(mutex_);
    CatchUp();
    const auto& values = values_[field];
    if (times_.empty()) return {};
    // The columns span the times asked for that hold frames: "everything"
    // is the frames' own span, not the whole range of the clock.
    const double from = std::max(static_cast<double>(fromMs) / 1000, times_.front());
    // The end is exclusive, so it is set just past the last frame's time; ending at that time
    // itself would leave the last frame out.
    const double to =
        std::min(static_cast<double>(toMs) / 1000, std::nextafter(times_.back(), HUGE_VAL));
    const auto kept = ReducedPoints(times_, values, from, to, std::max<std::size_t>(points / 4, 1));
    std::vector<SeriesPoint> series;
    series.reserve(kept.size());
    for (const std::size_t i : kept) {
        // Rounded, not truncated: a time divided by 1000 and multiplied back can fall just below
        // its whole millisecond.
        series.push_back({static_cast<std::int64_t>(std::llround(times_[i] * 1000)), values[i]});
    }
    return series;
}

std::vector<FieldSummary> FieldHistory::Summaries(std::int64_t sinceMs, std::int64_t untilMs) {
    const std::lock_guard lock(mutex_);
    CatchUp();
    const auto since = static_cast<std::size_t>(
        std::ranges::lower_bound(times_, static_cast<double>(sinceMs) / 1000) - times_.begin());
    const auto until = static_cast<std::size_t>(
        std::ranges::upper_bound(times_, static_cast<double>(untilMs) / 1000) - times_.begin());
    std::vector<FieldSummary> summaries(fields_.size());
    for (std::size_t f = 0; f < fields_.size(); ++f) {
        const auto& values = values_[f];
        FieldSummary& summary = summaries[f];
        // Backwards from the newest frame allowed, so the first value that is not NaN is the
        // latest.
        for (std::size_t i = until; i-- > 0;) {
            if (std::isnan(values[i])) continue;
            if (!summary.latest) {
                summary.latest = {static_cast<std::int64_t>(std::llround(times_[i] * 1000)),
                                  values[i]};
            }
            // Tested only after `latest` is set: a field with no value since `sinceMs` still
            // reports its older latest one, with min and max left empty.
            if (i < since) break;
            summary.min = std::min(summary.min.value_or(values[i]), values[i]);
            summary.max = std::max(summary.max.value_or(values[i]), values[i]);
        }
    }
    return summaries;
}

}  // namespace velkor::server
