// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The telemetry table of one or more captures: their satellite frames merged
// in reception-time order, the same frame heard by several captures shown
// once, and statistics over what is loaded. The rows refer to the frames where
// the captures hold them; cells are made on demand (telemetry.h).

#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "framelists.h"
#include "telemetry.h"

namespace velkor {

// The satellite frames of one capture, in the order they were received.
class FrameSource {
  public:
    virtual ~FrameSource() = default;
    virtual std::size_t FrameCount() const = 0;
    virtual Bytes Frame(std::size_t index) const = 0;  // unescaped
    virtual Bytes Stamp(std::size_t index) const = 0;  // empty when it has none
    // Data frames of every station the capture holds (0 when not counted).
    virtual std::uint64_t DataFrameCount() const { return 0; }
};

// A capture loaded as the window's Open loads it.
class CaptureSource : public FrameSource {
  public:
    explicit CaptureSource(const CaptureFrames& frames, std::uint64_t dataFrames = 0)
        : frames_(frames), dataFrames_(dataFrames) {}
    std::size_t FrameCount() const override;
    Bytes Frame(std::size_t index) const override;
    Bytes Stamp(std::size_t index) const override;
    std::uint64_t DataFrameCount() const override { return dataFrames_; }

  private:
    const CaptureFrames& frames_;
    std::uint64_t dataFrames_;
};

// Frames heard by several captures within this many seconds of each other,
// byte for byte the same, are one frame.
inline constexpr std::int64_t kSameFrameSeconds = 300;

// Whether two receptions, at times in seconds since 1970, are one frame heard
// twice: byte for byte the same and at most kSameFrameSeconds apart. Only
// receptions by different stations (captures) are compared.
bool IsSameFrame(Bytes frame, std::int64_t time, Bytes other, std::int64_t otherTime);

inline constexpr std::int64_t kNoTime = std::numeric_limits<std::int64_t>::min();

// Told now and then while frames are merged: the frames taken so far and the
// frames there are to take. It may throw to stop the merge.
using MergeProgress = std::function<void(std::size_t taken, std::size_t total)>;

class TelemetryTable {
  public:
    // A row names its source in 16 bits: more sources are refused
    // (std::length_error).
    static constexpr std::size_t kMostSources = std::numeric_limits<std::uint16_t>::max();

    // Sources stay owned by the caller and must outlive the table.
    explicit TelemetryTable(std::vector<const FrameSource*> sources = {},
                            const MergeProgress& progress = {});

    // Merges the frames the sources gained since the last call. A table of one
    // source is that source in its order; several are merged by reception
    // time, each source's frames kept in their order (a capture is the order
    // of its reception), and a frame without a reception time right after the
    // previous frame of its source. New frames are taken as the newest, as a
    // live source delivers them.
    void Update(const MergeProgress& progress = {});

    std::size_t SourceCount() const { return sources_.size(); }
    const FrameSource& Source(std::size_t index) const { return *sources_[index]; }
    const std::vector<TelemetryColumn>& Columns() const { return columns_; }
    std::size_t RowCount() const { return rows_.size(); }

    TelemetryRow Row(std::size_t row) const;
    Cell CellAt(std::size_t row, std::size_t column) const {
        return CellOf(columns_[column], Row(row));
    }
    // Reception time in seconds since 1970, or kNoTime.
    std::int64_t RxTime(std::size_t row) const { return times_[row]; }
    std::size_t SourceOf(std::size_t row) const { return rows_[row].source; }
    std::size_t FrameIndexOf(std::size_t row) const { return rows_[row].frame; }
    // Rows that more than one capture holds.
    std::uint64_t HeardAgainCount() const { return heardAgain_; }

  private:
    struct RowRef {
        std::uint32_t frame;  // index in its source
        std::uint16_t source;
        std::uint16_t captures;
    };
    // A row recent enough that a frame of another source may still be the same.
    struct Recent {
        std::uint64_t sequence;
        std::uint64_t hash;  // of its frame's bytes
        std::int64_t time;
        std::size_t row;
        std::uint64_t sources;  // bit s: source s holds it (sources past 63 share bit 63)
    };

    void Take(std::size_t source, std::int64_t time);
    bool MergedIntoRecent(std::size_t source, Bytes frame, std::uint64_t hash, std::int64_t time);
    void Remember(std::size_t source, std::uint64_t hash, std::int64_t time);
    // The next frame's reception time as the merge orders it; nothing when the
    // source has no frame left.
    std::optional<std::int64_t> NextKey(std::size_t source) const;

    std::vector<const FrameSource*> sources_;
    std::vector<TelemetryColumn> columns_;
    std::vector<RowRef> rows_;
    std::vector<std::int64_t> times_;
    // Per source: frames taken, and the time of the last one taken (inherited
    // by frames without their own).
    std::vector<std::size_t> taken_;
    std::vector<std::int64_t> lastTime_;
    std::deque<Recent> recent_;
    std::unordered_multimap<std::uint64_t, std::uint64_t> recentByHash_;  // hash -> sequence
    std::uint64_t nextSequence_ = 0;
    std::uint64_t heardAgain_ = 0;
};

// What the summary strip shows.
struct TableSummary {
    std::uint64_t frames = 0;           // data frames of every station in the captures
    std::uint64_t satelliteFrames = 0;  // rows
    std::uint64_t otherTypes = 0;       // rows of a message type other than 1
    std::uint64_t undecodable = 0;      // rows the window fails to decode
    std::uint64_t heardAgain = 0;       // frames shown once that more captures held
    std::int64_t first = kNoTime;       // reception time span
    std::int64_t last = kNoTime;
};

struct ColumnStats {
    std::uint64_t count = 0;  // rows holding a value
    double latest = 0;        // of the last such row
    double min = 0;
    double max = 0;
};

// The summary and the statistics of chosen columns, kept up as the table
// grows (rows are only ever added at its end): each Extend costs the rows
// added since the last one, however many were there before.
class TableStatistics {
  public:
    // Takes the rows `table` gained since the last call; the same table every time.
    void Extend(const TelemetryTable& table);
    const TableSummary& Summary() const { return summary_; }
    // Of `column` over the rows taken so far. A column not asked for before
    // costs every row taken once; from then on Extend keeps it up too.
    const ColumnStats& Stats(const TelemetryTable& table, std::size_t column);

  private:
    void TakeRow(const TelemetryTable& table, std::size_t row);
    static void TakeCell(const TelemetryTable& table, std::size_t row, std::size_t column,
                         ColumnStats& stats);

    std::size_t rowsSeen_ = 0;
    TableSummary summary_;
    std::unordered_map<std::size_t, ColumnStats> columns_;
};

// The same, once, over every row.
TableSummary Summarize(const TelemetryTable& table);
ColumnStats StatsOf(const TelemetryTable& table, std::size_t column);

}  // namespace velkor
