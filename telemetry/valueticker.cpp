// SPDX-License-Identifier: GPL-3.0-or-later
#include "valueticker.h"

#include <algorithm>
#include <cmath>

namespace velkor::telemetry {

bool ValueTicker::SetLength(int pixels) {
    return std::exchange(pixels_, std::max(1, pixels)) != pixels_;
}

double ValueTicker::StepFor(double range, int pixels) {
    if (!(range > 0) || !std::isfinite(range)) return 1;
    // The smallest step that keeps the ticks far enough apart, made round upwards.
    const double least = range * kMinTickPixels / std::max(1, pixels);
    const double power = std::pow(10.0, std::floor(std::log10(least)));
    for (const double mantissa : {1.0, 2.0, 5.0}) {
        // A little slack for a `least` that is a round number already.
        if (mantissa * power >= least * (1 - 1e-9)) return mantissa * power;
    }
    return 10 * power;
}

namespace {

// Round steps go 1, 2, 5, 10, 20 ...: the one after `step`.
double NextStep(double step) {
    const double power = std::pow(10.0, std::floor(std::log10(step) + 1e-9));
    const double mantissa = step / power;
    return (mantissa < 1.5 ? 2 : mantissa < 3.5 ? 5 : 10) * power;
}

}  // namespace

std::pair<double, double> ValueTicker::WithThreeTicks(double low, double high, double pad,
                                                      int pixels) {
    const double from = low - pad, to = high + pad;
    if (!(to > from) || pixels < 2 * kMinTickPixels) return {from, to};
    double step = StepFor(to - from, pixels);
    // So that a tick on an end stays in the range.
    const auto slack = [](double s) { return s * 1e-6; };
    if (std::floor((to + slack(step)) / step) - std::ceil((from - slack(step)) / step) >= 2) {
        return {from, to};
    }
    // The smallest step whose ticks around the values, three at least, are
    // the ones the ticker makes of that range: the values stay in the middle.
    for (;; step = NextStep(step)) {
        double below = std::floor(low / step), above = std::ceil(high / step);
        if (above - below < 2) {
            // One more tick on the side where the values come nearer the end.
            if (low - below * step < above * step - high) {
                below -= 1;
            } else {
                above += 1;
            }
        }
        if (StepFor((above - below) * step, pixels) <= step) {
            return {below * step - slack(step), above * step + slack(step)};
        }
    }
}

double ValueTicker::getTickStep(const QCPRange& range) {
    return StepFor(range.size(), pixels_);
}

}  // namespace velkor::telemetry
