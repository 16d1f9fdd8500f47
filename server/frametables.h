// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The stored frames as the telemetry table of the stations' captures: each
// station's receptions are a capture of their own (its frames in the order it
// heard them, each with a numeric time stamp), merged by the core's table, so
// that the server's CSV is what velkor-dump prints for those captures.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "framelists.h"
#include "store.h"
#include "tableformat.h"
#include "telemetrytable.h"

namespace velkor::server {

// Frames and their reception times held as a capture holds them.
class HeardFrames : public FrameSource {
  public:
    void Add(Bytes frame, std::int64_t timeMs);
    std::size_t FrameCount() const override { return frames_.Size(); }
    Bytes Frame(std::size_t index) const override { return frames_.Entry(index); }
    Bytes Stamp(std::size_t index) const override { return stamps_[index]; }

  private:
    FrameList frames_;
    std::vector<std::array<std::uint8_t, 8>> stamps_;
};

// The receptions of [fromMs, toMs) by station (in callsign order), and the
// table merging them.
class StoredTable {
  public:
    StoredTable(const store::FrameStore& store, std::int64_t fromMs, std::int64_t toMs);
    const TelemetryTable& Table() const { return *table_; }

  private:
    std::vector<std::unique_ptr<HeardFrames>> stations_;
    std::unique_ptr<TelemetryTable> table_;
};

// Writes the table in `format`.
void WriteTable(const TelemetryTable& table, RowFormat format, OutBuffer& out);

}  // namespace velkor::server
