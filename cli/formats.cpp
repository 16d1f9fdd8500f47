#include "formats.h"

namespace velkor {

Output MakeOutput(DumpFormat format, OutBuffer& out) {
    switch (format) {
        case DumpFormat::Csv:
            return MakeTableFormat(RowFormat::Csv, out);
        case DumpFormat::Json:
            return MakeJsonFormat(out);
        case DumpFormat::Text:
            break;
    }
    return MakeTextFormat(out);
}

}  // namespace velkor
