// SPDX-License-Identifier: GPL-3.0-or-later
#include "tableformat.h"

#include <algorithm>

#include "cp1252.h"
#include "datetime.h"
#include "hextext.h"
#include "numtext.h"

namespace velkor {

// Chooses the row format, CSV for anything but Json, and holds the cell rendering that the formats
// share. AppendCellText writes a cell straight into the OutBuffer by reserving room, writing in
// place and committing what was written, while CellText returns the same number, time or hex as a
// string. They differ on text cells, which only CellText renders.
std::unique_ptr<TableFormat> MakeTableFormat(RowFormat format, OutBuffer& out) {
    return format == RowFormat::Json ? MakeJsonRowsFormat(out) : MakeCsvFormat(out);
}

namespace {

// Bytes of hex written per reservation, so that a frame of any length fits.
constexpr std::size_t kHexChunk = 4096;

// Each byte takes two digits, hence the doubled reservation. A frame of 5000 bytes goes out as
// 4096 bytes (8192 digits), then 904 (1808 digits); an empty one writes nothing.
void AppendHex(OutBuffer& out, Bytes bytes) {
    while (!bytes.empty()) {
        const Bytes part = bytes.first(std::min(bytes.size(), kHexChunk));
        out.Commit(WriteHexDigits(out.Reserve(2 * part.size()), part));
        bytes = bytes.subspan(part.size());
    }
}

}  // namespace

void AppendCellText(OutBuffer& out, const Cell& cell) {
    constexpr std::size_t kRoom = 64;  // the longest number or date-time text
    switch (cell.kind) {
        case CellKind::Number:
            out.Commit(WriteScaled(out.Reserve(kRoom), cell.raw, cell.decimals));
            break;
        case CellKind::Time:
            out.Commit(WriteIsoDateTime(out.Reserve(kRoom), cell.raw));
            break;
        case CellKind::Hex:
            AppendHex(out, cell.bytes);
            break;
        case CellKind::Empty:
        // Text is left to the caller, because CSV and JSON quote it differently; both handle it
        // before calling here.
        case CellKind::Text:
            break;
    }
}

std::string CellText(const Cell& cell) {
    char buffer[64];
    switch (cell.kind) {
        case CellKind::Number:
            return {buffer, WriteScaled(buffer, cell.raw, cell.decimals)};
        case CellKind::Time:
            return {buffer, WriteIsoDateTime(buffer, cell.raw)};
        case CellKind::Text:
            return DisplayTextToUtf8(
                {reinterpret_cast<const char*>(cell.bytes.data()), cell.bytes.size()});
        case CellKind::Hex:
            return HexDigitsText(cell.bytes);
        case CellKind::Empty:
            break;
    }
    return {};
}

void AppendJsonString(OutBuffer& out, std::string_view text) {
    static constexpr char kDigits[] = "0123456789abcdef";
    out.Append('"');
    for (const char c : DisplayTextToUtf8(text)) {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative and pass the test for
        // control characters below; unsigned, they are copied unchanged.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.Append('\\');
            out.Append(c);
        } else if (byte < 0x20) {
            out.Append("\\u00");
            out.Append(kDigits[byte >> 4]);
            out.Append(kDigits[byte & 0xF]);
        } else {
            out.Append(c);
        }
    }
    out.Append('"');
}

}  // namespace velkor
