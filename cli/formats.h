#pragma once
// The outputs of velkor-dump, of two kinds, each behind its own small
// interface, one implementation per format, chosen in MakeOutput:
//  - a replay of the decoder's window: what it shows after the Open and after
//    each step of the frame selector (text, JSON of its controls);
//  - a table of frames: one row per satellite frame, the cells made by the
//    core's CellOf (CSV, JSON rows).

#include <memory>
#include <span>
#include <string_view>
#include <variant>

#include "arguments.h"
#include "outbuffer.h"
#include "replay.h"
#include "telemetry.h"

namespace velkor {

enum class DumpEvent { Open, Step };

class ReplayFormat {
  public:
    virtual ~ReplayFormat() = default;
    // After the Open and after each step, with the failure it reported.
    virtual void Shown(DumpEvent event, const TForm1& form, const Reported& error) = 0;
};

// A table written row by row as the rows become known, so that a live
// source can print each frame the moment it arrives: Begin once, Row for each
// satellite frame, End once. Nothing is kept between rows.
class TableFormat {
  public:
    virtual ~TableFormat() = default;
    virtual void Begin(std::span<const TelemetryColumn> columns) = 0;
    // `row` has a cell for each column given to Begin.
    virtual void Row(const TelemetryRow& row) = 0;
    virtual void End() {}
};

using Output = std::variant<std::unique_ptr<ReplayFormat>, std::unique_ptr<TableFormat>>;

// The one place where a format of the command line becomes an output.
Output MakeOutput(DumpFormat format, OutBuffer& out);

enum class RowFormat {
    Csv,   // a header row, then RFC 4180 rows
    Json,  // one JSON object per row: column names as keys, numbers as JSON
           // numbers, texts and times as strings, empty cells as null
};
std::unique_ptr<TableFormat> MakeTableFormat(RowFormat format, OutBuffer& out);

// Implementations (one file each).
std::unique_ptr<ReplayFormat> MakeTextFormat(OutBuffer& out);
std::unique_ptr<ReplayFormat> MakeJsonFormat(OutBuffer& out);
std::unique_ptr<TableFormat> MakeCsvFormat(OutBuffer& out);
std::unique_ptr<TableFormat> MakeJsonRowsFormat(OutBuffer& out);

// Shared by the formats: a text as the window shows it (Windows-1252, or
// UTF-8 where it is valid) as a JSON string in UTF-8.
void AppendJsonString(OutBuffer& out, std::string_view shownText);
// The characters of a Number, Time or Hex cell, unquoted; nothing for others.
void AppendCellText(OutBuffer& out, const Cell& cell);

}  // namespace velkor
