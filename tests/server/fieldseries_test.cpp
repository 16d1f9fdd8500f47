// SPDX-License-Identifier: GPL-3.0-or-later
#include "fieldseries.h"

#include <gtest/gtest.h>

#include <thread>

#include "server_fixture.h"

namespace velkor::server {
namespace {

using test::HeardFrame;

class FieldSeriesTest : public ::testing::Test {
  protected:
    void Add(const HeardFrame& heard) {
        store_.Add({test::kNorad, heard.frame, {"OK1A", heard.timeMs, 50, 14, {}, {}, ""}});
    }
    std::vector<std::int64_t> Times(std::size_t points = 10'000) {
        std::vector<std::int64_t> times;
        for (const SeriesPoint& point : series_.Series(field_, INT64_MIN, INT64_MAX, points)) {
            times.push_back(point.timeMs);
        }
        return times;
    }

    test::TempDir dir_;
    store::SqliteStore store_{dir_.File("frames.db")};
    FieldSeries series_{store_};
    std::size_t field_ = *series_.FieldNamed("obc_temp_c");
    HeardFrame model_ = test::SamplePass().front();
};

// A late upload of an older pass lands in time order among the frames held.
TEST_F(FieldSeriesTest, FramesSentLateTakeTheirPlaceInTime) {
    for (std::uint16_t n = 0; n < 10; ++n) Add(test::Numbered(model_, n, 100'000 + n * 1000));
    EXPECT_EQ(Times().size(), 10u);
    for (std::uint16_t n = 10; n < 15; ++n) Add(test::Numbered(model_, n, 200'000 + n * 1000));
    for (std::uint16_t n = 20; n < 25; ++n) Add(test::Numbered(model_, n, 50'000 + n * 1000));
    Add(test::Numbered(model_, 30, 104'500));
    const auto times = Times();
    EXPECT_EQ(times.size(), 21u);
    EXPECT_TRUE(std::ranges::is_sorted(times));
    EXPECT_EQ(times.front(), 70'000);
    EXPECT_EQ(times.back(), 214'000);
    // Each value stays with its own time: frame 30's temperature at 104.5 s.
    const auto series = series_.Series(field_, 104'500, 104'501, 100);
    ASSERT_EQ(series.size(), 1u);
    const auto expected =
        CellOf(series_.Fields()[field_], {0, test::Numbered(model_, 30, 0).frame, {}, 1});
    EXPECT_FLOAT_EQ(series[0].value, static_cast<float>(expected.Value()));
}

TEST_F(FieldSeriesTest, TheLatestValueAndTheExtremesSinceATime) {
    for (std::uint16_t n = 0; n < 5; ++n) Add(test::Numbered(model_, 100 * n, 1000 * n));
    const auto summaries = series_.Summaries(2500, INT64_MAX);
    const FieldSummary& obc = summaries[field_];
    ASSERT_TRUE(obc.latest);
    EXPECT_EQ(obc.latest->timeMs, 4000);
    const auto value = [&](std::uint16_t n) {
        return static_cast<float>(
            CellOf(series_.Fields()[field_], {0, test::Numbered(model_, n, 0).frame, {}, 1})
                .Value());
    };
    EXPECT_FLOAT_EQ(obc.latest->value, value(400));
    EXPECT_FLOAT_EQ(*obc.min, std::min(value(300), value(400)));
    EXPECT_FLOAT_EQ(*obc.max, std::max(value(300), value(400)));
}

// Two days of a frame a minute, with one peak and one dip: over everything
// (hours a column), over a day in finer columns (minutes) and over half an
// hour (the frames themselves) the peak and the dip are drawn at their
// times, and no more points than asked for.
TEST_F(FieldSeriesTest, EveryPeakStaysVisibleAtEveryScale) {
    constexpr std::int64_t kStart = 1'725'000'000'000;  // 2024-08-30T06:40Z
    constexpr int kFrames = 2 * 24 * 60;
    constexpr int kPeak = 1234, kDip = 2345;
    const auto tenths = [](int i) {
        return i == kPeak ? 900 : i == kDip ? -300 : 200 + (i * 37) % 50;
    };
    std::vector<std::thread> writers;
    for (int w = 0; w < 8; ++w) {
        writers.emplace_back([&, w] {
            for (int i = w; i < kFrames; i += 8) {
                Add(test::Numbered(model_, static_cast<std::uint16_t>(tenths(i)),
                                   kStart + std::int64_t{i} * 60'000 + 7));
            }
        });
    }
    for (auto& writer : writers) writer.join();
    const SeriesPoint peak{kStart + kPeak * 60'000 + 7, 90.0f};
    const SeriesPoint dip{kStart + kDip * 60'000 + 7, -30.0f};
    const struct {
        const char* name;
        std::int64_t from, to;
        std::size_t points;
        std::size_t atLeast;  // points drawn
    } kCases[] = {
        {"everything, hours a column", INT64_MIN, INT64_MAX, 40, 20},
        {"everything, minutes a column", INT64_MIN, INT64_MAX, 4000, 1000},
        {"around the peak, the frames", peak.timeMs - 900'000, peak.timeMs + 900'000, 1000, 30},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto series = series_.Series(field_, c.from, c.to, c.points);
        EXPECT_LE(series.size(), c.points);
        EXPECT_GE(series.size(), c.atLeast);
        EXPECT_TRUE(std::ranges::is_sorted(series, {}, &SeriesPoint::timeMs));
        for (const SeriesPoint& wanted : {peak, dip}) {
            if (wanted.timeMs < c.from || wanted.timeMs >= c.to) continue;
            EXPECT_TRUE(std::ranges::any_of(series,
                                            [&](const SeriesPoint& point) {
                                                return point.timeMs == wanted.timeMs &&
                                                       point.value == wanted.value;
                                            }))
                << "missing " << wanted.value << " at " << wanted.timeMs;
        }
    }
    // Up to a time: the frames of the hours after it are not among the extremes.
    const FieldSummary before = series_.Summaries(kStart, peak.timeMs - 2 * 3'600'000)[field_];
    EXPECT_LT(*before.max, peak.value);
    EXPECT_GT(*before.min, dip.value);
    // The day's extremes from the middle of a minute: the frames since then.
    for (const std::int64_t since : {peak.timeMs - 30'000, peak.timeMs + 1, dip.timeMs}) {
        SCOPED_TRACE(since);
        float low = 1e9f, high = -1e9f;
        for (int i = 0; i < kFrames; ++i) {
            if (kStart + std::int64_t{i} * 60'000 + 7 < since) continue;
            low = std::min(low, static_cast<float>(tenths(i)) / 10);
            high = std::max(high, static_cast<float>(tenths(i)) / 10);
        }
        const FieldSummary summary = series_.Summaries(since, INT64_MAX)[field_];
        EXPECT_FLOAT_EQ(*summary.min, low);
        EXPECT_FLOAT_EQ(*summary.max, high);
        ASSERT_TRUE(summary.latest);
        EXPECT_EQ(summary.latest->timeMs, kStart + std::int64_t{kFrames - 1} * 60'000 + 7);
    }
}

}  // namespace
}  // namespace velkor::server
