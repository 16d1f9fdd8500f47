// SPDX-License-Identifier: GPL-3.0-or-later
// A live frame as a row: the satellite's frames only, unescaped, with the
// stamp the recording writes beside them.

#include "liverow.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "rxdate.h"
#include "satframes.h"

namespace velkor::test {
namespace {

TEST(LiveRow, TakesTheSatellitesFramesUnescapedWithTheirReceptionTime) {
    Beacon escapes;
    escapes.words[0] = 0xC0DB;  // bytes the KISS framing escapes
    Beacon otherCommand;
    otherCommand.frameNumber = 7;
    const ByteVector otherStation =
        Join({Ax25Address("CQ", 0x60), Ax25Address("PA3XYZ", 0x61), Hex("03 F0 41")});
    const struct {
        const char* name;
        ByteVector data;  // unescaped; the row is given it escaped
        bool isRow;
    } cases[] = {
        {"plain beacon", BeaconBytes(Beacon{}), true},
        {"beacon with escaped bytes", BeaconBytes(escapes), true},
        {"another station", otherStation, false},
        {"too short for an address", Hex("A6 A0 A4"), false},
        {"empty", {}, false},
    };
    LiveRow row;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int64_t rxMillis = 1725451200500;
        const ByteVector escaped = KissEscape(c.data);
        ASSERT_EQ(row.Take(escaped, rxMillis), c.isRow);
        if (!c.isRow) continue;
        EXPECT_TRUE(std::ranges::equal(row.Frame(), c.data));
        EXPECT_EQ(RxTimeOf(row.Stamp()), 1725451200);
    }
}

}  // namespace
}  // namespace velkor::test
