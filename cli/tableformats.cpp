/*
 * Chooses the writer for table rows and supplies the text pieces such writers share. Cell values
 * are formatted straight into room reserved in the output buffer, which is then committed up to
 * the last character written. Strings are converted to UTF-8 first and then escaped for JSON.
 */
#include "tableformats.h"

#include <algorithm>

#include "cp1252.h"
#include "datetime.h"
#include "numtext.h"

namespace velkor {

std::unique_ptr<TableFormat> MakeTableFormat(RowFormat format, OutBuffer& out) {
    return format == RowFormat::Json ? MakeJsonRowsFormat(out) : MakeCsvFormat(out);
}

namespace {

// Bytes of hex written per reservation, so that a frame of any length fits.
constexpr std::size_t kHexChunk = 4096;
constexpr char kHexDigits[] = "0123456789ABCDEF";

// Each byte takes two characters. A frame of 5000 bytes is written as 4096 and then 904, reserving
// 8192 and 1808 characters.
void AppendHex(OutBuffer& out, Bytes bytes) {
    while (!bytes.empty()) {
        const Bytes part = bytes.first(std::min(bytes.size(), kHexChunk));
        char* at = out.Reserve(2 * part.size());
        for (const std::uint8_t byte : part) {
            *at++ = kHexDigits[byte >> 4];
            *at++ = kHexDigits[byte & 0xF];
        }
        out.Commit(at);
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
        // Nothing is written for these two kinds, so a caller has to handle Text itself.
        case CellKind::Empty:
        case CellKind::Text:
            break;
    }
}

void AppendJsonString(OutBuffer& out, std::string_view text) {
    static constexpr char kDigits[] = "0123456789abcdef";
    out.Append('"');
    for (const char c : DisplayTextToUtf8(text)) {
        // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass the test for
        // control codes below; as unsigned they are copied unchanged.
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
