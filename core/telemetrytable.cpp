// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetrytable.h"

#include <algorithm>
#include <limits>
#include <queue>
#include <stdexcept>
#include <string_view>

#include "capture.h"
#include "failure.h"
#include "rxdate.h"

namespace velkor {

// ---- CaptureSource ----

std::size_t CaptureSource::FrameCount() const {
    // A negative count is raised to 0 before the cast, which would otherwise turn it into a huge
    // size.
    return std::min<std::size_t>(frames_.DecodedFrames.Size(),
                                 static_cast<std::size_t>(std::max(frames_.FrameCount, 0)));
}

Bytes CaptureSource::Frame(std::size_t index) const {
    return frames_.DecodedFrames.Entry(index);
}

Bytes CaptureSource::Stamp(std::size_t index) const {
    // Indices here start at 0, the frame numbers StampOf takes at 1.
    return frames_.StampOf(static_cast<std::int32_t>(index + 1));
}

// ---- TelemetryTable ----

bool IsSameFrame(Bytes frame, std::int64_t time, Bytes other, std::int64_t otherTime) {
    return std::abs(time - otherTime) <= kSameFrameSeconds && std::ranges::equal(frame, other);
}

namespace {

// Only narrows the search: frames with equal hashes are still compared byte by byte in
// IsSameFrame.
std::uint64_t HashOf(Bytes frame) {
    return std::hash<std::string_view>{}(
        {reinterpret_cast<const char*>(frame.data()), frame.size()});
}

// Often enough for a progress bar, rarely enough to cost nothing.
constexpr std::size_t kFramesPerProgress = 1 << 14;

// Shifting a 64-bit value by 64 or more is undefined, so sources from 63 on share the top bit.
std::uint64_t SourceBit(std::size_t source) {
    return std::uint64_t{1} << std::min<std::size_t>(source, 63);
}

}  // namespace

// The initializers read the size of `sources_`, not of the moved-from parameter, so `sources_`
// must stay declared before the members that use it.
TelemetryTable::TelemetryTable(std::vector<const FrameSource*> sources,
                               const MergeProgress& progress)
    : sources_(std::move(sources)),
      columns_(TelemetryColumns(sources_.size() > 1)),
      taken_(sources_.size(), 0),
      lastTime_(sources_.size(), kNoTime) {
    if (sources_.size() > kMostSources)
        throw std::length_error("more sources than a telemetry table merges");
    // Room for every frame at once: grown by doubling instead, the lists
    // would leave their earlier copies behind in the merging thread's heap.
    std::size_t frames = 0;
    for (const FrameSource* source : sources_) frames += source->FrameCount();
    rows_.reserve(frames);
    times_.reserve(frames);
    Update(progress);
}

// The row's frame and stamp are fetched from its source at each call; the table itself keeps only
// the source and the index.
TelemetryRow TelemetryTable::Row(std::size_t row) const {
    const RowRef& ref = rows_[row];
    const FrameSource& source = *sources_[ref.source];
    return {static_cast<std::int64_t>(row + 1), source.Frame(ref.frame), source.Stamp(ref.frame),
            ref.captures};
}

// A frame without a time sorts by the last time its source reached; nothing is returned once the
// source is used up.
std::optional<std::int64_t> TelemetryTable::NextKey(std::size_t source) const {
    const std::size_t next = taken_[source];
    if (next >= sources_[source]->FrameCount()) return std::nullopt;
    return RxTimeOf(sources_[source]->Stamp(next)).value_or(lastTime_[source]);
}

// Can be called again after sources have grown: `taken_` remembers where each one stopped, and new
// rows go to the end. With times 10 and 30 in one source and 20 in another, the frames are taken
// as 10, 20, 30.
void TelemetryTable::Update(const MergeProgress& progress) {
    std::size_t total = 0, taken = 0;
    // The sources by their next frame's key, the lowest first and, among
    // equal keys, the first source first: only the source taken from has a
    // new key, so each frame costs the logarithm of the sources, not them all.
    using Next = std::pair<std::int64_t, std::size_t>;
    std::priority_queue<Next, std::vector<Next>, std::greater<>> next;
    for (std::size_t s = 0; s < sources_.size(); ++s) {
        total += sources_[s]->FrameCount() - taken_[s];
        if (const auto key = NextKey(s)) next.emplace(*key, s);
    }
    while (!next.empty()) {
        const std::size_t best = next.top().second;
        next.pop();
        const FrameSource& source = *sources_[best];
        // Frames without a reception time stay right after the previous frame
        // of their capture.
        do {
            const auto own = RxTimeOf(source.Stamp(taken_[best]));
            Take(best, own.value_or(kNoTime));
            if (progress && ++taken % kFramesPerProgress == 0) progress(taken, total);
        } while (taken_[best] < source.FrameCount() && !RxTimeOf(source.Stamp(taken_[best])));
        // A source that is used up is not queued again, which ends the outer loop.
        if (const auto key = NextKey(best)) next.emplace(*key, best);
    }
}

// `times_` gets the frame's own time, kNoTime when it has none, while merging uses the effective
// time borrowed from the frame before it.
void TelemetryTable::Take(std::size_t source, std::int64_t time) {
    const std::size_t index = taken_[source]++;
    const std::int64_t effective = time != kNoTime ? time : lastTime_[source];
    // Set before a possible merge, so that a frame that adds no row still moves its source's time
    // on.
    lastTime_[source] = effective;
    const Bytes frame = sources_[source]->Frame(index);
    // One capture is shown as it is; only other captures hear the same frame.
    const bool compare = sources_.size() > 1 && effective != kNoTime;
    const std::uint64_t hash = compare ? HashOf(frame) : 0;
    if (compare && MergedIntoRecent(source, frame, hash, effective)) return;
    rows_.push_back({static_cast<std::uint32_t>(index), static_cast<std::uint16_t>(source), 1});
    times_.push_back(time);
    // Must follow the push above, as Remember takes the last row as the one to remember.
    if (compare) Remember(source, hash, effective);
}

bool TelemetryTable::MergedIntoRecent(std::size_t source, Bytes frame, std::uint64_t hash,
                                      std::int64_t time) {
    // Rows are forgotten a little later than they could match, as captures
    // whose clocks differ do not arrive in strict time order.
    while (!recent_.empty() && recent_.front().time < time - 2 * kSameFrameSeconds) {
        // The list and the hash index have to lose the same entry. Several entries may share a
        // hash, so the sequence number picks the right one.
        const Recent& old = recent_.front();
        auto [first, last] = recentByHash_.equal_range(old.hash);
        for (auto it = first; it != last; ++it) {
            if (it->second == old.sequence) {
                recentByHash_.erase(it);
                break;
            }
        }
        recent_.pop_front();
    }
    auto [first, last] = recentByHash_.equal_range(hash);
    for (auto it = first; it != last; ++it) {
        // Sequence numbers are consecutive and entries leave only at the front, so the difference
        // is the position: with 40 in front, 43 is at recent_[3].
        Recent& candidate = recent_[it->second - recent_.front().sequence];
        // A capture that holds the same frame twice gets two rows; only another capture's copy is
        // merged.
        if ((candidate.sources & SourceBit(source)) != 0) continue;
        // `candidate.time` stays that of the first copy, so later copies do not stretch the time
        // window.
        if (!IsSameFrame(Row(candidate.row).frame, candidate.time, frame, time)) continue;
        candidate.sources |= SourceBit(source);
        RowRef& row = rows_[candidate.row];
        // Counts rows, not copies: a frame in three captures ends with `captures` 3 but adds 1
        // here.
        if (row.captures == 1) ++heardAgain_;
        if (row.captures < UINT16_MAX) ++row.captures;
        return true;
    }
    return false;
}

void TelemetryTable::Remember(std::size_t source, std::uint64_t hash, std::int64_t time) {
    const std::uint64_t sequence = nextSequence_++;
    recent_.push_back({sequence, hash, time, rows_.size() - 1, SourceBit(source)});
    recentByHash_.emplace(hash, sequence);
}

// ---- Statistics ----

void TableStatistics::Extend(const TelemetryTable& table) {
    // Counted afresh at each call, since the sources may have grown; the rows below are taken only
    // once each.
    summary_.frames = 0;
    for (std::size_t s = 0; s < table.SourceCount(); ++s) {
        summary_.frames += table.Source(s).DataFrameCount();
    }
    // A row already taken may be heard by another capture since: the table counts them.
    summary_.heardAgain = table.HeardAgainCount();
    summary_.satelliteFrames = table.RowCount();
    for (; rowsSeen_ < table.RowCount(); ++rowsSeen_) TakeRow(table, rowsSeen_);
}

void TableStatistics::TakeRow(const TelemetryTable& table, std::size_t row) {
    const Bytes frame = table.Source(table.SourceOf(row)).Frame(table.FrameIndexOf(row));
    const auto type = MessageTypeOf(frame);
    // A frame too short to hold a type is not counted as another type.
    if (type && *type != 1) ++summary_.otherTypes;
    if (!IsDecodable(frame)) ++summary_.undecodable;
    for (auto& [column, stats] : columns_) TakeCell(table, row, column, stats);
    const std::int64_t time = table.RxTime(row);
    // Rows without a time have counted above but leave the first and last time alone.
    if (time == kNoTime) return;
    if (summary_.first == kNoTime || time < summary_.first) summary_.first = time;
    if (summary_.last == kNoTime || time > summary_.last) summary_.last = time;
}

void TableStatistics::TakeCell(const TelemetryTable& table, std::size_t row, std::size_t column,
                               ColumnStats& stats) {
    const Cell cell = table.CellAt(row, column);
    if (cell.kind != CellKind::Number && cell.kind != CellKind::Time) return;
    const double value = cell.Value();
    // The first value sets both limits, whatever they held before.
    stats.min = stats.count == 0 ? value : std::min(stats.min, value);
    stats.max = stats.count == 0 ? value : std::max(stats.max, value);
    stats.latest = value;
    ++stats.count;
}

// A column is followed from the first time it is asked for: the rows already seen are caught up
// here, later ones arrive through TakeRow, so no row counts twice.
const ColumnStats& TableStatistics::Stats(const TelemetryTable& table, std::size_t column) {
    const auto [found, added] = columns_.try_emplace(column);
    if (added) {
        for (std::size_t row = 0; row < rowsSeen_; ++row) {
            TakeCell(table, row, column, found->second);
        }
    }
    return found->second;
}

TableSummary Summarize(const TelemetryTable& table) {
    TableStatistics statistics;
    statistics.Extend(table);
    return statistics.Summary();
}

ColumnStats StatsOf(const TelemetryTable& table, std::size_t column) {
    TableStatistics statistics;
    // Needed first: Stats catches up only on rows that Extend has seen.
    statistics.Extend(table);
    return statistics.Stats(table, column);
}

}  // namespace velkor
