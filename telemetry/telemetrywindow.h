// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The telemetry window: every satellite frame of the loaded captures in a
// table, plots of the chosen fields over time, and a summary strip. Captures
// come from the command line, File > Open, drag and drop and File > Open
// recent; they are read on a worker thread, merged by the core on another
// and sorted there too: the window thread only shows the result. A
// velkor-server's stations join them as captures of their own.

#include <QFutureWatcher>
#include <QMainWindow>
#include <QThread>
#include <QTimer>
#include <memory>
#include <optional>
#include <vector>

#include "columnlayout.h"
#include "livesession.h"
#include "livesubmission.h"
#include "loader.h"
#include "plotarea.h"
#include "serverfeed.h"
#include "tablemodel.h"
#include "telemetrytable.h"

class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QTableView;

namespace velkor::telemetry {

struct MergedTable;

class TelemetryWindow : public QMainWindow {
    Q_OBJECT

  public:
    explicit TelemetryWindow(QWidget* parent = nullptr);
    ~TelemetryWindow() override;

    // Reads the captures in the background and adds them to what is shown.
    void OpenCaptures(const QStringList& paths);
    void CloseAll();
    // Captures are being read, or merged with those shown.
    bool IsLoading() const { return pendingLoads_ > 0 || merging_; }

    // Receives frames from the modem at `endpoint`, recording them into
    // `recordPath` (none when empty); they join the table as they arrive.
    void Listen(const QString& endpoint, const QString& recordPath);
    void StopListening();
    // File > Reconnect now: enabled while the modem is lost and waited for.
    QAction* ReconnectAction() const { return reconnectAction_; }
    bool IsListening() const { return live_->IsListening(); }
    // The live line of the status bar: link state, frames of this run, last frame.
    QString LiveText() const;
    // The sharing part of the status bar: per server accepted, waiting, last error.
    QString SubmissionText() const { return submission_->Label()->text(); }

    // Reads the frames of the velkor-server at `url` (as ServerUrl gives it)
    // beside the captures, each station's as a capture of its own; when
    // `follow`, its new frames join them as the server gets them.
    void OpenServer(const QUrl& url, bool follow);
    void StopServer();
    ServerFeed& Server() { return *server_; }
    QString ServerText() const;

    // The whole table as velkor-dump's CSV, and the selected rows as CSV.
    bool ExportCsv(const QString& path);
    QString SelectionAsCsv() const;

    const TelemetryTable* Table() const { return table_.get(); }
    CaptureLoader& Loader() { return *loader_; }
    TelemetryModel& Model() { return model_; }
    QTableView& View() { return *view_; }
    ColumnLayout& Columns() { return *columns_; }
    PlotArea& Plots() { return *plots_; }
    QString SummaryText() const;
    QString StatusText() const;

  signals:
    void LoadsFinished();
    // Frames received live have been added to the table.
    void LiveRowsShown();
    // The server's stations have been read, or new frames of theirs added.
    void ServerRowsShown();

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
    // Merges the captures and the live frames into a new table on a worker;
    // the table shown stays until it is ready.
    void Rebuild();
    void StopRebuild();
    void OnMerged();
    void Show(MergedTable& merged);
    // Columns new to the view take the width of their cells, a few at a time.
    void MeasureColumns();
    // A merge is over, shown or not.
    void ShowDone();
    void OnSortFinished(bool shown);
    void ShowSortIndicator(std::optional<SortChoice> order);
    // The progress bar and Cancel, while anything is read, merged or sorted.
    void UpdateBusy();
    // A merge is under way that brings in captures read (and Cancel drops them).
    bool MergesCaptures() const;
    void CancelWork();
    void UpdateSummary();
    void UpdateTitle();
    void Remember(const QString& path);
    void FillRecentMenu();
    void Problem(const QString& text);
    void SelectRow(std::size_t tableRow);
    void ChooseCaptures();
    void ChooseCsvExport();
    void ChoosePlotExport(bool svg);
    void ChooseListen();
    void ChooseStation();
    void OnLinkChanged();
    void OnLiveFailed(const QString& problem);
    void ShowLiveRows();
    bool AppendNewRows();
    void ChooseServer();
    void OnServerRows(bool remade);
    // The server's sources changed: the table is merged again.
    void RebuildForServer();
    void OnServerState();
    void UpdateLiveText();
    void UpdateLiveActions();

    std::vector<std::shared_ptr<LoadedCapture>> captures_;  // shown
    std::vector<std::shared_ptr<LoadedCapture>> incoming_;  // read, not shown yet
    std::vector<std::unique_ptr<CaptureSource>> sources_;
    std::shared_ptr<const LiveSource> liveShown_;        // the live frames table_ shows
    std::shared_ptr<const ServerStations> serverShown_;  // the server's stations table_ shows
    std::unique_ptr<TelemetryTable> table_;
    TableStatistics statistics_;  // of table_, kept up as live rows join it
    TelemetryModel model_;
    QTableView* view_;
    ColumnLayout* columns_;
    PlotArea* plots_;
    QLabel* summary_;
    QLabel* status_;
    QProgressBar* progress_;
    QPushButton* cancel_;
    QMenu* recentMenu_ = nullptr;
    QThread worker_;
    CaptureLoader* loader_;
    int pendingLoads_ = 0;
    QFutureWatcher<std::shared_ptr<MergedTable>> merge_;
    bool merging_ = false;            // a merge asked for is neither shown nor cancelled
    bool mergeCancelled_ = false;     // ... and the user cancelled it
    bool serverRowsPending_ = false;  // a server's rows are merged in: ServerRowsShown when shown
    LiveSession* live_;
    QLabel* liveState_;
    QLabel* liveCount_;
    LiveSubmission* submission_;
    QAction* stopAction_ = nullptr;
    QAction* reconnectAction_ = nullptr;
    ServerFeed* server_;
    QLabel* serverState_;
    QAction* stopServerAction_ = nullptr;
    bool followNewest_ = true;
    QString liveStateText_;
    QStringList problems_;
    QTimer measuring_;  // the columns new to the view, measured a few at a time
};

// Shows every time in UTC (the chart's time axis takes the process's zone).
void UseUtc();

}  // namespace velkor::telemetry
