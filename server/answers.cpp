// SPDX-License-Identifier: GPL-3.0-or-later
#include "answers.h"

#include <algorithm>
#include <charconv>

#include "cp1252.h"
#include "datetime.h"
#include "outbuffer.h"
#include "passgap.h"
#include "tableformat.h"
#include "telemetrytable.h"

namespace velkor::server {

namespace {

// Receptions this far apart or more are different passes, as the telemetry
// window divides them.
constexpr auto kPassGapMs = static_cast<std::int64_t>(kPassGapSeconds * 1000);

// A JSON text written through the tables' own string and cell writers.
class Json {
  public:
    // The callback keeps this object's address, so a Json has to stay where it was made while it
    // is written.
    Json() : out_([this](std::string_view part) { text_.append(part); }) {}

    // Written as it stands, without quotes or escapes; commas and brackets are the caller's to
    // place. Text from outside the code goes through String.
    Json& Raw(std::string_view text) {
        out_.Append(text);
        return *this;
    }
    Json& String(std::string_view text) {
        AppendJsonString(out_, text);
        return *this;
    }
    Json& Key(std::string_view key) { return String(key).Raw(":"); }
    template <typename Number>
    Json& Value(Number value) {
        // to_chars ignores the locale and writes a floating value in the shortest form that reads
        // back the same, at most 24 characters for a double, so 32 are enough.
        char buffer[32];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        return Raw({buffer, result.ptr});
    }
    // Chosen over the plain template for an optional, being the more specialised of the two; an
    // empty one becomes null.
    template <typename Number>
    Json& Value(const std::optional<Number>& value) {
        return value ? Value(*value) : Raw("null");
    }
    Json& Time(std::int64_t ms) {
        char buffer[kIsoDateTimeMaxLength];
        // The division drops the milliseconds: 1999 is written as second 1.
        return String({buffer, WriteIsoDateTime(buffer, ms / 1000)});
    }
    // Moves the text out, so it is called once, after the last write; the flush first brings in
    // what out_ still holds.
    std::string Text() {
        out_.Flush();
        return std::move(text_);
    }

  private:
    // Declared before out_, so that it is built first and destroyed last, and the callback has a
    // string to append to as long as out_ lives.
    std::string text_;
    OutBuffer out_;
};

}  // namespace

std::string StationKeyText(const store::StationKey& key) {
    return std::to_string(key.lastMs) + ":" + key.callsign;
}

std::optional<store::StationKey> StationKeyOf(std::string_view text) {
    // Splits at the first colon, so a callsign may hold colons itself: "5000:A:B" gives 5000 and
    // "A:B". A text without a colon or with nothing after it is refused.
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || colon + 1 == text.size()) return std::nullopt;
    store::StationKey key;
    const auto [end, error] = std::from_chars(text.data(), text.data() + colon, key.lastMs);
    // The number must fill everything before the colon: "50x:A", ":A" and a number too large for
    // 64 bits all give nothing.
    if (error != std::errc() || end != text.data() + colon) return std::nullopt;
    key.callsign = text.substr(colon + 1);
    return key;
}

std::string StationsJson(const std::vector<store::Station>& stations, std::uint64_t total,
                         const std::optional<store::StationKey>& next) {
    Json json;
    json.Raw("{").Key("total").Value(total).Raw(",").Key("stations").Raw("[");
    for (std::size_t i = 0; i < stations.size(); ++i) {
        const store::Station& station = stations[i];
        json.Raw(i == 0 ? "{" : ",{").Key("callsign").String(station.callsign);
        json.Raw(",").Key("frames").Value(station.frames);
        json.Raw(",").Key("first").Time(station.firstMs);
        json.Raw(",").Key("last").Time(station.lastMs);
        json.Raw(",").Key("latitude").Value(station.latitude);
        json.Raw(",").Key("longitude").Value(station.longitude).Raw("}");
    }
    json.Raw("],").Key("next");
    if (next) {
        json.String(StationKeyText(*next));
    } else {
        json.Raw("null");
    }
    return json.Raw("}\n").Text();
}

