#include "formats.h"

namespace velkor {

std::unique_ptr<Format> MakeFormat(DumpFormat format, OutBuffer& out) {
    switch (format) {
        case DumpFormat::Csv:
            return MakeCsvFormat(out);
        case DumpFormat::Json:
            return MakeJsonFormat(out);
        case DumpFormat::Text:
            break;
    }
    return MakeTextFormat(out);
}

}  // namespace velkor
