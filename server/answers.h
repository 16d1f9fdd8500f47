// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The JSON answers of the server's API, made from the store and the fields'
// series.

#include <string>
#include <vector>

#include "fieldseries.h"
#include "store.h"

namespace velkor::server {

// [{"callsign":..,"frames":N,"first":ISO,"last":ISO,"latitude":..,"longitude":..}]
std::string StationsJson(const std::vector<store::Station>& stations);

// One line a reception, in the order they were stored:
// {"number":N,"station":CALL,"time":MS,"frame":HEX}
std::string ReceptionsJson(const std::vector<store::StoredReception>& receptions);

// {"field":NAME,"unit":UNIT,"points":[[ms,value],...]}
std::string SeriesJson(const TelemetryColumn& field, const std::vector<SeriesPoint>& points);

// What the dashboard shows at a glance: the frames kept, each field's latest
// value with its time and its extremes over the last day, the latest frames.
std::string LatestJson(std::int64_t nowMs, std::uint64_t frameCount,
                       const std::vector<TelemetryColumn>& fields,
                       const std::vector<FieldSummary>& summaries,
                       const std::vector<store::StoredFrame>& recent);

}  // namespace velkor::server
