// SPDX-License-Identifier: GPL-3.0-or-later
// CSV for spreadsheets and plotting tools: a header row, then one row per
// satellite frame with the cells the core computes from the frame bytes.

#include "cp1252.h"
#include "tableformat.h"

namespace velkor {

namespace {

// Writes telemetry as CSV into the caller's OutBuffer, which is held by reference and must outlive
// the format. Begin copies the columns and writes the header, and Row walks that copy, so without
// Begin a row is just a newline. Text cells go through AppendCsvText, which the event table
// shares, and the other kinds through AppendCellText.
class CsvFormat : public TableFormat {
  public:
    explicit CsvFormat(OutBuffer& out) : out_(out) {}

    void Begin(std::span<const TelemetryColumn> columns) override {
        columns_.assign(columns.begin(), columns.end());
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            if (i > 0) out_.Append(',');
            out_.Append(columns_[i].name);
        }
        out_.Append('\n');
    }

    void Row(const TelemetryRow& row) override {
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            if (i > 0) out_.Append(',');
            const Cell cell = CellOf(columns_[i], row);
            if (cell.kind == CellKind::Text) {
                AppendCsvText(out_,
                              DisplayTextToUtf8({reinterpret_cast<const char*>(cell.bytes.data()),
                                                 cell.bytes.size()}));
            } else {
                // An empty cell appends nothing here, but its comma is already written, so later
                // cells stay under their own headers.
                AppendCellText(out_, cell);
            }
        }
        out_.Append('\n');
    }

  private:
    OutBuffer& out_;
    std::vector<TelemetryColumn> columns_;
};

}  // namespace

void AppendCsvText(OutBuffer& out, std::string_view text) {
    // Only a comma, a quote or a line break needs quoting. Inside the quotes each quote is
    // doubled: a"b becomes "a""b".
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        out.Append(text);
        return;
    }
    out.Append('"');
    for (const char c : text) {
        if (c == '"') out.Append('"');
        out.Append(c);
    }
    out.Append('"');
}

std::unique_ptr<TableFormat> MakeCsvFormat(OutBuffer& out) {
    return std::make_unique<CsvFormat>(out);
}

}  // namespace velkor
