// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The charts of the plotted fields against time, on QCustomPlot: one chart
// per group of fields, stacked top to bottom on one time axis, each unit of a
// chart on a value axis of its own. What is drawn is reduced to the chart's
// width on every change of the time range or of the width, and broken between
// passes. The wheel zooms time, dragging pans it, a click on or near a line
// selects the row of the point nearest in time, and pointing at a line shows
// that point's time and value.

#include <qcustomplot.h>

#include <optional>
#include <vector>

#include "fieldlimits.h"
#include "plotdata.h"

namespace velkor::telemetry {

class TimeTicker;

struct PlotField {
    QString title;  // "OBC temperature (°C)"
    QString label;  // "OBC temperature"
    QString unit;   // "°C"; "" for counts
    int decimals = 0;
    const FieldSeries* series = nullptr;
    QColor color;
    Limits limits;  // drawn as bands behind a chart of this field alone
};

class PlotView : public QCustomPlot {
    Q_OBJECT

  public:
    explicit PlotView(QWidget* parent = nullptr);

    // Charts top to bottom, each of its fields (at least one chart is shown).
    // A chart of one field with limits shows its yellow and red zones as
    // bands behind the line.
    void SetCharts(std::vector<std::vector<PlotField>> charts, const QString& timeTitle);
    std::size_t ChartCount() const { return charts_.size(); }
    // Every field of every chart, in order.
    const std::vector<PlotField>& Fields() const { return fields_; }

    // Time range in seconds since 1970.
    void SetTimeRange(double x0, double x1);
    std::pair<double, double> TimeRange() const;
    // Shows everything the fields hold, and `room` times its span more after
    // it (for points still to come).
    void ResetZoom(double room = 0);
    // The fields' series have new points: drawn again in the same time range.
    void DataChanged();
    // The fields' series gained points at their end (live rows): only what
    // the pixel column of the last point drawn and those after it show is
    // reduced again, so the cost is that of the new points, not of those
    // drawn before. `follow`: the time range shows every point, widened
    // (with room for more) when new ones fall beyond it.
    void PointsAppended(bool follow);
    // Times (seconds) at which reception was broken off: no line crosses them.
    void SetBreaks(std::vector<double> times);
    // Marks the points of table row `row` (nothing: no mark).
    void ShowRow(std::optional<std::size_t> row);

    // What is drawn of a field: its lines between gaps, x in seconds.
    QList<QList<QPointF>> LinesOf(std::size_t field) const;
    // The marked point of a field, if any.
    std::optional<QPointF> MarkOf(std::size_t field) const;
    // Where point `point` of field `field` is drawn, in pixels of this widget.
    QPointF PixelOf(std::size_t field, std::size_t point) const;
    QCPAxis* TimeAxis() const;  // the lowest chart's
    // What the time axis is titled, under the charts.
    QString TimeTitle() const;
    QCPAxisRect* ChartRect(std::size_t chart) const { return charts_[chart]; }
    // What pointing at `pos` shows ("" when it is not near a line).
    QString ReadoutAt(const QPointF& pos) const;

  signals:
    // The user zoomed or panned.
    void TimeRangeChanged(double x0, double x1);
    void RowClicked(std::size_t row);

  protected:
    void updateLayout() override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

  private:
    struct Drawn {
        QCPGraph* line;
        QCPGraph* mark;  // the selected row's point
        QCPAxis* valueAxis;
        // The series' points when its lines were made, and the latest time.
        std::size_t points = 0;
        double lastX = 0;
    };
    struct Nearby {
        std::size_t field;
        std::size_t point;
    };

    QCPLegend* AddLegend(int row);
    QCPAxisRect* AddChart();
    QCPAxis* ValueAxisFor(QCPAxisRect* rect, std::map<QString, QCPAxis*>& axes,
                          const QString& unit);
    void AddLimitBands(QCPAxisRect* rect, QCPAxis* valueAxis, const Limits& limits);
    void Reduce();
    void ReduceField(std::size_t field);
    // Only the series' points from the pixel column of the last one drawn
    // on, or of the earliest merged in among those drawn.
    void ReduceNewPoints(std::size_t field);
    void NoteDrawn(std::size_t field);
    // The data of a graph for these lines: a line breaks at each gap between
    // them and at each time reception was broken off.
    QVector<QCPGraphData> GraphData(const QList<QList<QPointF>>& lines) const;
    // The times of the first and the last point of all fields.
    std::optional<std::pair<double, double>> DataSpan() const;
    // Whether the time range shows every point, the points filling most of it.
    bool ShowsAllPoints() const;
    void FitValueAxes();
    // Widens `axis`'s range in `ranges` to hold low to high.
    static void Widen(std::map<QCPAxis*, std::pair<double, double>>& ranges, QCPAxis* axis,
                      double low, double high);
    // Each axis to its range, with a little room above and below.
    static void SetValueRanges(const std::map<QCPAxis*, std::pair<double, double>>& ranges);
    void FitTickCounts();
    // Gives each value axis its chart's height; true when one changed.
    bool FitValueTicks();
    void UserMovedTime(const QCPRange& range, QCPAxis* from);
    // The field whose line passes within `tolerance` pixels of `pos`, and its
    // point nearest in time.
    std::optional<Nearby> NearbyPoint(const QPointF& pos, double tolerance) const;

    QSharedPointer<TimeTicker> ticker_;
    std::vector<PlotField> fields_;
    std::vector<Drawn> drawn_;
    std::vector<QCPAxisRect*> charts_;
    std::vector<double> breaks_;  // ascending
    QCPMarginGroup* margins_ = nullptr;
    QCPTextElement* timeTitle_ = nullptr;  // in the layout, under the charts
    bool settingTime_ = false;
    // What the lines were reduced for; stale_: for other points.
    int drawnWidth_ = -1;
    std::pair<double, double> drawnRange_;
    bool stale_ = true;
    QPoint pressedAt_;
};

}  // namespace velkor::telemetry
