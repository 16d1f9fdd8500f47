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

double ValueTicker::getTickStep(const QCPRange& range) {
    return StepFor(range.size(), pixels_);
}

}  // namespace velkor::telemetry
