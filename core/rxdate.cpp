#include "rxdate.h"

#include "hextext.h"
#include "numtext.h"

namespace velkor {

namespace {

constexpr std::size_t kNumericFormBytes = 8;
constexpr std::size_t kTextFormChars = 27;

// More than 48 characters of FrameText (17 bytes or more) with "UTC" at bytes
// 24 to 26; a line of 17 to 26 bytes therefore never matches.
bool IsTextForm(Bytes line) {
    return line.size() >= kTextFormChars && line[24] == 'U' && line[25] == 'T' && line[26] == 'C';
}

}  // namespace

std::string FrameChars(Bytes frame, int n) {
    const Bytes chars = SubBytes(frame, 0, n < 0 ? 0 : static_cast<std::size_t>(n));
    return std::string(chars.begin(), chars.end());
}

std::optional<std::string> RxTextForm(Bytes stampLine) {
    if (!IsTextForm(stampLine)) return std::nullopt;
    return FrameChars(stampLine, kTextFormChars);
}

std::optional<std::int64_t> RxSeconds(Bytes stampLine) {
    if (stampLine.size() != kNumericFormBytes) return std::nullopt;
    // Bytes 2 to 7, most significant first (the window reads their twelve hex
    // digits, which always fit). Bytes 0 and 1 are not part of the count.
    std::int64_t milliseconds = 0;
    for (const std::uint8_t byte : stampLine.subspan(2)) milliseconds = milliseconds * 256 + byte;
    return milliseconds / 1000;
}

std::optional<std::string> RxDateText(Bytes stampLine, const RegionalSettings& settings) {
    if (const auto seconds = RxSeconds(stampLine)) {
        return "RX date: " + DateTimeText(UnixDateTime(*seconds), settings) + " UTC";
    }
    if (const auto text = RxTextForm(stampLine)) return "RX date: " + *text;
    return std::nullopt;
}

}  // namespace velkor
