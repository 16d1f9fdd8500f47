// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The roll-ups of the plotted fields, gathered for one transaction and
// written into the `rollups` table with it: per minute and per hour, each
// field's count and its first, lowest, highest and last value.

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "bytes.h"
#include "sqlite.h"
#include "store.h"
#include "telemetry.h"

namespace velkor::store {

// The fields worth plotting (telemetry.h's IsMeasurement), in table order:
// those rolled up.
const std::vector<TelemetryColumn>& PlottedFields();

// A field's value in a frame, when the frame holds one.
std::optional<double> PlottedValue(const TelemetryColumn& field, Bytes frame);

class RollupBatch {
  public:
    explicit RollupBatch(const Connection& db);

    // Takes the frame's values, at its time, into the minutes and hours it
    // falls in.
    void Add(Bytes frame, std::int64_t timeMs);
    // Adds what was taken to the table, merged with the roll-ups there, and
    // starts again empty.
    void Write();
    void Clear() { gathered_.clear(); }

  private:
    // By span and start: a roll-up for each of PlottedFields(), empty
    // (count 0) where no frame held the field.
    std::map<std::pair<std::int64_t, std::int64_t>, std::vector<Rollup>> gathered_;
    Statement upsert_;
};

}  // namespace velkor::store
