// SPDX-License-Identifier: GPL-3.0-or-later
#include "numtext.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <tuple>

#include "failure.h"

namespace velkor {
namespace {

struct FixedCase {
    long double value;
    // The least length, filled with blanks on the left; a longer text is not cut, so 255 at width
    // 2 stays "255".
    int width;
    int decimals;
    const char* text;
};

// Ties are judged on the decimal value, not on the binary one: 2675 * 0.001L need not be exactly
// 2.675, yet must give 2.68. A negative value that rounds to zero keeps its sign, as -0.04 gives
// "-0.0", while negative zero itself gives "0". The long integral cases need a long double wider
// than a double: 999999999999999999 is odd and just below 2^60, too long for 53 bits.
TEST(FixedText, RoundsTheDecimalValueHalfAwayFromZero) {
    const FixedCase cases[] = {
        {23.5L, 4, 1, "23.5"},
        {-3.25L, 4, 1, "-3.3"},
        {0.5L, 2, 0, " 1"},
        {2.5L, 2, 0, " 3"},
        {-0.5L, 2, 0, "-1"},
        {0.125L, 4, 2, "0.13"},
        {9.96L, 4, 1, "10.0"},
        {-0.04L, 4, 1, "-0.0"},
        {1.0L, 6, 0, "     1"},
        {7.0L, 2, 0, " 7"},
        {255.0L, 2, 0, "255"},
        {12.345L, 2, 3, "12.345"},
        {1234.5L, 6, 0, "  1235"},
        {2675 * 0.001L, 4, 2, "2.68"},
        {0.0L, 4, 1, " 0.0"},
        {-0.0L, 1, 0, "0"},
        {0.999L, 1, 0, "1"},
        {-999.95L, 1, 1, "-1000.0"},
        {1e-20L, 1, 2, "0.00"},
        {-1e-20L, 1, 2, "-0.00"},
        {0.25L, 1, 5, "0.25000"},
        // Integral values below 10^18 keep every digit.
        {123456789012345678.0L, 1, 0, "123456789012345678"},
        {-999999999999999999.0L, 20, 0, " -999999999999999999"},
        // The first stage rounds exact ties to even: 2^-18 = 0.000003814697265625.
        {0x1p-18L, 1, 17, "0.00000381469726562"},
        {3 * 0x1p-18L, 1, 17, "0.00001144409179688"},
        // Beyond 16 the first stage keeps 18 or 19 significant digits.
        {0x1p60L, 1, 0, "1152921504606846980"},
        {0x1p63L, 1, 1, "9223372036854775810.0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FixedText(c.value, c.width, c.decimals), c.text)
            << static_cast<double>(c.value) << " " << c.width << " " << c.decimals;
    }
}

// The width applies here too, so NAN gets a blank at width 4, and -INF is kept whole at width 1.
// The decimals have no effect.
TEST(FixedText, ValuesThatAreNotNumbers) {
    EXPECT_EQ(FixedText(std::numeric_limits<long double>::quiet_NaN(), 4, 1), " NAN");
    EXPECT_EQ(FixedText(-std::numeric_limits<long double>::infinity(), 1, 1), "-INF");
}

std::string Scaled(std::int64_t raw, int decimals) {
    char text[32];
    // The extent of the string comes from what WriteScaled returns, not from a terminator. The
    // longest texts in these tests take 20 of the 32 characters.
    return std::string(text, WriteScaled(text, raw, decimals));
}

// Digits of r with the point moved k places, built with integer division.
std::string MovedPoint(long r, int k) {
    long power = 1;
    for (int i = 0; i < k; ++i) power *= 10;
    // The sign is split off because a whole part of 0 would lose it: -5 with k = 1 is written as
    // "-", 0, "." and 5.
    const long magnitude = r < 0 ? -r : r;
    char text[32];
    // Without this branch k = 0 would print a point and a zero, 7 as "7.0".
    if (k == 0) {
        std::snprintf(text, sizeof text, "%s%ld", r < 0 ? "-" : "", magnitude);
    } else {
        // The fraction is padded with zeros to k digits: 7 with k = 3 gives 0 and 007, so "0.007"
        // and not "0.7".
        std::snprintf(text, sizeof text, "%s%ld.%0*ld", r < 0 ? "-" : "", magnitude / power, k,
                      magnitude % power);
    }
    return text;
}

// The range joins the signed and the unsigned 16-bit values, 98304 for each k. FixedText gets a
// product that may be slightly off the decimal value, WriteScaled the integer itself, and both
// must match the text from MovedPoint, which uses integers only.
TEST(FixedText, EveryScaledSixteenBitValueShowsItsDigits) {
    for (int k = 0; k <= 3; ++k) {
        for (long r = -32768; r <= 65535; ++r) {
            const std::string expected = MovedPoint(r, k);
            ASSERT_EQ(FixedText(r * ScaleFactor(k), 1, k), expected) << r << " k=" << k;
            ASSERT_EQ(Scaled(r, k), expected) << r << " k=" << k;
        }
    }
}

// The smallest 64-bit value is the edge to keep in mind: its magnitude does not fit std::int64_t,
// so plain negation would overflow.
TEST(WriteScaled, MovesThePointOfAnyInteger) {
    const std::tuple<std::int64_t, int, const char*> cases[] = {
        {-5, 1, "-0.5"},
        {0, 3, "0.000"},
        {7, 3, "0.007"},
        {-1234, 3, "-1.234"},
        {std::numeric_limits<std::int64_t>::min(), 0, "-9223372036854775808"},
        {std::numeric_limits<std::int64_t>::max(), 2, "92233720368547758.07"},
    };
    for (const auto& [raw, decimals, text] : cases)
        EXPECT_EQ(Scaled(raw, decimals), text) << raw << " with " << decimals << " decimals";
}

// The comparison is exact on purpose: a factor stored as a double and widened would differ from
// 0.1L in its last bits.
TEST(ScaleFactor, IsTheExtendedConstantNearestThePowerOfTen) {
    EXPECT_EQ(ScaleFactor(0), 1.0L);
    EXPECT_EQ(ScaleFactor(1), 0.1L);
    EXPECT_EQ(ScaleFactor(2), 0.01L);
    EXPECT_EQ(ScaleFactor(3), 0.001L);
}

TEST(DecimalText, WritesEverySignedValueInFull) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0"},
        {-1, "-1"},
        {12345, "12345"},
        {std::numeric_limits<std::int32_t>::min(), "-2147483648"},
        {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
        {std::numeric_limits<std::int64_t>::max(), "9223372036854775807"},
    };
    for (const auto& [n, text] : cases) EXPECT_EQ(DecimalText(n), text) << n;
}

// Bit 31 is the sign, so $FFFFFFFF is -1. Leading zeros do not count towards the eight digits, and
// blanks before the $ are skipped.
TEST(HexValue, ReadsA32BitPattern) {
    const std::pair<const char*, std::int32_t> cases[] = {
        {"$FF", 255},
        {"$ff", 255},
        {"$fF", 255},
        {"$0000000A", 10},
        {"$FFFFFFFF", -1},
        {"$80000000", std::numeric_limits<std::int32_t>::min()},
        {"$7FFFFFFF", std::numeric_limits<std::int32_t>::max()},
        {"$000000000000FFFF", 65535},
        {"  $1a", 26},
        {"$0", 0},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(HexValue(text), value) << text;
}

// The same $FFFFFFFF that HexValue reads as -1 is 4294967295 here. The largest value is
// $7FFFFFFFFFFFFFFF; with bit 63 set the text is refused, as the failure cases below show.
TEST(HexValue64, ReadsANonNegative64BitValue) {
    const std::pair<const char*, std::int64_t> cases[] = {
        {"$FFFFFFFF", 4294967295},
        {"$FFFFFFFFFFFF", (std::int64_t{1} << 48) - 1},
        {"$7FFFFFFFFFFFFFFF", std::numeric_limits<std::int64_t>::max()},
        {"$00007fffffffffffffff", std::numeric_limits<std::int64_t>::max()},
        {" $00", 0},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(HexValue64(text), value) << text;
}

// Blanks are accepted only in front of the $, not after it or at the end. $100000000 fails because
// it needs 33 bits.
TEST(HexValue, FailuresQuoteTheWholeText) {
    const char* bad32[] = {"$", "$1G", "$100000000", "", "FF", "$ FF", "$FF ", " ", "x$1", "$-1"};
    for (const char* text : bad32) {
        try {
            HexValue(text);
            // Reached only when nothing was thrown; an exception of another type leaves the loop
            // and fails the test.
            ADD_FAILURE() << "read " << text;
        } catch (const ConvertError& e) {
            // The quoted text is the input as given, so "$FF " keeps its blank inside the quotes.
            EXPECT_EQ(e.what(), "'" + std::string(text) + "' is not a valid integer value");
        }
    }
    const char* bad64[] = {"$", "$8000000000000000", "$FFFFFFFFFFFFFFFF", "$G", "$12 "};
    for (const char* text : bad64) {
        try {
            HexValue64(text);
            ADD_FAILURE() << "read " << text;
        } catch (const ConvertError& e) {
            EXPECT_EQ(e.what(), "'" + std::string(text) + "' is not a valid integer value");
        }
    }
}

// Higher bits are dropped first, so 0x12345 gives 0x2345; then 0x8000 and above have 0x10000 taken
// off, which makes 0xFFFF -1.
TEST(Signed16, TakesTheLow16BitsAsTwosComplement) {
    const std::pair<std::int64_t, std::int32_t> cases[] = {
        {0x7FFF, 32767}, {0x8000, -32768}, {0xFFFF, -1}, {0x0001, 1}, {0x12345, 0x2345}, {-1, -1},
    };
    for (const auto& [n, value] : cases) EXPECT_EQ(Signed16(n), value) << n;
}

}  // namespace
}  // namespace velkor
