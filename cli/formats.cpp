/*
 * Maps a command-line format to the object that prints it: captures in JSON or text become a
 * replay of the window, while live frames become table rows in every format.
 */
#include "formats.h"

#include "liveformats.h"

namespace velkor {

Output MakeOutput(DumpFormat format, OutBuffer& out) {
    switch (format) {
        case DumpFormat::Csv:
            return MakeTableFormat(RowFormat::Csv, out);
        case DumpFormat::Json:
            return MakeJsonFormat(out);
        // Text leaves the switch for the return below, which also takes any value outside the
        // enumeration.
        case DumpFormat::Text:
            break;
    }
    return MakeTextFormat(out);
}

std::unique_ptr<TableFormat> MakeLiveTable(DumpFormat format, OutBuffer& out, std::FILE* errors) {
    switch (format) {
        case DumpFormat::Csv:
            return MakeTableFormat(RowFormat::Csv, out);
        case DumpFormat::Json:
            return MakeTableFormat(RowFormat::Json, out);
        case DumpFormat::Text:
            break;
    }
    return MakeTextRowsFormat(out, errors, RegionalSettingsFromLocale());
}

}  // namespace velkor
