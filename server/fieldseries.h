// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The plotted fields over time, read from the store's roll-ups: a series
// reads at most the minutes or hours it draws (the frames themselves only
// for a range narrower than a minute a column), and the latest values and
// their extremes come from the same roll-ups. Nothing is held in memory
// between requests.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "store.h"
#include "telemetry.h"

namespace velkor::server {

struct SeriesPoint {
    std::int64_t timeMs;
    float value;
};

struct FieldSummary {
    std::optional<SeriesPoint> latest;  // the last value of all
    std::optional<float> min, max;      // over the values since the time asked
};

class FieldSeries {
  public:
    explicit FieldSeries(const store::FrameStore& store) : store_(store) {}

    // The fields worth plotting (store::PlottedFields), in table order.
    const std::vector<TelemetryColumn>& Fields() const;
    std::optional<std::size_t> FieldNamed(std::string_view name) const;

    // The field's values between fromMs (inclusive) and toMs (exclusive),
    // reduced to at most `points` as the desktop plots reduce them.
    std::vector<SeriesPoint> Series(std::size_t field, std::int64_t fromMs, std::int64_t toMs,
                                    std::size_t points) const;

    // The latest value of each field, and its extremes since `sinceMs` and
    // up to `untilMs` (to the end of its hour).
    std::vector<FieldSummary> Summaries(std::int64_t sinceMs, std::int64_t untilMs) const;

  private:
    // Points in time order, as the reduction takes them: seconds since 1970
    // and values, NaN where a frame holds none.
    struct Points {
        std::vector<double> times;
        std::vector<float> values;
    };
    Points FromRollups(std::size_t field, std::int64_t spanMs, double from, double to) const;
    Points FromFrames(std::size_t field, double from, double to) const;

    const store::FrameStore& store_;
};

}  // namespace velkor::server
