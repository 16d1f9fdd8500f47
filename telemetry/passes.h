// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The passes of a table: its rows with a reception time, cut wherever ten
// minutes or more go by without a frame. Taken in as the table grows, at the
// cost of the new rows alone.

#include <cstdint>
#include <vector>

#include "passgap.h"
#include "telemetrytable.h"

namespace velkor::telemetry {

struct Pass {
    std::int64_t start = 0;  // seconds since 1970, of its first frame
    std::int64_t end = 0;    // of its last
    std::size_t firstRow = 0;
    std::size_t frames = 0;
};

class PassList {
  public:
    // Takes the rows the table gained since the last call.
    void Extend(const TelemetryTable& table);
    const std::vector<Pass>& Passes() const { return passes_; }

  private:
    std::size_t rowsSeen_ = 0;
    std::vector<Pass> passes_;
};

}  // namespace velkor::telemetry
