// SPDX-License-Identifier: GPL-3.0-or-later
#include "reduction.h"

#include <algorithm>
#include <cmath>

namespace velkor {

// Thins the points of a chart for drawing, returning indices into `x` and `y` rather than copies.
// Two binary searches find the index range, so `x` must be ascending. A count that stops early
// then decides: a small range is returned whole except for NaN, a larger one is walked once,
// column by column. Each run ends when the column changes or a gap opens, and `flush` adds its
// points.
std::vector<std::size_t> ReducedPoints(std::span<const double> x, std::span<const float> y,
                                       double x0, double x1, std::size_t columns, double gap) {
    std::vector<std::size_t> kept;
    if (columns == 0 || !(x1 > x0)) return kept;
    const auto lo = static_cast<std::size_t>(std::ranges::lower_bound(x, x0) - x.begin());
    const auto hi = static_cast<std::size_t>(std::ranges::lower_bound(x, x1) - x.begin());
    std::size_t count = 0;
    for (std::size_t i = lo; i < hi && count <= 4 * columns; ++i) count += !std::isnan(y[i]);
    if (count <= 4 * columns) {
        for (std::size_t i = lo; i < hi; ++i) {
            if (!std::isnan(y[i])) kept.push_back(i);
        }
        return kept;
    }
    const double width = (x1 - x0) / static_cast<double>(columns);
    std::size_t column = columns;                        // none yet
    std::size_t first = 0, low = 0, high = 0, last = 0;  // of the run under way
    const auto flush = [&] {
        if (column == columns) return;
        // Sorting keeps the result ascending and puts repeats side by side: first 10, low 12, high
        // 10, last 15 gives 10, 12, 15.
        std::size_t picked[] = {first, low, high, last};
        std::ranges::sort(picked);
        for (std::size_t k = 0; k < 4; ++k) {
            if (k == 0 || picked[k] != picked[k - 1]) kept.push_back(picked[k]);
        }
    };
    for (std::size_t i = lo; i < hi; ++i) {
        if (std::isnan(y[i])) continue;
        // Rounding can put an x just below x1 at `columns`, hence the clamp.
        const auto at = std::min(columns - 1, static_cast<std::size_t>((x[i] - x0) / width));
        if (at != column || x[i] - x[last] > gap) {
            flush();
            column = at;
            first = low = high = last = i;
            continue;
        }
        if (y[i] < y[low]) low = i;
        if (y[i] > y[high]) high = i;
        last = i;
    }
    flush();
    return kept;
}

}  // namespace velkor
