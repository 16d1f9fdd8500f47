// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A series of points reduced to what a chart of a given width can show: more
// points than columns become the first, the lowest, the highest and the last
// point of each column, so that a year of frames draws as fast as a pass and
// still shows every peak.

#include <cstddef>
#include <limits>
#include <span>
#include <vector>

namespace velkor {

// The indices of the points kept of those with x0 <= x < x1, in order: all of
// them when there are at most four per column, else at most four per column.
// `x` is ascending; points whose `y` is NaN hold no value and are passed over.
// Two points further apart than `gap` are never reduced together: each run
// of points a column holds between gaps keeps its own first, lowest, highest
// and last point, so a chart that breaks its line at the gaps still draws
// every run (at most four per column and four per gap are kept).
std::vector<std::size_t> ReducedPoints(std::span<const double> x, std::span<const float> y,
                                       double x0, double x1, std::size_t columns,
                                       double gap = std::numeric_limits<double>::infinity());

}  // namespace velkor
