#pragma once
// The plots beside the table: the list of fields to plot, the time they are
// plotted against (reception or satellite time, UTC), one chart with an axis
// per unit or one chart per field stacked, reset of the zoom, and export of
// what is shown as PNG or SVG.

#include <QWidget>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "plotdata.h"
#include "plotpanel.h"

class QCheckBox;
class QComboBox;
class QListWidget;
class QVBoxLayout;

namespace velkor::telemetry {

class PlotArea : public QWidget {
    Q_OBJECT

  public:
    explicit PlotArea(QWidget* parent = nullptr);

    // Plots `table` (nullptr: nothing), which must outlive its showing.
    void SetTable(const TelemetryTable* table);
    // The table gained rows (a live source): the series are made anew, the
    // charts and a zoom the user chose stay.
    void Refresh();

    // Columns of the table plotted, in the list's order.
    std::vector<std::size_t> PlottedColumns() const;
    // Plots these fields (by column name), and nothing else.
    void PlotFields(const QStringList& names);
    void SetTimeAxis(TimeAxis axis);
    TimeAxis Axis() const { return axis_; }
    void SetStacked(bool stacked);
    void ResetZoom();
    void ShowRow(std::optional<std::size_t> row);

    // The charts as shown, into a file. False when it cannot be written.
    bool ExportPng(const QString& path) const;
    bool ExportSvg(const QString& path) const;

    const std::vector<PlotPanel*>& Panels() const { return panels_; }
    // The points of a column against the chosen time (made on first use).
    const FieldSeries& SeriesOf(std::size_t column);

  signals:
    void RowClicked(std::size_t row);
    void FieldsChanged();

  private:
    void FillFieldList();
    void Rebuild();
    void SyncTime(PlotPanel* from, double x0, double x1);

    const TelemetryTable* table_ = nullptr;
    TimeAxis axis_ = TimeAxis::Reception;
    bool stacked_ = false;
    // No zoom or pan since the last reset: new rows widen the view.
    bool showsAll_ = true;
    std::map<std::size_t, std::unique_ptr<FieldSeries>> series_;
    QListWidget* fieldList_;
    QComboBox* timeChoice_;
    QCheckBox* stackedBox_;
    QWidget* charts_;
    QVBoxLayout* chartsLayout_;
    std::vector<PlotPanel*> panels_;
};

}  // namespace velkor::telemetry