std::string ReceptionsJson(const std::vector<store::StoredReception>& receptions) {
    // Each reception is an object on a line of its own, with no array around them, so no
    // receptions give an empty text.
    Json json;
    for (const store::StoredReception& stored : receptions) {
        json.Raw("{").Key("number").Value(stored.number);
        json.Raw(",").Key("station").String(stored.reception.station);
        json.Raw(",").Key("time").Value(stored.reception.timeMs);
        json.Raw(",").Key("frame").String(CellText({CellKind::Hex, 0, 0, stored.frame}));
        json.Raw("}\n");
    }
    return json.Text();
}

std::string SeriesJson(const TelemetryColumn& field, const std::vector<SeriesPoint>& points) {
    Json json;
    json.Raw("{").Key("field").String(field.name);
    json.Raw(",").Key("unit").String(UnitOf(*field.field));
    json.Raw(",").Key("points").Raw("[");
    for (std::size_t i = 0; i < points.size(); ++i) {
        json.Raw(i == 0 ? "[" : ",[").Value(points[i].timeMs).Raw(",").Value(points[i].value);
        json.Raw("]");
    }
    return json.Raw("]}\n").Text();
}

std::vector<HeardFrame> LatestHeard(const store::FrameStore& store, std::size_t count,
                                    std::int64_t nowMs, std::optional<LastHeard>& lastHeard) {
    std::vector<HeardFrame> heard;
    for (store::StoredFrame& frame : store.LatestFrames(count, nowMs))
        heard.push_back({std::move(frame), {}});
    // Emptied first, so that a value the caller passed in does not survive when there are no
    // frames.
    lastHeard.reset();
    if (heard.empty()) return heard;
    // A frame's receptions lie within kSameFrameSeconds of its first, so this
    // span holds every reception of these frames and the latest of all.
    const std::int64_t from = heard.back().frame.timeMs;
    const std::int64_t to = heard.front().frame.timeMs + kSameFrameSeconds * 1000 + 1;
    store.ForEachReception(from, to, [&](const store::StoredReception& stored) {
        // A reception of a frame outside the latest ones matches nothing here but can still be the
        // one heard last.
        for (HeardFrame& frame : heard) {
            if (frame.frame.id == stored.frameId)
                frame.stations.push_back(stored.reception.station);
        }
        // Comes after the station was added: a reception later than nowMs is listed with its frame
        // but does not count as the last heard.
        if (stored.reception.timeMs > nowMs) return;
        // Of two receptions at the same time, the one visited later wins.
        if (!lastHeard || stored.reception.timeMs >= lastHeard->timeMs)
            lastHeard = LastHeard{stored.reception.timeMs, stored.reception.station};
    });
    return heard;
}

namespace {

// The label the decoder window puts before the value, without its colon, as
// the telemetry window names the field: "OBC temperature".
std::string FieldLabel(const BeaconField& field) {
    std::string label = DisplayTextToUtf8(field.before);
    const auto first = label.find_first_not_of(' ');
    // Strips any run of colons and spaces from the end: " OBC temperature: " has first 1 and last
    // 15, which leaves the 15 characters "OBC temperature". A label of spaces alone becomes empty.
    const auto last = label.find_last_not_of(": ");
    return first == std::string::npos ? std::string() : label.substr(first, last - first + 1);
}

void LimitsArray(Json& json, const Limits& limits) {
    // From the lowest bound to the highest; an unset one is null, so the array has four places and
    // a reader can go by position.
    json.Raw("[").Value(limits.redLow).Raw(",").Value(limits.yellowLow);
    json.Raw(",").Value(limits.yellowHigh).Raw(",").Value(limits.redHigh).Raw("]");
}

}  // namespace

