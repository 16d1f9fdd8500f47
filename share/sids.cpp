// SPDX-License-Identifier: GPL-3.0-or-later
#include "sids.h"

#include <curl/curl.h>

#include <charconv>
#include <cmath>
#include <memory>

#include "datetime.h"
#include "hextext.h"
#include "telemetry.h"
#include "version.h"

namespace velkor {

namespace {

// Form encoding by libcurl (letters, digits and "-._~" stay, the rest %XX).
std::string FormValue(const std::string& text) {
    // libcurl allocates the result, so curl_free must release it. An empty text passes length 0,
    // at which libcurl measures the string itself and again finds nothing.
    const std::unique_ptr<char, decltype(&curl_free)> escaped(
        curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size())), &curl_free);
    if (!escaped) throw std::bad_alloc();
    return escaped.get();
}

// Degrees to the sixth decimal (a tenth of a metre), trailing zeros dropped
// but one decimal kept, then the hemisphere's letter.
std::string Degrees(double degrees, char positive, char negative) {
    // 3.2 becomes "3.200000", loses its zeros down to "3.2" and gains its letter; 45 stops at
    // "45.0". A value that rounds to zero, such as -0.0000001, takes the positive letter.
    char text[40];
    char* end =
        std::to_chars(text, text + sizeof text - 1, std::fabs(degrees), std::chars_format::fixed, 6)
            .ptr;
    while (end[-1] == '0' && end[-2] != '.') --end;
    *end++ = degrees < 0 && std::fabs(degrees) >= 5e-7 ? negative : positive;
    return {text, end};
}

}  // namespace

std::string SidsTimestamp(std::int64_t rxMillis) {
    // The second remainder keeps this in 0 to 999 before 1970 too: -1 gives 999, and the division
    // below is then exact, at second -1.
    const std::int64_t millis = ((rxMillis % 1000) + 1000) % 1000;
    char text[kIsoDateTimeMaxLength + 8];
    char* end = WriteIsoDateTime(text, (rxMillis - millis) / 1000) - 1;  // before its 'Z'
    *end++ = '.';
    // Three digits with leading zeros: 22 gives 0, 2, 2.
    for (const std::int64_t unit : {100, 10, 1})
        *end++ = static_cast<char>('0' + millis / unit % 10);
    *end++ = 'Z';
    return {text, end};
}

std::string SidsLongitude(double degrees) {
    return Degrees(degrees, 'E', 'W');
}

std::string SidsLatitude(double degrees) {
    return Degrees(degrees, 'N', 'S');
}

std::string SidsForm(const Station& station, Bytes frame, std::int64_t rxMillis) {
    std::string form;
    form.reserve(200 + 2 * frame.size());
    // The zero defaults here and below are never meant to be sent: the caller checks
    // MissingForSubmission first.
    form += "noradID=" + std::to_string(station.norad.value_or(0));
    form += "&source=" + FormValue(station.callsign);
    // Encoded for its colons; hex digits and coordinates need no encoding.
    form += "&timestamp=" + FormValue(SidsTimestamp(rxMillis));
    form += "&frame=" + HexDigitsText(frame);
    form += "&locator=longLat";
    form += "&longitude=" + SidsLongitude(station.longitude.value_or(0));
    form += "&latitude=" + SidsLatitude(station.latitude.value_or(0));
    form += "&version=" + FormValue(std::string("velkor-") + kVersion);
    return form;
}

}  // namespace velkor
