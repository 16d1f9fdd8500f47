// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Ticks of a value axis on round numbers (1, 2 or 5 times a power of ten)
// never closer than a label needs, however short the chart: the step is the
// roundest one that keeps the ticks kMinTickPixels apart on an axis of the
// given length, so a short stacked chart gets fewer ticks, not crowded ones.

#include <qcustomplot.h>

#include <utility>

namespace velkor::telemetry {

class ValueTicker : public QCPAxisTicker {
  public:
    // Pixels between two ticks at least: a label's height and a gap.
    static constexpr int kMinTickPixels = 28;

    // The axis is `pixels` long (its axis rect's height). True when that
    // changed, so that the ticks are to be made again.
    bool SetLength(int pixels);

    // The step of ticks over `range` on an axis `pixels` long.
    static double StepFor(double range, int pixels);
    // The range of values from `low` to `high` with `pad` either side; where
    // that holds fewer than three ticks (on an axis long enough for three),
    // from the round tick below the values to the one above, three at least.
    static std::pair<double, double> WithThreeTicks(double low, double high, double pad,
                                                    int pixels);

  protected:
    double getTickStep(const QCPRange& range) override;

  private:
    int pixels_ = 100;
};

}  // namespace velkor::telemetry
