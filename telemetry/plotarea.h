// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The plots beside the table: the list of fields to plot, the time they are
// plotted against (reception or satellite time, UTC), one chart with an axis
// per unit or one chart per field stacked, reset of the zoom, and export of
// what is shown as PNG or SVG. The stacked and time-axis choices are actions
// shared with the window's View menu, so that menu and panel agree.

#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "passchoice.h"
#include "plotview.h"
#include "tableplots.h"

class QIODevice;

class QAction;
class QComboBox;
class QListWidget;
class QScrollArea;

namespace velkor::telemetry {

class PlotArea : public QWidget {
    Q_OBJECT

  public:
    explicit PlotArea(QWidget* parent = nullptr);

    // Plots the table of `plots` (nullptr: nothing), which must outlive its
    // showing; the series `plots` holds are drawn as they are.
    void SetTable(std::unique_ptr<TablePlots> plots);
    // The limits a chart of one field shows as bands (the built-in ones until set).
    void SetLimits(const LimitsTable& limits);
    // The table gained rows (a live source): the series take the new rows,
    // the charts and a zoom the user chose stay.
    void Refresh();

    // Columns of the table plotted, in the list's order.
    std::vector<std::size_t> PlottedColumns() const;
    // Plots these fields (by CSV column name), and nothing else.
    void PlotFields(const QStringList& names);
    void SetTimeAxis(TimeAxis axis);
    TimeAxis Axis() const { return axis_; }
    // What the plots are drawn against: the satellite's time when the table
    // holds no reception time at all.
    TimeAxis DrawnAxis() const;
    void SetStacked(bool stacked);
    bool Stacked() const { return stacked_; }
    void ResetZoom();
    void ShowRow(std::optional<std::size_t> row);
    // Reception was broken off after `time` (seconds since 1970): no line
    // joins the frames before and after it.
    void BreakAfter(double time);
    // Shows the time from x0 to x1 (seconds since 1970).
    void ShowTime(double x0, double x1);

    // The charts as shown, onto `device`. False when they cannot be made;
    // whether they were written, the device tells.
    bool WritePng(QIODevice& device);
    bool WriteSvg(QIODevice& device);

    PlotView& View() { return *view_; }
    // The points of a column against the drawn time (made on first use).
    const FieldSeries& SeriesOf(std::size_t column);

    // The actions the View menu shows too.
    QAction* StackedAction() const { return stackedAction_; }
    QAction* ReceptionTimeAction() const { return receptionAction_; }
    QAction* SatelliteTimeAction() const { return satelliteAction_; }
    QAction* ResetZoomAction() const { return resetAction_; }

    // The passes of the table, and the list to choose one from.
    const PassList& Passes() const;
    QComboBox& PassChoice() { return *passChoice_; }

  signals:
    void RowClicked(std::size_t row);
    // A pass was chosen: the plots show it; `firstRow` is its first row.
    void PassChosen(std::size_t firstRow);
    void FieldsChanged();

  private:
    void FillFieldList();
    void Rebuild();
    void FitHeight();
    void ChoosePass(int index);

    std::unique_ptr<TablePlots> data_;
    LimitsTable limits_;
    TimeAxis axis_ = TimeAxis::Reception;
    TimeAxis drawnAxis_ = TimeAxis::Reception;
    bool stacked_ = false;
    // No zoom or pan since the last reset: new rows widen the view.
    bool showsAll_ = true;
    QListWidget* fieldList_;
    std::vector<double> breaks_;
    QComboBox* passChoice_;
    PassChoiceModel* passModel_;
    QAction* stackedAction_;
    QAction* receptionAction_;
    QAction* satelliteAction_;
    QAction* resetAction_;
    QScrollArea* scroll_;
    PlotView* view_;
};

}  // namespace velkor::telemetry
