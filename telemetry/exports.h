// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What leaves the window: File > Export CSV (the whole table, byte for byte
// what velkor-dump --format=csv prints), Edit > Copy rows as CSV (the rows
// selected, with the header) and File > Export plot as PNG / SVG (the
// charts as shown).

#include <QObject>
#include <QString>

class QTableView;
class QWidget;

namespace velkor::telemetry {

class MergePipeline;
class PlotArea;
class TelemetryModel;

class Exports : public QObject {
    Q_OBJECT

  public:
    // Of the table `pipeline` shows, the rows `view` selects through
    // `model`, and `plots`; the dialogs open over `window`.
    Exports(QWidget& window, const MergePipeline& pipeline, const TelemetryModel& model,
            const QTableView& view, PlotArea& plots);

    // Each writes `path` whole or says with Problem why it could not
    // ("telemetry.csv: No space left on device."): false then.
    bool ExportCsv(const QString& path);
    bool ExportPlot(const QString& path, bool svg);
    QString SelectionAsCsv() const;
    void CopySelection() const;
    void ChooseCsvExport();
    void ChoosePlotExport(bool svg);

  signals:
    void Problem(const QString& text);

  private:
    bool Written(const QString& path, const QString& problem);

  private:
    QWidget& window_;
    const MergePipeline& pipeline_;
    const TelemetryModel& model_;
    const QTableView& view_;
    PlotArea& plots_;
};

}  // namespace velkor::telemetry
