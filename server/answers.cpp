// SPDX-License-Identifier: GPL-3.0-or-later
#include "answers.h"

#include <charconv>

#include "datetime.h"
#include "outbuffer.h"
#include "tableformat.h"

namespace velkor::server {

namespace {

// A JSON text written through the tables' own string and cell writers.
class Json {
  public:
    Json() : out_([this](std::string_view part) { text_.append(part); }) {}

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
        char buffer[32];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        return Raw({buffer, result.ptr});
    }
    template <typename Number>
    Json& Value(const std::optional<Number>& value) {
        return value ? Value(*value) : Raw("null");
    }
    Json& Time(std::int64_t ms) {
        char buffer[kIsoDateTimeMaxLength];
        return String({buffer, WriteIsoDateTime(buffer, ms / 1000)});
    }
    std::string Text() {
        out_.Flush();
        return std::move(text_);
    }

  private:
    std::string text_;
    OutBuffer out_;
};

}  // namespace

std::string StationsJson(const std::vector<store::Station>& stations) {
    Json json;
    json.Raw("[");
    for (std::size_t i = 0; i < stations.size(); ++i) {
        const store::Station& station = stations[i];
        json.Raw(i == 0 ? "{" : ",{").Key("callsign").String(station.callsign);
        json.Raw(",").Key("frames").Value(station.frames);
        json.Raw(",").Key("first").Time(station.firstMs);
        json.Raw(",").Key("last").Time(station.lastMs);
        json.Raw(",").Key("latitude").Value(station.latitude);
        json.Raw(",").Key("longitude").Value(station.longitude).Raw("}");
    }
    return json.Raw("]\n").Text();
}

std::string ReceptionsJson(const std::vector<store::StoredReception>& receptions) {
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

std::string LatestJson(std::int64_t nowMs, std::uint64_t frameCount,
                       const std::vector<TelemetryColumn>& fields,
                       const std::vector<FieldSummary>& summaries,
                       const std::vector<store::StoredFrame>& recent) {
    Json json;
    json.Raw("{").Key("now").Value(nowMs).Raw(",").Key("frames").Value(frameCount);
    json.Raw(",").Key("fields").Raw("[");
    for (std::size_t f = 0; f < fields.size(); ++f) {
        const FieldSummary& summary = summaries[f];
        json.Raw(f == 0 ? "{" : ",{").Key("name").String(fields[f].name);
        json.Raw(",").Key("unit").String(UnitOf(*fields[f].field));
        json.Raw(",").Key("value");
        summary.latest ? json.Value(summary.latest->value) : json.Raw("null");
        json.Raw(",").Key("time");
        summary.latest ? json.Value(summary.latest->timeMs) : json.Raw("null");
        json.Raw(",").Key("min").Value(summary.min);
        json.Raw(",").Key("max").Value(summary.max).Raw("}");
    }
    json.Raw("],").Key("recent").Raw("[");
    for (std::size_t i = 0; i < recent.size(); ++i) {
        json.Raw(i == 0 ? "{" : ",{").Key("time").Value(recent[i].timeMs);
        json.Raw(",").Key("receptions").Value(recent[i].receptions);
        json.Raw(",").Key("hex").String(CellText({CellKind::Hex, 0, 0, recent[i].frame})).Raw("}");
    }
    return json.Raw("]}\n").Text();
}

}  // namespace velkor::server
