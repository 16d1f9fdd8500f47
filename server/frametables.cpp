// SPDX-License-Identifier: GPL-3.0-or-later
#include "frametables.h"

#include <map>
#include <string>

namespace velkor::server {

TooManyStations::TooManyStations()
    : std::runtime_error("from, to: more than " + std::to_string(TelemetryTable::kMostSources) +
                         " stations in the time range: ask for a shorter one") {}

StoredTable::StoredTable(const store::FrameStore& store, std::int64_t fromMs, std::int64_t toMs) {
    std::map<std::string, HeardFrames*> byCallsign;
    std::vector<std::pair<std::string, std::unique_ptr<HeardFrames>>> heard;
    store.ForEachReception(fromMs, toMs, [&](const store::StoredReception& reception) {
        HeardFrames*& station = byCallsign[reception.reception.station];
        if (!station) {
            if (heard.size() == TelemetryTable::kMostSources) throw TooManyStations();
            heard.emplace_back(reception.reception.station, std::make_unique<HeardFrames>());
            station = heard.back().second.get();
        }
        station->Add(reception.frame, reception.reception.timeMs);
    });
    std::ranges::sort(heard, {}, [](const auto& station) { return station.first; });
    std::vector<const FrameSource*> sources;
    for (auto& [callsign, frames] : heard) {
        sources.push_back(frames.get());
        stations_.push_back(std::move(frames));
    }
    table_ = std::make_unique<TelemetryTable>(std::move(sources));
}

void WriteTable(const TelemetryTable& table, RowFormat format, OutBuffer& out) {
    const auto writer = MakeTableFormat(format, out);
    writer->Begin(table.Columns());
    for (std::size_t row = 0; row < table.RowCount(); ++row) writer->Row(table.Row(row));
    writer->End();
    out.Flush();
}

}  // namespace velkor::server
