// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The summary above the table: the frames of the captures by kind, those
// heard by several captures, the span of reception times in UTC, and for
// each plotted field its latest value, minimum and maximum.

#include <QLabel>
#include <cstdint>

#include "fieldlimits.h"

namespace velkor::telemetry {

class MergePipeline;
class PlotArea;

class SummaryStrip : public QLabel {
    Q_OBJECT

  public:
    // Of the table `pipeline` shows, and the fields `plots` shows; the
    // latest values judged by `limits`.
    SummaryStrip(const MergePipeline& pipeline, const PlotArea& plots, const LimitsTable& limits);

    // Takes the rows the table gained, and the fields plotted now.
    void Update();

  private:
    QString FieldsText() const;
    // The fields whose latest value is out of its limits, the worst first.
    QString OutOfLimitsText() const;

    const MergePipeline& pipeline_;
    const PlotArea& plots_;
    const LimitsTable& limits_;
};

// A time of day in UTC as the window shows it: "2026-08-01 17:58:03".
QString UtcTimeText(std::int64_t seconds);

}  // namespace velkor::telemetry
