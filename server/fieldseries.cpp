// SPDX-License-Identifier: GPL-3.0-or-later
#include "fieldseries.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "reduction.h"
#include "rollups.h"

namespace velkor::server {

namespace {

// Answers chart and summary requests by choosing how finely to read the store. Series clamps the
// range to the field's own values, works out how much time one column covers, and reads hour
// roll-ups, minute roll-ups or single frames to match; the points then go through the same
// reduction. Summaries pieces its extremes together from frames, minutes and hours that meet at
// span boundaries. The time helpers here round outwards or to those boundaries, so that no part of
// a range is lost between the pieces.
std::int64_t FloorMs(double seconds) {
    return static_cast<std::int64_t>(std::floor(seconds * 1000));
}

std::int64_t CeilMs(double seconds) {
    return static_cast<std::int64_t>(std::ceil(seconds * 1000));
}

// Rounds down for times before 1970 too, where plain division would round towards zero: with a
// span of 60000, -1 gives -60000 and 90000 gives 60000.
std::int64_t StartOfSpan(std::int64_t timeMs, std::int64_t spanMs) {
    return (timeMs / spanMs - (timeMs % spanMs < 0 ? 1 : 0)) * spanMs;
}

// The first time from `timeMs` on that begins a span.
std::int64_t EndOfSpan(std::int64_t timeMs, std::int64_t spanMs) {
    const std::int64_t start = StartOfSpan(timeMs, spanMs);
    if (start == timeMs) return start;
    // A time in the last span the type can hold would overflow here, so it gets the largest value
    // instead.
    return start > INT64_MAX - spanMs ? INT64_MAX : start + spanMs;
}

}  // namespace

const std::vector<TelemetryColumn>& FieldSeries::Fields() const {
    return store::PlottedFields();
}

std::optional<std::size_t> FieldSeries::FieldNamed(std::string_view name) const {
    const auto& fields = Fields();
    const auto found = std::ranges::find(fields, name, &TelemetryColumn::name);
    if (found == fields.end()) return std::nullopt;
    return static_cast<std::size_t>(found - fields.begin());
}

// Turns each roll-up into at most four points in time order, keeping those in [from, to).
FieldSeries::Points FieldSeries::FromRollups(std::size_t field, std::int64_t spanMs, double from,
                                             double to) const {
    Points points;
    const auto take = [&](const store::RollupPoint& point) {
        const double time = static_cast<double>(point.timeMs) / 1000;
        const auto value = static_cast<float>(point.value);
        if (time < from || time >= to) return;
        // First, lowest, highest and last may be one point twice.
        if (!points.times.empty() && points.times.back() == time && points.values.back() == value)
            return;
        points.times.push_back(time);
        points.values.push_back(value);
    };
    // Starts at the span that holds `from`: for 90 s and minute roll-ups that is 60 s. What that
    // span holds from before `from` is dropped by `take`.
    for (const store::Rollup& rollup : store_.Rollups(
             Fields()[field].name, spanMs, StartOfSpan(FloorMs(from), spanMs), CeilMs(to))) {
        store::RollupPoint inOrder[] = {rollup.first, rollup.low, rollup.high, rollup.last};
        // The lowest value may come before or after the highest. The sort is stable, so at equal
        // times `first` stays in front and `last` behind.
        std::ranges::stable_sort(inOrder, {}, &store::RollupPoint::timeMs);
        for (const store::RollupPoint& point : inOrder) take(point);
    }
    return points;
}

// One point for each frame handed over, with NaN where the field has no value, so times and values
// stay the same length.
FieldSeries::Points FieldSeries::FromFrames(std::size_t field, double from, double to) const {
    Points points;
    store_.ForEachFrame(FloorMs(from), CeilMs(to), [&](const store::StoredFrame& frame) {
        points.times.push_back(static_cast<double>(frame.timeMs) / 1000);
        const auto value = store::PlottedValue(Fields()[field], frame.frame);
        points.values.push_back(value ? static_cast<float>(*value) : NAN);
    });
    return points;
}

std::vector<SeriesPoint> FieldSeries::Series(std::size_t field, std::int64_t fromMs,
                                             std::int64_t toMs, std::size_t points) const {
    const std::string_view name = Fields()[field].name;
    // The hour roll-ups at either end give the time of the field's first and last value without
    // reading what lies between.
    const auto first = store_.FirstRollup(name, store::kHourMs);
    const auto last = store_.LastRollup(name, store::kHourMs);
    if (!first || !last) return {};
    // The columns span the times asked for that hold values: "everything"
    // is the values' own span, not the whole range of the clock.
    const double from = std::max(static_cast<double>(fromMs) / 1000,
                                 static_cast<double>(first->first.timeMs) / 1000);
    const double to =
        std::min(static_cast<double>(toMs) / 1000,
                 std::nextafter(static_cast<double>(last->last.timeMs) / 1000, HUGE_VAL));
    // A range wholly before the first value or after the last one ends up empty or reversed once
    // clamped, and would give a column width of zero or less.
    if (!(to > from)) return {};
    // Four points a column, for its first, lowest, highest and last: 1000 points make 250 columns.
    // Fewer than four points still give one column, which also keeps the division below from
    // dividing by zero.
    const std::size_t columns = std::max<std::size_t>(points / 4, 1);
    // The widest roll-up no wider than a column: each column still gets the
    // first, lowest, highest and last of what it spans.
    const double columnMs = (to - from) * 1000 / static_cast<double>(columns);
    // With 250 columns, 30 days come to about 2.9 hours a column and read hours; one day comes to
    // 5.8 minutes and reads minutes; one hour comes to 14.4 seconds and reads frames.
    const Points held = columnMs >= store::kHourMs ? FromRollups(field, store::kHourMs, from, to)
                        : columnMs >= store::kMinuteMs
                            ? FromRollups(field, store::kMinuteMs, from, to)
                            : FromFrames(field, from, to);
    const auto kept = ReducedPoints(held.times, held.values, from, to, columns);
    std::vector<SeriesPoint> series;
    series.reserve(kept.size());
    for (const std::size_t i : kept) {
        series.push_back(
            {static_cast<std::int64_t>(std::llround(held.times[i] * 1000)), held.values[i]});
    }
    return series;
}

std::vector<FieldSummary> FieldSeries::Summaries(std::int64_t sinceMs, std::int64_t untilMs) const {
    const auto& fields = Fields();
    std::vector<FieldSummary> summaries(fields.size());
    const auto widen = [](FieldSummary& summary, float value) {
        summary.min = std::min(summary.min.value_or(value), value);
        summary.max = std::max(summary.max.value_or(value), value);
    };
    // Whole hours from their roll-ups, the minutes of the hour begun before
    // from theirs, and the frames of the minute begun before that.
    const std::int64_t minute = EndOfSpan(sinceMs, store::kMinuteMs);
    const std::int64_t hour = EndOfSpan(sinceMs, store::kHourMs);
    // Rounded up, so the hour that holds `untilMs` counts as a whole.
    const std::int64_t lastHour = EndOfSpan(untilMs, store::kHourMs);
    // One pass over these frames serves all the fields.
    store_.ForEachFrame(sinceMs, minute, [&](const store::StoredFrame& frame) {
        for (std::size_t f = 0; f < fields.size(); ++f) {
            if (const auto value = store::PlottedValue(fields[f], frame.frame))
                widen(summaries[f], static_cast<float>(*value));
        }
    });
    for (std::size_t f = 0; f < fields.size(); ++f) {
        FieldSummary& summary = summaries[f];
        // The latest value comes from the newest minute roll-up, whatever `sinceMs` and `untilMs`
        // are.
        if (const auto last = store_.LastRollup(fields[f].name, store::kMinuteMs))
            summary.latest = {last->last.timeMs, static_cast<float>(last->last.value)};
        for (const auto& [span, from, to] : {std::tuple(store::kMinuteMs, minute, hour),
                                             std::tuple(store::kHourMs, hour, lastHour)}) {
            // A range without extremes changes nothing; if no piece has a value, min and max stay
            // empty.
            if (const auto extremes = store_.RollupExtremes(fields[f].name, span, from, to)) {
                widen(summary, static_cast<float>(extremes->first));
                widen(summary, static_cast<float>(extremes->second));
            }
        }
    }
    return summaries;
}

}  // namespace velkor::server
