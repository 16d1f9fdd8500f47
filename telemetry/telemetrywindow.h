#pragma once
// The telemetry window: every satellite frame of the loaded captures in a
// table, plots of the chosen fields over time, and a summary strip. Captures
// come from the command line, File > Open, drag and drop and File > Open
// recent; they are read on a worker thread and merged by the core.

#include <QMainWindow>
#include <QThread>
#include <memory>
#include <optional>
#include <vector>

#include "loader.h"
#include "plotarea.h"
#include "tablemodel.h"
#include "telemetrytable.h"

class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QTableView;

namespace velkor::telemetry {

class TelemetryWindow : public QMainWindow {
    Q_OBJECT

  public:
    explicit TelemetryWindow(QWidget* parent = nullptr);
    ~TelemetryWindow() override;

    // Reads the captures in the background and adds them to what is shown.
    void OpenCaptures(const QStringList& paths);
    void CloseAll();
    bool IsLoading() const { return pendingLoads_ > 0; }

    // The whole table as velkor-dump's CSV, and the selected rows as CSV.
    bool ExportCsv(const QString& path);
    QString SelectionAsCsv() const;

    const TelemetryTable* Table() const { return table_.get(); }
    TelemetryModel& Model() { return model_; }
    QTableView& View() { return *view_; }
    PlotArea& Plots() { return *plots_; }
    QString SummaryText() const;
    QString StatusText() const;

  signals:
    void LoadsFinished();

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void MakeMenus();
    void MakeStatusBar();
    void OnLoaded(const std::shared_ptr<LoadedCapture>& capture);
    void OnFailed(const QString& path, const QString& message);
    void OnProgress(const QString& path, qint64 done, qint64 total);
    void OnFinished(bool cancelled);
    void Rebuild();
    void UpdateSummary();
    void UpdateTitle();
    void Remember(const QString& path);
    void FillRecentMenu();
    void Problem(const QString& text);
    void SelectRow(std::size_t tableRow);
    void ChooseCaptures();
    void ChooseCsvExport();
    void ChoosePlotExport(bool svg);

    std::vector<std::shared_ptr<LoadedCapture>> captures_;
    std::vector<std::unique_ptr<CaptureSource>> sources_;
    std::unique_ptr<TelemetryTable> table_;
    TelemetryModel model_;
    QTableView* view_;
    PlotArea* plots_;
    QLabel* summary_;
    QLabel* status_;
    QProgressBar* progress_;
    QPushButton* cancel_;
    QMenu* recentMenu_ = nullptr;
    QThread worker_;
    CaptureLoader* loader_;
    int pendingLoads_ = 0;
    bool gained_ = false;
    QStringList problems_;
};

// Shows every time in UTC (the chart's time axis takes the process's zone).
void UseUtc();

}  // namespace velkor::telemetry
