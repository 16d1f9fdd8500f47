// SPDX-License-Identifier: GPL-3.0-or-later
#include "frametables.h"

#include <algorithm>
#include <optional>

namespace velkor::server {

namespace {

// The time the first slice of the table reads: an hour of a busy network is
// a few thousand receptions. Slices of fewer receptions than kFewPerSlice
// are followed by slices twice as long (up to kLongestSliceMs), of more
// than kManyPerSlice by slices half as long: a year of a quiet network is
// not read in thousands of slices, nor a busy day in one.
constexpr std::int64_t kFirstSliceMs = 3600 * 1000;
constexpr std::int64_t kShortestSliceMs = 60 * 1000;
constexpr std::int64_t kLongestSliceMs = 30 * 24 * 3600 * 1000LL;
constexpr std::size_t kFewPerSlice = 5'000;
constexpr std::size_t kManyPerSlice = 50'000;

std::int64_t FloorDiv(std::int64_t value, std::int64_t by) {
    return value / by - (value % by < 0 ? 1 : 0);
}

// The end of the slice of `sliceMs` (whole seconds) that starts at
// `startMs`. Slices end on a whole second: the table orders the frames of
// one second by their station, so a second is never split between two
// slices.
std::int64_t SliceEnd(std::int64_t startMs, std::int64_t sliceMs, std::int64_t toMs) {
    const std::int64_t second = FloorDiv(startMs, 1000) * 1000;
    return second < toMs - sliceMs ? second + sliceMs : toMs;
}

}  // namespace

TooManyStations::TooManyStations()
    : Error("from, to: more than " + std::to_string(TelemetryTable::kMostSources) +
            " stations in the time range: ask for a shorter one") {}

StoredTable::StoredTable(const store::FrameStore& store, std::int64_t fromMs, std::int64_t toMs)
    : store_(store), fromMs_(fromMs), toMs_(toMs), callsigns_(store.StationsHeard(fromMs, toMs)) {
    if (callsigns_.size() > TelemetryTable::kMostSources) throw TooManyStations();
    StartAgain();
}

void StoredTable::StartAgain() {
    if (table_) rowsBefore_ += table_->RowCount();
    table_.reset();  // before the frames it refers to
    stations_.clear();
    byCallsign_.clear();
    std::vector<const FrameSource*> sources;
    for (const std::string& callsign : callsigns_) {
        stations_.push_back(std::make_unique<HeardFrames>());
        byCallsign_.emplace(callsign, stations_.back().get());
        sources.push_back(stations_.back().get());
    }
    table_ = std::make_unique<TelemetryTable>(std::move(sources));
}

std::size_t StoredTable::Read(std::int64_t fromMs, std::int64_t toMs) {
    std::size_t read = 0;
    store_.ForEachReception(fromMs, toMs, [&](const store::StoredReception& reception) {
        ++read;
        const auto station = byCallsign_.find(reception.reception.station);
        // A station first heard after the stations were found has nothing
        // earlier than `toMs_` to show here.
        if (station == byCallsign_.end()) return;
        station->second->Add(reception.frame, reception.reception.timeMs);
        lastMs_ =
            std::max(lastMs_.value_or(reception.reception.timeMs), reception.reception.timeMs);
    });
    table_->Update();
    return read;
}

void StoredTable::Write(RowFormat format, OutBuffer& out) {
    const auto writer = MakeTableFormat(format, out);
    writer->Begin(table_->Columns());
    ForEachRow([&writer](const TelemetryRow& row, std::int64_t) { writer->Row(row); });
    writer->End();
    out.Flush();
}

void StoredTable::ForEachRow(
    const std::function<void(TelemetryRow row, std::int64_t rxTime)>& take) {
    std::size_t written = 0;
    const auto takeUpTo = [&](std::size_t rows) {
        for (; written < rows; ++written) {
            TelemetryRow row = table_->Row(written);
            row.number += static_cast<std::int64_t>(rowsBefore_);
            take(row, table_->RxTime(written));
        }
    };
    std::optional<std::int64_t> start = store_.FirstReceptionTime(fromMs_, toMs_);
    std::int64_t sliceMs = kFirstSliceMs;
    while (start) {
        // Nothing read so far can be the same frame as what comes next: its
        // rows are all taken, and the table starts again, so that it holds
        // a pass rather than a year.
        if (lastMs_ && FloorDiv(*start, 1000) - FloorDiv(*lastMs_, 1000) > kSameFrameSeconds) {
            takeUpTo(table_->RowCount());
            StartAgain();
            written = 0;
        }
        const std::int64_t end = SliceEnd(*start, sliceMs, toMs_);
        const std::size_t read = Read(*start, end);
        if (read < kFewPerSlice) sliceMs = std::min(2 * sliceMs, kLongestSliceMs);
        if (read > kManyPerSlice) sliceMs = std::max(sliceMs / 2 / 1000 * 1000, kShortestSliceMs);
        // Every later reception is in a second from `end` on: rows further
        // back than kSameFrameSeconds stay as they are.
        const std::int64_t settled = FloorDiv(end, 1000) - kSameFrameSeconds;
        std::size_t rows = written;
        while (rows < table_->RowCount() && table_->RxTime(rows) < settled) ++rows;
        takeUpTo(rows);
        start = end < toMs_ ? store_.FirstReceptionTime(end, toMs_) : std::nullopt;
    }
    takeUpTo(table_->RowCount());
}

}  // namespace velkor::server
