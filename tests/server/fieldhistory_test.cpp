// SPDX-License-Identifier: GPL-3.0-or-later
#include "fieldhistory.h"

#include <gtest/gtest.h>

#include "server_fixture.h"

namespace velkor::server {
namespace {

using test::HeardFrame;

// Puts frames into a SQLite store and asks a FieldHistory on that store for the series and
// summaries of one temperature field. The tests do not tell the history of new frames themselves,
// so each query has to show what Add has stored by then. The order of the members matters: the
// history is built on the store, and the field's index is looked up in the history.
class FieldHistoryTest : public ::testing::Test {
  protected:
    void Add(const HeardFrame& heard) {
        store_.Add({test::kNorad, heard.frame, {"OK1A", heard.timeMs, 50, 14, {}, {}, ""}});
    }
    std::vector<std::int64_t> Times(std::size_t points = 10'000) {
        std::vector<std::int64_t> times;
        for (const SeriesPoint& point : history_.Series(field_, INT64_MIN, INT64_MAX, points)) {
            times.push_back(point.timeMs);
        }
        return times;
    }

    test::TempDir dir_;
    store::SqliteStore store_{dir_.File("frames.db")};
    FieldHistory history_{store_};
    std::size_t field_ = *history_.FieldNamed("obc_temp_c");
    HeardFrame model_ = test::SamplePass().front();
};

// A late upload of an older pass lands in time order among the frames held.
TEST_F(FieldHistoryTest, FramesSentLateTakeTheirPlaceInTime) {
    for (std::uint16_t n = 0; n < 10; ++n) Add(test::Numbered(model_, n, 100'000 + n * 1000));
    // Read once before the other frames are added, so that those have to join a series already
    // asked for.
    EXPECT_EQ(Times().size(), 10u);
    for (std::uint16_t n = 10; n < 15; ++n) Add(test::Numbered(model_, n, 200'000 + n * 1000));
    // Numbers 20 to 24 give 70 to 74 s, before the first ten frames at 100 to 109 s; frame 30
    // falls between 104 and 105 s. That makes 10 + 5 + 5 + 1 = 21 frames.
    for (std::uint16_t n = 20; n < 25; ++n) Add(test::Numbered(model_, n, 50'000 + n * 1000));
    Add(test::Numbered(model_, 30, 104'500));
    const auto times = Times();
    EXPECT_EQ(times.size(), 21u);
    EXPECT_TRUE(std::ranges::is_sorted(times));
    EXPECT_EQ(times.front(), 70'000);
    EXPECT_EQ(times.back(), 214'000);
    // Each value stays with its own time: frame 30's temperature at 104.5 s.
    const auto series = history_.Series(field_, 104'500, 104'501, 100);
    ASSERT_EQ(series.size(), 1u);
    const auto expected =
        CellOf(history_.Fields()[field_], {0, test::Numbered(model_, 30, 0).frame, {}, 1});
    EXPECT_FLOAT_EQ(series[0].value, static_cast<float>(expected.Value()));
}

TEST_F(FieldHistoryTest, TheLatestValueAndTheExtremesSinceATime) {
    for (std::uint16_t n = 0; n < 5; ++n) Add(test::Numbered(model_, 100 * n, 1000 * n));
    // The frame at 4 s is ahead of the clock at 3.5 s: not yet the latest.
    const FieldSummary early = history_.Summaries(1500, 3500)[field_];
    ASSERT_TRUE(early.latest);
    EXPECT_EQ(early.latest->timeMs, 3000);
    // Since 2.5 s only the frames at 3 and 4 s count, numbers 300 and 400; the one at exactly 4 s
    // is still included.
    const auto summaries = history_.Summaries(2500, 4000);
    const FieldSummary& obc = summaries[field_];
    ASSERT_TRUE(obc.latest);
    EXPECT_EQ(obc.latest->timeMs, 4000);
    const auto value = [&](std::uint16_t n) {
        return static_cast<float>(
            CellOf(history_.Fields()[field_], {0, test::Numbered(model_, n, 0).frame, {}, 1})
                .Value());
    };
    EXPECT_FLOAT_EQ(obc.latest->value, value(400));
    EXPECT_FLOAT_EQ(*obc.min, std::min(value(300), value(400)));
    EXPECT_FLOAT_EQ(*obc.max, std::max(value(300), value(400)));
}

}  // namespace
}  // namespace velkor::server