std::string LatestJson(std::int64_t nowMs, std::uint64_t frameCount,
                       const std::vector<TelemetryColumn>& fields,
                       const std::vector<FieldSummary>& summaries, const LimitsTable& limits,
                       const std::vector<HeardFrame>& recent,
                       const std::optional<LastHeard>& lastHeard) {
    Json json;
    json.Raw("{").Key("now").Value(nowMs).Raw(",").Key("frames").Value(frameCount);
    json.Raw(",").Key("last_heard");
    lastHeard ? json.Value(lastHeard->timeMs) : json.Raw("null");
    json.Raw(",").Key("last_station");
    lastHeard ? json.String(lastHeard->station) : json.Raw("null");
    json.Raw(",").Key("fields").Raw("[");
    for (std::size_t f = 0; f < fields.size(); ++f) {
        // summaries runs parallel to fields: entry f of both is the same field, so it must be at
        // least as long.
        const FieldSummary& summary = summaries[f];
        const Limits& fieldLimits = limits.Of(*fields[f].field);
        json.Raw(f == 0 ? "{" : ",{").Key("name").String(fields[f].name);
        json.Raw(",").Key("label").String(FieldLabel(*fields[f].field));
        json.Raw(",").Key("unit").String(UnitOf(*fields[f].field));
        json.Raw(",").Key("decimals").Value(fields[f].field->decimals);
        json.Raw(",").Key("value");
        summary.latest ? json.Value(summary.latest->value) : json.Raw("null");
        json.Raw(",").Key("time");
        summary.latest ? json.Value(summary.latest->timeMs) : json.Raw("null");
        json.Raw(",").Key("state");
        // Judged now from the latest value and the limits passed in. A field without a value has
        // null for value, time and state, but its limits are still written.
        summary.latest ? json.String(LimitStateName(StateOf(fieldLimits, summary.latest->value)))
                       : json.Raw("null");
        json.Raw(",").Key("limits");
        LimitsArray(json, fieldLimits);
        json.Raw(",").Key("min").Value(summary.min);
        json.Raw(",").Key("max").Value(summary.max).Raw("}");
    }
    json.Raw("],").Key("recent").Raw("[");
    for (std::size_t i = 0; i < recent.size(); ++i) {
        const store::StoredFrame& frame = recent[i].frame;
        json.Raw(i == 0 ? "{" : ",{").Key("time").Value(frame.timeMs);
        json.Raw(",").Key("receptions").Value(frame.receptions);
        json.Raw(",").Key("stations").Raw("[");
        for (std::size_t s = 0; s < recent[i].stations.size(); ++s)
            json.Raw(s == 0 ? "" : ",").String(recent[i].stations[s]);
        json.Raw("],").Key("hex").String(CellText({CellKind::Hex, 0, 0, frame.frame})).Raw("}");
    }
    return json.Raw("]}\n").Text();
}

void PassesJson::Add(const store::StoredReception& stored) {
    const std::int64_t time = stored.reception.timeMs;
    // The gap is measured from the end of the last pass, not its start: with ten minutes,
    // receptions at minutes 0, 9 and 18 are one pass, and one at minute 28 starts the next.
    if (passes_.empty() || time - passes_.back().endMs >= kPassGapMs)
        passes_.push_back({time, time, {}, {}});
    Pass& pass = passes_.back();
    pass.endMs = std::max(pass.endMs, time);
    // A set, so a frame heard by three stations counts once for the pass, while each station's own
    // number counts its receptions; those can add up to more than the pass's frames.
    pass.frameIds.insert(stored.frameId);
    const std::string& callsign = stored.reception.station;
    // A search through a vector rather than a map, which keeps the stations in the order first
    // heard.
    const auto station = std::find_if(pass.stations.begin(), pass.stations.end(),
                                      [&](const auto& heard) { return heard.first == callsign; });
    if (station == pass.stations.end())
        pass.stations.emplace_back(callsign, 1);
    else
        ++station->second;
}

// Leaves passes_ as it is, so more receptions may be added and the text made again; without any it
// is an empty array.
std::string PassesJson::Text() {
    Json json;
    json.Raw("[");
    for (std::size_t p = 0; p < passes_.size(); ++p) {
        const Pass& pass = passes_[p];
        json.Raw(p == 0 ? "{" : ",{").Key("start").Value(pass.startMs);
        json.Raw(",").Key("end").Value(pass.endMs);
        json.Raw(",").Key("frames").Value(pass.frameIds.size());
        json.Raw(",").Key("stations").Raw("[");
        for (std::size_t s = 0; s < pass.stations.size(); ++s) {
            json.Raw(s == 0 ? "{" : ",{").Key("callsign").String(pass.stations[s].first);
            json.Raw(",").Key("frames").Value(pass.stations[s].second).Raw("}");
        }
        json.Raw("]}");
    }
    return json.Raw("]\n").Text();
}

}  // namespace velkor::server
