// SPDX-License-Identifier: GPL-3.0-or-later
#include "rxdate.h"

#include <algorithm>
#include <chrono>
#include <string_view>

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

// Digits at text[at, at + count) as a number, or -1 when one is not a digit.
int DigitsAt(std::string_view text, std::size_t at, std::size_t count) {
    int n = 0;
    for (const char c : text.substr(at, count)) {
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

std::optional<std::int64_t> TextFormMillis(std::string_view text) {
    using namespace std::chrono;
    const int fields[] = {DigitsAt(text, 0, 4),  DigitsAt(text, 5, 2),  DigitsAt(text, 8, 2),
                          DigitsAt(text, 11, 2), DigitsAt(text, 14, 2), DigitsAt(text, 17, 2)};
    if (std::ranges::any_of(fields, [](int n) { return n < 0; })) return std::nullopt;
    const year_month_day date{year(fields[0]), month(static_cast<unsigned>(fields[1])),
                              day(static_cast<unsigned>(fields[2]))};
    if (!date.ok() || fields[3] > 23 || fields[4] > 59 || fields[5] > 60) return std::nullopt;
    const std::int64_t seconds = sys_days(date).time_since_epoch().count() * std::int64_t{86400} +
                                 fields[3] * 3600 + fields[4] * 60 + fields[5];
    // Anything but a point and three digits after the seconds is no fraction.
    const int millis = text[19] == '.' ? std::max(0, DigitsAt(text, 20, 3)) : 0;
    return seconds * 1000 + millis;
}

std::optional<std::int64_t> NumericFormMillis(Bytes stampLine) {
    if (stampLine.size() != kNumericFormBytes) return std::nullopt;
    // Bytes 2 to 7, most significant first (the window reads their twelve hex
    // digits, which always fit). Bytes 0 and 1 are not part of the count.
    std::int64_t milliseconds = 0;
    for (const std::uint8_t byte : stampLine.subspan(2)) milliseconds = milliseconds * 256 + byte;
    return milliseconds;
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
    if (const auto milliseconds = NumericFormMillis(stampLine)) return *milliseconds / 1000;
    return std::nullopt;
}

std::optional<std::string> RxDateText(Bytes stampLine, const RegionalSettings& settings) {
    if (const auto seconds = RxSeconds(stampLine)) {
        return "RX date: " + DateTimeText(UnixDateTime(*seconds), settings) + " UTC";
    }
    if (const auto text = RxTextForm(stampLine)) return "RX date: " + *text;
    return std::nullopt;
}

std::optional<std::int64_t> RxMillisOf(Bytes stampLine) {
    if (const auto milliseconds = NumericFormMillis(stampLine)) return milliseconds;
    if (const auto text = RxTextForm(stampLine)) return TextFormMillis(*text);
    return std::nullopt;
}

std::optional<std::int64_t> RxTimeOf(Bytes stampLine) {
    const auto milliseconds = RxMillisOf(stampLine);
    if (!milliseconds) return std::nullopt;
    // Down to the second also before 1970, as the text form can be.
    return *milliseconds / 1000 - (*milliseconds % 1000 < 0 ? 1 : 0);
}

}  // namespace velkor
