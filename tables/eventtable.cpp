// SPDX-License-Identifier: GPL-3.0-or-later
#include "eventtable.h"

#include <array>
#include <optional>
#include <string>

#include "datetime.h"
#include "tableformat.h"

namespace velkor {

namespace {

// The cells of one event, in the order of kEventColumns; none for an empty one.
using EventCells = std::array<std::optional<std::string>, std::size(kEventColumns)>;

// Whether a cell is a JSON number rather than a string.
constexpr std::array<bool, std::size(kEventColumns)> kNumeric = {false, true,  false, false, true,
                                                                 true,  false, false, false};

// The string is built from the buffer and the writer's result, so it needs no terminating zero.
// Callers test for kNoTime first.
std::string TimeText(std::int64_t time) {
    char text[kIsoDateTimeMaxLength];
    return {text, WriteIsoDateTime(text, time)};
}

// Decides whether cells 6 and 7 are filled; for other kinds both states stay empty, whatever the
// event holds.
bool HasState(const HealthEvent& event) {
    return event.kind == EventKind::Limit || event.kind == EventKind::ClockDrift;
}

// Fills the cells by position for both CSV and JSON. The indexes must match kEventColumns and
// kNumeric, so moving a column means changing all three. A cell not assigned here stays nullopt,
// which the writers tell apart from an empty string.
EventCells CellsOf(const HealthEvent& event) {
    EventCells cells;
    if (event.time != kNoTime) cells[0] = TimeText(event.time);
    cells[1] = std::to_string(event.frame);
    cells[2] = EventKindName(event.kind);
    if (event.field != nullptr) cells[3] = event.field->column;
    // Cells 1, 4 and 5 go into JSON without quotes, so their text has to read as a JSON number.
    cells[4] = ValueText(event.value, event.decimals);
    if (event.previous) cells[5] = ValueText(*event.previous, event.decimals);
    if (HasState(event)) {
        cells[6] = LimitStateName(event.state);
        cells[7] = LimitStateName(event.previousState);
    }
    cells[8] = DescribeEvent(event);
    return cells;
}

void WriteText(const HealthEvent& event, OutBuffer& out) {
    out.Append(event.time != kNoTime ? TimeText(event.time) : "-");
    out.Append(" frame ");
    out.Append(std::to_string(event.frame));
    out.Append(": ");
    out.Append(DescribeEvent(event));
    out.Append('\n');
}

void WriteCsv(const EventCells& cells, OutBuffer& out) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0) out.Append(',');
        // A missing cell leaves nothing between its commas, which keeps the row as wide as the
        // header.
        if (cells[i]) AppendCsvText(out, *cells[i]);
    }
    out.Append('\n');
}

void WriteJson(const EventCells& cells, OutBuffer& out) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
        // The first key also opens the object, so a row starts {"rx_time_utc": and goes on with
        // ,"frame": and the rest. Keys are not escaped, so column names must stay free of quotes
        // and backslashes.
        out.Append(i == 0 ? "{\"" : ",\"");
        out.Append(kEventColumns[i]);
        out.Append("\":");
        // Tested before the cell is dereferenced, and for numeric columns too: an event without a
        // previous value gives null there.
        if (!cells[i]) {
            out.Append("null");
        } else if (kNumeric[i]) {
            out.Append(*cells[i]);
        } else {
            AppendJsonString(out, *cells[i]);
        }
    }
    out.Append("}\n");
}

}  // namespace

void WriteEvents(std::span<const HealthEvent> events, EventLayout layout, OutBuffer& out) {
    // The header is written even when there are no events, and once per call, so a list split over
    // several calls would repeat it.
    if (layout == EventLayout::Csv) {
        for (std::size_t i = 0; i < std::size(kEventColumns); ++i) {
            if (i > 0) out.Append(',');
            out.Append(kEventColumns[i]);
        }
        out.Append('\n');
    }
    for (const HealthEvent& event : events) {
        switch (layout) {
            case EventLayout::Text:
                WriteText(event, out);
                break;
            case EventLayout::Csv:
                WriteCsv(CellsOf(event), out);
                break;
            case EventLayout::Json:
                WriteJson(CellsOf(event), out);
                break;
        }
    }
}

}  // namespace velkor
