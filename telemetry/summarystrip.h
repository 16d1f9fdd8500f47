// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The summary above the table: the frames of the captures by kind, those
// heard by several captures, a server's receptions and stations, the span of
// reception times in UTC, and for each plotted field its latest value,
// minimum and maximum.

#include <QLabel>
#include <cstdint>

#include "fieldlimits.h"
#include "telemetrytable.h"

namespace velkor::telemetry {

class MergePipeline;
class PlotArea;

class SummaryStrip : public QLabel {
    Q_OBJECT

  public:
    // Of the table `pipeline` shows, and the fields `plots` shows; the
    // latest values judged by `limits`.
    SummaryStrip(const MergePipeline& pipeline, const PlotArea& plots, const LimitsTable& limits);

    // Shows the table as its statistics count it now (the rows it gains are
    // counted where they join it), and the fields plotted now.
    void Update();

  private:
    // The frames of the captures and the server's: a frame the server's
    // stations heard counts once, however many heard it.
    std::uint64_t FrameCount(const TelemetryTable& table, const TableSummary& summary);
    QString ServerText(const TelemetryTable& table) const;
    QString FieldsText() const;
    // The fields whose latest value is out of its limits, the worst first.
    QString OutOfLimitsText() const;

    const MergePipeline& pipeline_;
    const PlotArea& plots_;
    const LimitsTable& limits_;
    // The rows of the table counted so far whose frame came from a station.
    const TelemetryTable* counted_ = nullptr;
    std::size_t rowsCounted_ = 0;
    std::uint64_t stationRows_ = 0;
};

}  // namespace velkor::telemetry
