// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The JSON answers of the server's API, made from the store and the fields'
// series.

#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "fieldlimits.h"
#include "fieldseries.h"
#include "store.h"

namespace velkor::server {

// A page of stations: {"total":N,"stations":[{"callsign":..,"frames":N,
// "first":ISO,"last":ISO,"latitude":..,"longitude":..}],"next":KEY or null},
// KEY naming where the next page starts (StationKeyText).
std::string StationsJson(const std::vector<store::Station>& stations, std::uint64_t total,
                         const std::optional<store::StationKey>& next);

// A page's end as the next page's `after`: "LAST_MS:CALLSIGN"; and back.
std::string StationKeyText(const store::StationKey& key);
std::optional<store::StationKey> StationKeyOf(std::string_view text);

// One line a reception, in the order they were stored:
// {"number":N,"station":CALL,"time":MS,"frame":HEX}
std::string ReceptionsJson(const std::vector<store::StoredReception>& receptions);

// {"field":NAME,"unit":UNIT,"points":[[ms,value],...]}
std::string SeriesJson(const TelemetryColumn& field, const std::vector<SeriesPoint>& points);

// A frame of the latest ones with the callsigns that heard it, in the order
// they heard it.
struct HeardFrame {
    store::StoredFrame frame;
    std::vector<std::string> stations;
};

// The reception heard last: its time and station.
struct LastHeard {
    std::int64_t timeMs = 0;
    std::string station;
};

// The latest frames at `nowMs` or before, newest first, with who heard each,
// and the reception heard last, from the store's receptions around those
// frames.
std::vector<HeardFrame> LatestHeard(const store::FrameStore& store, std::size_t count,
                                    std::int64_t nowMs, std::optional<LastHeard>& lastHeard);

// What the dashboard shows at a glance: the frames kept, each field's latest
// value with its time, its state by `limits` and its extremes over the last
// day of data, the latest frames with their stations, who heard the
// satellite last and when.
std::string LatestJson(std::int64_t nowMs, std::uint64_t frameCount,
                       const std::vector<TelemetryColumn>& fields,
                       const std::vector<FieldSummary>& summaries, const LimitsTable& limits,
                       const std::vector<HeardFrame>& recent,
                       const std::optional<LastHeard>& lastHeard);

// The passes among receptions given in time order (a gap of ten minutes or
// more starts a new one), each with its start, end, frames and the stations
// that heard it with their receptions:
// [{"start":MS,"end":MS,"frames":N,"stations":[{"callsign":..,"frames":N}]}]
class PassesJson {
  public:
    void Add(const store::StoredReception& stored);
    std::string Text();

  private:
    struct Pass {
        std::int64_t startMs = 0, endMs = 0;
        std::unordered_set<std::int64_t> frameIds;
        std::vector<std::pair<std::string, std::uint64_t>> stations;  // in the order first heard
    };
    std::vector<Pass> passes_;
};

}  // namespace velkor::server
