// SPDX-License-Identifier: GPL-3.0-or-later
#include "rollups.h"

namespace velkor::store {

namespace {

// Gathers the plotted values of frames into minute and hour roll-ups in memory, then merges them
// into the table. Add finds the two spans a time falls in and passes each number to Take; Write
// upserts what was gathered under the same tie rules, so batches written one after another end as
// one large batch would. A field's position in PlottedFields() is its index in each gathered
// vector, so that order must stay fixed while a batch lives.
std::int64_t StartOf(std::int64_t timeMs, std::int64_t spanMs) {
    // Division rounds toward zero, so a negative time with a remainder steps one span down: with a
    // span of 60000, -1 gives -60000, not 0, while -60000 stays put.
    return (timeMs / spanMs - (timeMs % spanMs < 0 ? 1 : 0)) * spanMs;
}

// Takes a value into a roll-up. Times that tie keep the first value taken as
// the first and the last taken as the last, as the frames were stored.
void Take(Rollup& rollup, RollupPoint point) {
    if (rollup.count == 0) {
        rollup.first = rollup.low = rollup.high = rollup.last = point;
    } else {
        if (point.timeMs < rollup.first.timeMs) rollup.first = point;
        // Equal values keep the time of the one taken first.
        if (point.value < rollup.low.value) rollup.low = point;
        if (point.value > rollup.high.value) rollup.high = point;
        if (point.timeMs >= rollup.last.timeMs) rollup.last = point;
    }
    ++rollup.count;
}

}  // namespace

const std::vector<TelemetryColumn>& PlottedFields() {
    // Built at the first call and kept for the program's life, so references to it stay valid.
    static const std::vector<TelemetryColumn> kFields = [] {
        std::vector<TelemetryColumn> fields;
        for (const TelemetryColumn& column : TelemetryColumns(false)) {
            if (column.kind == ColumnKind::Field && IsMeasurement(*column.field))
                fields.push_back(column);
        }
        return fields;
    }();
    return kFields;
}

std::optional<double> PlottedValue(const TelemetryColumn& field, Bytes frame) {
    const Cell cell = CellOf(field, {0, frame, {}, 1});
    if (cell.kind != CellKind::Number) return std::nullopt;
    return cell.Value();
}

RollupBatch::RollupBatch(const Connection& db)
    // Every expression of the update reads the row as it was before it.
    : upsert_(db,
              "INSERT INTO rollups(span_ms, field, start_ms, count, first_ms, first, low_ms, low, "
              "high_ms, high, last_ms, last) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
              "ON CONFLICT DO UPDATE SET count = count + excluded.count, "
              "first_ms = iif(excluded.first_ms < first_ms, excluded.first_ms, first_ms), "
              "first = iif(excluded.first_ms < first_ms, excluded.first, first), "
              "low_ms = iif(excluded.low < low, excluded.low_ms, low_ms), "
              "low = iif(excluded.low < low, excluded.low, low), "
              "high_ms = iif(excluded.high > high, excluded.high_ms, high_ms), "
              "high = iif(excluded.high > high, excluded.high, high), "
              "last_ms = iif(excluded.last_ms >= last_ms, excluded.last_ms, last_ms), "
              "last = iif(excluded.last_ms >= last_ms, excluded.last, last)") {}

void RollupBatch::Add(Bytes frame, std::int64_t timeMs) {
    const auto& fields = PlottedFields();
    std::vector<Rollup>* spans[2];
    std::size_t s = 0;
    for (const std::int64_t span : {kMinuteMs, kHourMs}) {
        // Map elements do not move when others are inserted, so the pointer to the minute's vector
        // still holds after the hour's entry is made.
        auto& rollups = gathered_[{span, StartOf(timeMs, span)}];
        rollups.resize(fields.size());
        spans[s++] = &rollups;
    }
    for (std::size_t f = 0; f < fields.size(); ++f) {
        const auto value = PlottedValue(fields[f], frame);
        if (!value) continue;
        for (std::vector<Rollup>* rollups : spans) Take((*rollups)[f], {timeMs, *value});
    }
}

void RollupBatch::Write() {
    const auto& fields = PlottedFields();
    for (const auto& [key, rollups] : gathered_) {
        const auto& [span, start] = key;
        for (std::size_t f = 0; f < fields.size(); ++f) {
            const Rollup& rollup = rollups[f];
            // A field no frame held gets no row, and its unset points must not reach the low and
            // high comparisons.
            if (rollup.count == 0) continue;
            upsert_
                .Bind(span, std::string_view(fields[f].name), start,
                      static_cast<std::int64_t>(rollup.count), rollup.first.timeMs,
                      rollup.first.value, rollup.low.timeMs, rollup.low.value, rollup.high.timeMs,
                      rollup.high.value, rollup.last.timeMs, rollup.last.value)
                .Run();
        }
    }
    // Reached only when every row has run: counts are added, so writing the same batch twice would
    // double them.
    gathered_.clear();
}

}  // namespace velkor::store
