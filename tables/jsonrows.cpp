// SPDX-License-Identifier: GPL-3.0-or-later
// JSON rows: one object per satellite frame, the CSV's column names as keys,
// numbers as JSON numbers, times and texts as strings, empty cells as null.

#include "tableformat.h"

namespace velkor {

namespace {

class JsonRowsFormat : public TableFormat {
  public:
    explicit JsonRowsFormat(OutBuffer& out) : out_(out) {}

    void Begin(std::span<const TelemetryColumn> columns) override {
        columns_.assign(columns.begin(), columns.end());
    }

    void Row(const TelemetryRow& row) override {
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            out_.Append(i == 0 ? "{\"" : ",\"");
            out_.Append(columns_[i].name);
            out_.Append("\":");
            AppendValue(CellOf(columns_[i], row));
        }
        out_.Append("}\n");
    }

  private:
    void AppendValue(const Cell& cell) {
        switch (cell.kind) {
            case CellKind::Empty:
                out_.Append("null");
                break;
            case CellKind::Number:
                AppendCellText(out_, cell);
                break;
            case CellKind::Text:
                AppendJsonString(
                    out_, {reinterpret_cast<const char*>(cell.bytes.data()), cell.bytes.size()});
                break;
            case CellKind::Time:
            case CellKind::Hex:
                out_.Append('"');
                AppendCellText(out_, cell);
                out_.Append('"');
                break;
        }
    }

    OutBuffer& out_;
    std::vector<TelemetryColumn> columns_;
};

}  // namespace

std::unique_ptr<TableFormat> MakeJsonRowsFormat(OutBuffer& out) {
    return std::make_unique<JsonRowsFormat>(out);
}

}  // namespace velkor
