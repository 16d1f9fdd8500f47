#include "hextext.h"

namespace velkor {

namespace {
constexpr char kDigits[] = "0123456789ABCDEF";
}

std::string HexByteText(std::uint8_t byte) { return {kDigits[byte >> 4], kDigits[byte & 0x0F]}; }

void AppendFrameText(std::string& out, Bytes bytes) {
    const std::size_t start = out.size();
    out.resize(start + 3 * bytes.size());
    char* p = out.data() + start;
    for (std::uint8_t b : bytes) {
        *p++ = kDigits[b >> 4];
        *p++ = kDigits[b & 0x0F];
        *p++ = ' ';
    }
}

std::string FrameText(Bytes bytes) {
    std::string text;
    AppendFrameText(text, bytes);
    return text;
}

}  // namespace velkor
