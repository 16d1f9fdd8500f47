// SPDX-License-Identifier: GPL-3.0-or-later
#include "hextext.h"

namespace velkor {

namespace {
// Turns bytes into upper-case hex text through one digit table; the pointer writers fill room the
// caller provides, and the string forms for byte runs size a string first, then have a writer fill
// it.
constexpr char kDigits[] = "0123456789ABCDEF";
}

std::string HexByteText(std::uint8_t byte) {
    // The high four bits pick the first digit: 0x3F takes entries 3 and 15, giving "3F".
    return {kDigits[byte >> 4], kDigits[byte & 0x0F]};
}

char* WriteFrameText(char* out, Bytes bytes) {
    for (std::uint8_t b : bytes) {
        *out++ = kDigits[b >> 4];
        *out++ = kDigits[b & 0x0F];
        *out++ = ' ';
    }
    return out;
}

void AppendFrameText(std::string& out, Bytes bytes) {
    const std::size_t start = out.size();
    // The writer checks no bounds, so the room must exist first: 2 bytes add 6 characters, the
    // last a blank.
    out.resize(start + 3 * bytes.size());
    WriteFrameText(out.data() + start, bytes);
}

std::string FrameText(Bytes bytes) {
    std::string text;
    AppendFrameText(text, bytes);
    return text;
}

char* WriteHexDigits(char* out, Bytes bytes) {
    for (std::uint8_t b : bytes) {
        *out++ = kDigits[b >> 4];
        *out++ = kDigits[b & 0x0F];
    }
    return out;
}

std::string HexDigitsText(Bytes bytes) {
    // Each placeholder is overwritten, as the writer puts out exactly two characters a byte.
    std::string text(2 * bytes.size(), '\0');
    WriteHexDigits(text.data(), bytes);
    return text;
}

}  // namespace velkor
