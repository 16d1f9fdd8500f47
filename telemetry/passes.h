// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The passes of a table: its rows with a reception time, cut wherever ten
// minutes or more go by without a frame, and grouped by the day they begin
// on. Taken in as the table grows, at the cost of the new rows alone.

#include <algorithm>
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
    // The table's sources (captures, a server's stations) its rows came
    // from, in order, and the most sources that held one of its frames.
    std::vector<std::uint16_t> sources;
    std::uint32_t mostHeard = 1;

    // The stations that heard it, as far as the table tells: those its rows
    // came from, or as many as heard one of its frames, if more. (The
    // table keeps the first source of a frame only.)
    std::size_t Stations() const { return std::max<std::size_t>(sources.size(), mostHeard); }
};

// The passes that begin on one day (UTC), one after the other in the list.
struct PassDay {
    std::int64_t day = 0;  // seconds since 1970, of its midnight
    std::size_t firstPass = 0;
    std::size_t passes = 0;
};

class PassList {
  public:
    // Takes the rows the table gained since the last call.
    void Extend(const TelemetryTable& table);
    const std::vector<Pass>& Passes() const { return passes_; }
    // The passes by the day they begin on, in their order (a clock that
    // went back to an earlier day stays in the day before it).
    const std::vector<PassDay>& Days() const { return days_; }

  private:
    void Begin(std::int64_t time, std::size_t row);

    std::size_t rowsSeen_ = 0;
    std::vector<Pass> passes_;
    std::vector<PassDay> days_;
};

}  // namespace velkor::telemetry
