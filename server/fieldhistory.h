// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Every plotted field's values over all stored frames, held in memory in time
// order (8 bytes a frame for its time, 4 for each field) so that a year of
// frames is reduced to a chart's points without reading the database again.
// It reads the frames stored since it last looked at each request.

#include <cstdint>
#include <mutex>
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

class FieldHistory {
  public:
    explicit FieldHistory(const store::FrameStore& store);

    // The fields worth plotting (telemetry.h's IsMeasurement), in table order.
    const std::vector<TelemetryColumn>& Fields() const { return fields_; }
    std::optional<std::size_t> FieldNamed(std::string_view name) const;

    // The field's values between fromMs (inclusive) and toMs (exclusive),
    // reduced to at most `points` as the desktop plots reduce them.
    std::vector<SeriesPoint> Series(std::size_t field, std::int64_t fromMs, std::int64_t toMs,
                                    std::size_t points);

    // The latest value of each field at `untilMs` or before, and its extremes
    // since `sinceMs`: a frame dated ahead of the clock is not yet the latest.
    std::vector<FieldSummary> Summaries(std::int64_t sinceMs, std::int64_t untilMs);

  private:
    void CatchUp();

    const store::FrameStore& store_;
    std::vector<TelemetryColumn> fields_;
    std::mutex mutex_;
    std::int64_t lastId_ = 0;
    std::vector<double> times_;               // seconds since 1970, ascending
    std::vector<std::vector<float>> values_;  // per field; NaN where a frame holds none
};

}  // namespace velkor::server
