// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Tables of frames: one row per satellite frame, the cells made by the core's
// CellOf, one implementation per format. velkor-dump prints them; the
// telemetry window exports and copies through the same code, so its CSV is
// velkor-dump's. A table goes wherever its OutBuffer goes: a file descriptor
// or a string.

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "outbuffer.h"
#include "telemetry.h"

namespace velkor {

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

enum class RowFormat {
    Csv,   // a header row, then RFC 4180 rows
    Json,  // one JSON object per row: column names as keys, numbers as JSON
           // numbers, texts and times as strings, empty cells as null
};
std::unique_ptr<TableFormat> MakeTableFormat(RowFormat format, OutBuffer& out);

// Implementations (one file each: csv.cpp, jsonrows.cpp).
std::unique_ptr<TableFormat> MakeCsvFormat(OutBuffer& out);
std::unique_ptr<TableFormat> MakeJsonRowsFormat(OutBuffer& out);

// Shared by the formats: a text as the window shows it (Windows-1252, or
// UTF-8 where it is valid) as a JSON string in UTF-8.
void AppendJsonString(OutBuffer& out, std::string_view shownText);
// A UTF-8 text as a CSV cell, quoted when it holds a separator, a quote or
// a line end.
void AppendCsvText(OutBuffer& out, std::string_view text);
// The characters of a Number, Time or Hex cell, unquoted; nothing for others.
void AppendCellText(OutBuffer& out, const Cell& cell);
// A cell as the CSV holds it before quoting, in UTF-8 (a Text cell too).
std::string CellText(const Cell& cell);

}  // namespace velkor
