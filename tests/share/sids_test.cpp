// SPDX-License-Identifier: GPL-3.0-or-later
#include "sids.h"

#include <gtest/gtest.h>

#include "fixtures.h"
#include "satframes.h"
#include "version.h"

namespace velkor {
namespace {

using test::ByteVector;
using test::Hex;

// Pins down the exact text of a SiDS submission: the whole form made by SidsForm, then the
// timestamp and degree formats it contains. TestStation supplies the sender's data, and a test
// changes only the field it is about. The expected values are literal strings, so a change in
// field order, escaping or rounding shows up here.
Station TestStation() {
    Station station;
    station.callsign = "PA3XYZ";
    station.latitude = 45.1;
    station.longitude = 3.2;
    station.norad = 99999;
    return station;
}

TEST(SidsForm, HoldsEveryFieldInTheServersForm) {
    // The input mixes digit case and has blanks, while the form must hold plain upper-case hex.
    const ByteVector frame = Hex("01 AB C0 0f");
    EXPECT_EQ(SidsForm(TestStation(), frame, 1725408022000),
              "noradID=99999&source=PA3XYZ&timestamp=2024-09-04T00%3A00%3A22.000Z"
              "&frame=01ABC00F&locator=longLat&longitude=3.2E&latitude=45.1N&version=velkor-" +
                  std::string(kVersion));
}

TEST(SidsForm, EncodesACallsignWithItsSuffix) {
    Station station = TestStation();
    // Unescaped, the & would end the source field and start a new field x. The blank must become
    // %20, not a plus sign.
    station.callsign = "PA3XYZ/P &x=1";
    const std::string form = SidsForm(station, Hex("00"), 0);
    EXPECT_NE(form.find("&source=PA3XYZ%2FP%20%26x%3D1&"), std::string::npos) << form;
}

TEST(SidsTimestamp, MillisecondsAlwaysThreeDigits) {
    // Small values need leading zeros: 5 ms is .005 and 50 ms is .050. The last row is the final
    // millisecond that fits a four-digit year.
    const struct {
        std::int64_t millis;
        const char* text;
    } cases[] = {
        {0, "1970-01-01T00:00:00.000Z"},
        {999, "1970-01-01T00:00:00.999Z"},
        {1725408022005, "2024-09-04T00:00:22.005Z"},
        {1725408022050, "2024-09-04T00:00:22.050Z"},
        {253402300799999, "9999-12-31T23:59:59.999Z"},
    };
    for (const auto& row : cases) EXPECT_EQ(SidsTimestamp(row.millis), row.text) << row.millis;
}

TEST(SidsDegrees, HemisphereLetterAndNoSign) {
    // Degrees are rounded to six decimals, trailing zeros are dropped, and at least one decimal
    // stays, so 52 gives 52.0. The letter is chosen after rounding, or -0.0000001 would become
    // 0.0W. Both functions only format: 179.99999999 gives 180.0N even as a latitude.
    const struct {
        double degrees;
        const char* longitude;
        const char* latitude;
    } cases[] = {
        {3.2, "3.2E", "3.2N"},
        {-3.2, "3.2W", "3.2S"},
        {0, "0.0E", "0.0N"},
        {-0.0000001, "0.0E", "0.0N"},  // rounds to zero: no hemisphere of its own
        {-45.123456, "45.123456W", "45.123456S"},
        {179.99999999, "180.0E", "180.0N"},
        {52, "52.0E", "52.0N"},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(SidsLongitude(row.degrees), row.longitude) << row.degrees;
        EXPECT_EQ(SidsLatitude(row.degrees), row.latitude) << row.degrees;
    }
}

}  // namespace
}  // namespace velkor
