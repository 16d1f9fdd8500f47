// SPDX-License-Identifier: GPL-3.0-or-later
#include "reduction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace velkor {
namespace {

constexpr float kNone = NAN;

TEST(ReducedPoints, KeepsEveryPointWhenTheyFit) {
    const std::vector<double> x{0, 1, 2, 3, 4};
    const std::vector<float> y{5, kNone, 7, 8, 9};
    EXPECT_EQ(ReducedPoints(x, y, 0, 5, 1), (std::vector<std::size_t>{0, 2, 3, 4}));
    // Only the points inside the range.
    EXPECT_EQ(ReducedPoints(x, y, 1, 4, 1), (std::vector<std::size_t>{2, 3}));
    EXPECT_TRUE(ReducedPoints(x, y, 4, 4, 1).empty());
    EXPECT_TRUE(ReducedPoints(x, y, 0, 5, 0).empty());
}

TEST(ReducedPoints, EachColumnKeepsItsFirstLowestHighestAndLast) {
    // Two columns of ten points: a peak and a dip in the first, a ramp in the second.
    std::vector<double> x;
    std::vector<float> y;
    for (int i = 0; i < 20; ++i) {
        x.push_back(i);
        y.push_back(static_cast<float>(i < 10 ? 0 : i));
    }
    y[3] = 50;
    y[6] = -50;
    EXPECT_EQ(ReducedPoints(x, y, 0, 20, 2), (std::vector<std::size_t>{0, 3, 6, 9, 10, 19}));
}

TEST(ReducedPoints, EachRunBetweenGapsInAColumnKeepsItsOwnExtremes) {
    // One column of two runs of ten points, 100 apart: the second run holds
    // the lowest and the highest point of the column.
    std::vector<double> x;
    std::vector<float> y;
    for (int i = 0; i < 20; ++i) {
        x.push_back(i < 10 ? i : 100 + i);
        y.push_back(static_cast<float>(i < 10 ? 1 : 0));
    }
    y[13] = 50;
    y[16] = -50;
    // Without a gap the first run would keep its first point alone.
    EXPECT_EQ(ReducedPoints(x, y, 0, 200, 1), (std::vector<std::size_t>{0, 13, 16, 19}));
    EXPECT_EQ(ReducedPoints(x, y, 0, 200, 1, 50), (std::vector<std::size_t>{0, 9, 10, 13, 16, 19}));
    // A gap no wider than `gap` joins the runs.
    EXPECT_EQ(ReducedPoints(x, y, 0, 200, 1, 101), (std::vector<std::size_t>{0, 13, 16, 19}));
}

TEST(ReducedPoints, AMillionPointsBecomeAtMostFourPerColumn) {
    std::vector<double> x(1'000'000);
    std::vector<float> y(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        x[i] = static_cast<double>(i);
        y[i] = std::sin(static_cast<float>(i) / 1000.0f);
    }
    const auto kept = ReducedPoints(x, y, 0, 1e6, 500);
    EXPECT_LE(kept.size(), 2000u);
    EXPECT_GT(kept.size(), 1000u);
    EXPECT_TRUE(std::ranges::is_sorted(kept));
    // The extremes of the whole series are among them.
    float low = 1, high = -1;
    for (const std::size_t i : kept) low = std::min(low, y[i]), high = std::max(high, y[i]);
    EXPECT_FLOAT_EQ(low, *std::ranges::min_element(y));
    EXPECT_FLOAT_EQ(high, *std::ranges::max_element(y));
}

}  // namespace
}  // namespace velkor
