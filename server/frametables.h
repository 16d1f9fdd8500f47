// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The stored frames as the telemetry table of the stations' captures: each
// station's receptions are a capture of their own (its frames in the order it
// heard them, each with a numeric time stamp), merged by the core's table, so
// that the server's CSV is what velkor-dump prints for those captures.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "heardframes.h"
#include "store.h"
#include "tableformat.h"
#include "telemetrytable.h"

namespace velkor::server {

// More stations in the time range than one table merges.
class TooManyStations : public std::runtime_error {
  public:
    TooManyStations();
};

// The receptions of [fromMs, toMs) by station (in callsign order), and the
// table merging them. Throws TooManyStations, having read no further, past
// the table's most sources.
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
