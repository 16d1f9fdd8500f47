// SPDX-License-Identifier: GPL-3.0-or-later
#include "output.h"

#include "textrows.h"

namespace velkor {

// The alternative returned also steers RunDump: a table merges all captures, while a replay steps
// through the first one only.
Output MakeOutput(DumpFormat format, OutBuffer& out) {
    switch (format) {
        case DumpFormat::Csv:
            return MakeTableFormat(RowFormat::Csv, out);
        case DumpFormat::Json:
            return MakeReplayJson(out);
        case DumpFormat::Text:
            break;
    }
    return MakeReplayText(out);
}

// Only the text rows use `errors` and the regional settings. JSON gives rows here, where
// MakeOutput gives a replay.
std::unique_ptr<TableFormat> MakeLiveTable(DumpFormat format, OutBuffer& out, std::FILE* errors) {
    switch (format) {
        case DumpFormat::Csv:
            return MakeTableFormat(RowFormat::Csv, out);
        case DumpFormat::Json:
            return MakeTableFormat(RowFormat::Json, out);
        case DumpFormat::Text:
            break;
    }
    return MakeTextRowsTable(out, errors, RegionalSettingsFromLocale());
}

}  // namespace velkor
