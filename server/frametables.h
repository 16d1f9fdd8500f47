// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The stored frames as the telemetry table of the stations' captures: each
// station's receptions are a capture of their own (its frames in the order it
// heard them, each with a numeric time stamp), merged by the core's table, so
// that the server's CSV is what velkor-dump prints for those captures.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "heardframes.h"
#include "store.h"
#include "tableformat.h"
#include "telemetrytable.h"

namespace velkor::server {

// More stations in the time range than one table merges.
class TooManyStations : public Error {
  public:
    TooManyStations();
};

// The table of the receptions of [fromMs, toMs), read from the store a slice
// of time at a time as it is written: a row is written once no later
// reception can be the same frame (kSameFrameSeconds), so the first rows go
// out before the last are read, and after a pause longer than that between
// receptions the table starts again, numbering on. The rows are those of the
// table of all the receptions at once.
class StoredTable {
  public:
    // Finds the stations heard in the time (the table's columns and order
    // depend on them). Throws store::StoreUnavailable.
    StoredTable(const store::FrameStore& store, std::int64_t fromMs, std::int64_t toMs);

    // Reads the receptions and writes the rows in `format`. Throws
    // store::StoreUnavailable, and whatever `out` throws.
    void Write(RowFormat format, OutBuffer& out);
    // The same rows, each with its reception time, handed to `take` in order.
    void ForEachRow(const std::function<void(TelemetryRow row, std::int64_t rxTime)>& take);

  private:
    // An empty table of the stations, numbering its rows after those before.
    void StartAgain();
    // Reads the receptions of [fromMs, toMs) into the stations' frames;
    // returns how many.
    std::size_t Read(std::int64_t fromMs, std::int64_t toMs);

    const store::FrameStore& store_;
    std::int64_t fromMs_, toMs_;
    std::vector<std::string> callsigns_;                  // in callsign order
    std::vector<std::unique_ptr<HeardFrames>> stations_;  // of the table, in the same order
    std::map<std::string, HeardFrames*, std::less<>> byCallsign_;
    std::unique_ptr<TelemetryTable> table_;
    std::size_t rowsBefore_ = 0;          // of the tables written before this one
    std::optional<std::int64_t> lastMs_;  // the latest reception read
};

}  // namespace velkor::server
