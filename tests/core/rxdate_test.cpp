// SPDX-License-Identifier: GPL-3.0-or-later
#include "rxdate.h"

#include <gtest/gtest.h>

#include "fixtures.h"
#include "hextext.h"

namespace velkor {
namespace {

using test::ByteVector;
using test::Hex;

// The characters alone, without a terminating zero, so that the size of the stamp is the length of
// the text.
ByteVector Text(const std::string& text) {
    return ByteVector(text.begin(), text.end());
}

TEST(RxDateText, ReadsBothForms) {
    const std::string stamp = "2024-09-04 12:00:00.500 UTC";  // "UTC" at bytes 24 to 26
    // The size decides first: the numeric form has exactly eight bytes, the text form at least 27
    // with "UTC" in its place. BC E7 E7 F4 ends a time half a second past noon, and E5 FF one 501
    // ms earlier, hence 11:59:59 am. Midnight is shown without a time, and the largest value falls
    // in the year 10889, shown as 89.
    const std::pair<ByteVector, std::optional<std::string>> cases[] = {
        // Numeric form: milliseconds in bytes 2 to 7, the remainder dropped.
        {Hex("00 00 01 91 BC E7 E7 F4"), "RX date: 9/4/24 12:00:00 pm UTC"},
        {Hex("00 00 01 91 BC E7 E9 E7"), "RX date: 9/4/24 12:00:00 pm UTC"},
        {Hex("FF FF 01 91 BC E7 E7 F4"), "RX date: 9/4/24 12:00:00 pm UTC"},
        {Hex("00 00 01 91 BC E7 E5 FF"), "RX date: 9/4/24 11:59:59 am UTC"},
        {Hex("00 00 00 00 00 00 00 00"), "RX date: 1/1/70 UTC"},
        {Hex("00 00 FF FF FF FF FF FF"), "RX date: 8/2/89 5:31:50 am UTC"},
        // Text form: the first 27 characters, shown as written.
        {Text(stamp), "RX date: " + stamp},
        {Text(stamp + "XYZ"), "RX date: " + stamp},
        {Text("\x01\x02" + stamp.substr(2)), "RX date: \x01\x02" + stamp.substr(2)},
        // Neither form.
        {{}, std::nullopt},
        {Hex("00 00 01 91 BC E7 E7"), std::nullopt},
        {Hex("00 00 01 91 BC E7 E7 F4 C0"), std::nullopt},
        {Text(stamp.substr(0, 26)), std::nullopt},
        {Text(stamp.substr(0, 17)), std::nullopt},
        {Text("2024-09-04 12:00:00.500 utc"), std::nullopt},
        {Text("2024-09-04 12:00:00.500 UTX-----"), std::nullopt},
    };
    // The month first, the two-digit year and the twelve-hour clock in the expected texts come
    // from these default settings.
    const RegionalSettings defaults;
    for (const auto& [line, text] : cases) {
        EXPECT_EQ(RxDateText(line, defaults), text) << "stamp " << FrameText(line);
    }
}

TEST(RxSeconds, IsTheNumericFormInWholeSeconds) {
    // 1725451200999 ms: the 999 are dropped, not rounded up, and AB CD in bytes 0 and 1 does not
    // count.
    EXPECT_EQ(RxSeconds(Hex("AB CD 01 91 BC E7 E9 E7")), 1725451200);
    // All 48 bits set are 281474976710655 ms; the seconds need more than 32 bits.
    EXPECT_EQ(RxSeconds(Hex("00 00 FF FF FF FF FF FF")), 281474976710);
    // 999 ms give second 0, which is a time and differs from nullopt.
    EXPECT_EQ(RxSeconds(Hex("00 00 00 00 00 00 03 E7")), 0);
    // Only the numeric form is read here; RxTimeOf reads the text form as well.
    EXPECT_EQ(RxSeconds(Text("2024-09-04 12:00:00.500 UTC")), std::nullopt);
    EXPECT_EQ(RxSeconds(Hex("00 00 00 00 00 00 00")), std::nullopt);
}

TEST(FrameChars, GivesTheCharactersOfTheFirstBytes) {
    const ByteVector frame = Hex("56 45 4C 00 FF");
    EXPECT_EQ(FrameChars(frame, 3), "VEL");
    // The length is given because the text holds a zero, at which a plain literal would end.
    EXPECT_EQ(FrameChars(frame, 5), std::string("VEL\0\xFF", 5));
    // Asking for more than the frame has gives the whole frame.
    EXPECT_EQ(FrameChars(frame, 9), std::string("VEL\0\xFF", 5));
    EXPECT_EQ(FrameChars(frame, 0), "");
}

TEST(RxTimeOf, ReadsTheNumericAndTheTextForm) {
    // The day has to exist: 29 February is read in 2024 and refused in 2023. Hour 24 is refused
    // too, and the .999 after second 59 is dropped.
    const std::pair<ByteVector, std::optional<std::int64_t>> cases[] = {
        {Hex("00 00 01 91 BC E7 E9 E7"), 1725451200},
        {Text("2024-09-04 12:00:00.500 UTC"), 1725451200},
        {Text("1970-01-01 00:00:59.999 UTC"), 59},
        {Text("2024-02-29 23:59:59.000 UTC"), 1709251199},
        {Text("2023-02-29 12:00:00.000 UTC"), std::nullopt},  // no such day
        {Text("2024-09-04 24:00:00.000 UTC"), std::nullopt},
        {Text("2024-09-04T12:0x:00.000 UTC"), std::nullopt},
        {Text("04.09.2024 12:00:00.000 UTC"), std::nullopt},
        {Hex("00 00 01 91 BC E7 E9"), std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& [stamp, seconds] : cases) {
        EXPECT_EQ(RxTimeOf(stamp), seconds) << std::string(stamp.begin(), stamp.end());
    }
}

TEST(RxMillisOf, KeepsTheMillisecondsThatRxTimeOfDrops) {
    struct Case {
        const char* name;
        ByteVector stamp;
        std::optional<std::int64_t> millis;
    };
    // 03 E9 is 1001 ms. A quarter second after 23:59:59 on the last day of 1969 is -1000 + 250 =
    // -750. A missing or broken fraction counts as 0 and does not spoil the time, but a wrong date
    // does.
    const Case cases[] = {
        {"numeric", Hex("00 00 01 91 BC E7 E9 E7"), 1725451200999},
        {"numeric, bytes 0 and 1 ignored", Hex("12 34 00 00 00 00 03 E9"), 1001},
        {"text", Text("2024-09-04 12:00:00.500 UTC"), 1725451200500},
        {"text, last millisecond", Text("1970-01-01 00:00:59.999 UTC"), 59999},
        {"text before 1970", Text("1969-12-31 23:59:59.250 UTC"), -750},
        {"text without a fraction", Text("2024-09-04 12:00:00     UTC"), 1725451200000},
        {"text with a broken fraction", Text("2024-09-04 12:00:00.5x0 UTC"), 1725451200000},
        {"no such day", Text("2023-02-29 12:00:00.000 UTC"), std::nullopt},
        {"text of no date", Text("not a time at all, no.  UTC"), std::nullopt},
        {"seven bytes", Hex("00 00 01 91 BC E7 E9"), std::nullopt},
        {"empty", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RxMillisOf(c.stamp), c.millis);
        // The whole second before the milliseconds, also before 1970.
        const auto seconds = RxTimeOf(c.stamp);
        // Both functions must accept the same stamps; this also ensures that millis holds a value
        // where it is read below.
        ASSERT_EQ(seconds.has_value(), c.millis.has_value());
        if (seconds) {
            // Seconds are rounded down, not towards zero: -750 ms belong to second -1, since -1000
            // <= -750 < 0. Second 0 would fail here.
            EXPECT_LE(*seconds * 1000, *c.millis);
            EXPECT_GT(*seconds * 1000 + 1000, *c.millis);
        }
    }
}

}  // namespace
}  // namespace velkor
