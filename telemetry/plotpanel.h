#pragma once
// One chart of fields against time (Qt Charts): an axis per unit, lines
// reduced to the chart's width on every change of the time range, no line
// across a gap between passes. Wheel zooms time, the left button draws a
// rubber band to zoom into, the right (or middle) button pans.

#include <QChartView>
#include <QDateTimeAxis>
#include <QLineSeries>
#include <QScatterSeries>
#include <QValueAxis>
#include <map>
#include <optional>
#include <vector>

#include "plotdata.h"

namespace velkor::telemetry {

struct PlotField {
    QString name;  // the column name
    QString unit;  // "" for counts
    const FieldSeries* series = nullptr;
    QColor color;
};

class PlotPanel : public QChartView {
    Q_OBJECT

  public:
    explicit PlotPanel(QWidget* parent = nullptr);

    void SetFields(std::vector<PlotField> fields, const QString& timeTitle);
    // One of stacked charts: no legend (its axis names the field) and, but
    // for the lowest chart, no title under the time axis.
    void MakeCompact(bool timeTitle);
    // Time range in seconds since 1970.
    void SetTimeRange(double x0, double x1);
    std::pair<double, double> TimeRange() const;
    // Shows everything the fields hold.
    void ResetZoom();
    // The fields' series have new points: drawn again in the same time range.
    void DataChanged();
    // Marks the points of table row `row` (nothing: no mark).
    void ShowRow(std::optional<std::size_t> row);

    // What is drawn, for tests: the lines of field `field` that hold points.
    QList<QLineSeries*> LinesOf(std::size_t field) const;
    const std::vector<PlotField>& Fields() const { return fields_; }

  signals:
    void TimeRangeChanged(double x0, double x1);
    void RowClicked(std::size_t row);

  protected:
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    struct Drawn {
        std::vector<QLineSeries*> lines;  // one per run of points between gaps
        QScatterSeries* mark = nullptr;   // the selected row's point
        QValueAxis* axis = nullptr;
    };

    void Redraw();
    QLineSeries* LineFor(std::size_t field, std::size_t index);
    QScatterSeries* AddDots(std::size_t field, qreal size, const QColor& border);
    QValueAxis* AxisFor(const QString& unit);
    void ClickedAt(std::size_t field, const QPointF& point);

    QChart* chart_;
    QDateTimeAxis* timeAxis_;
    std::vector<PlotField> fields_;
    std::vector<Drawn> drawn_;
    std::map<QString, QValueAxis*> axes_;
    bool redrawing_ = false;
    // What the lines were made for; stale_: made for other fields.
    int drawnWidth_ = -1;
    std::pair<double, double> drawnRange_;
    bool stale_ = true;
    std::optional<QPoint> panFrom_;
};

}  // namespace velkor::telemetry
