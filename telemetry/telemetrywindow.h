// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The telemetry window: every satellite frame of the loaded captures in a
// table, plots of the chosen fields over time, and a summary strip. Captures
// come from the command line, File > Open, drag and drop and File > Open
// recent; they are read on a worker thread, merged by the core on another
// and sorted there too: the window thread only shows the result. A
// velkor-server's stations join them as captures of their own.

#include <QMainWindow>
#include <QTimer>
#include <optional>

#include "columnlayout.h"
#include "fieldlimits.h"
#include "livesession.h"
#include "livesubmission.h"
#include "loader.h"
#include "plotarea.h"
#include "serverfeed.h"
#include "tablemodel.h"
#include "telemetrytable.h"

class QTableView;

namespace velkor::telemetry {

class CaptureChoice;
class EventList;
class Exports;
class MergePipeline;
struct MergedTable;
class StatusStrip;
class SummaryStrip;

// Lays the parts out and forwards between them: the merge pipeline makes
// the tables, the table view and the plots show them, the summary and the
// status strip tell of them, the exports write them.
class TelemetryWindow : public QMainWindow {
    Q_OBJECT

  public:
    explicit TelemetryWindow(QWidget* parent = nullptr);
    ~TelemetryWindow() override;

    // Reads the captures in the background and adds them to what is shown.
    void OpenCaptures(const QStringList& paths);
    void CloseAll();
    // Captures are being read, or merged with those shown.
    bool IsLoading() const;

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
    QString SubmissionText() const;

    // Reads the frames of the velkor-server at `url` (as ServerUrl gives it)
    // beside the captures, each station's as a capture of its own; when
    // `follow`, its new frames join them as the server gets them.
    void OpenServer(const QUrl& url, bool follow);
    void StopServer();
    ServerFeed& Server() { return *server_; }
    QString ServerText() const;

    // The whole table as velkor-dump's CSV, the charts as PNG or SVG, and
    // the selected rows as CSV. A failure is said in the status bar, with
    // the system's reason.
    bool ExportCsv(const QString& path);
    bool ExportPlot(const QString& path, bool svg);
    QString SelectionAsCsv() const;

    // The limits values are judged by: the cells' colours, the summary's
    // fields out of limits and the events (the built-in ones until set).
    void SetLimits(const LimitsTable& limits);
    EventList& Events() { return *events_; }

    const TelemetryTable* Table() const;
    CaptureLoader& Loader();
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

  private:
    void MakeTableView();
    void MakeEventsDock();
    QWidget* MakeCentre();
    void MakeMenus();
    void ConnectParts();
    // The views take a table the pipeline made.
    void Show(MergedTable& merged);
    // Columns new to the view take the width of their cells, a few at a time.
    void MeasureColumns();
    // A merge is over, shown or not.
    void ShowDone();
    void OnSortFinished(bool shown);
    void ShowSortIndicator(std::optional<SortChoice> order);
    // The progress bar and Cancel, while anything is read, merged or sorted.
    void UpdateBusy();
    void CancelWork();
    void UpdateTitle();
    void SelectRow(std::size_t tableRow);
    void ChooseListen();
    void ChooseStation();
    void OnLinkChanged();
    void OnLiveFailed();
    void ShowLiveRows();
    bool AppendNewRows();
    void ChooseServer();
    void OnServerRows(bool remade);
    // The server's sources changed: the table is merged again.
    void RebuildForServer();
    void OnServerState();
    void UpdateLiveActions();

    TelemetryModel model_;
    LimitsTable limits_;
    QTableView* view_;
    ColumnLayout* columns_ = nullptr;
    PlotArea* plots_;
    LiveSession* live_;
    LiveSubmission* submission_;
    ServerFeed* server_;
    MergePipeline* pipeline_;
    SummaryStrip* summary_;
    EventList* events_;
    StatusStrip* status_;
    Exports* exports_;
    CaptureChoice* captureChoice_ = nullptr;
    QAction* stopAction_ = nullptr;
    QAction* reconnectAction_ = nullptr;
    QAction* stopServerAction_ = nullptr;
    bool serverRowsPending_ = false;  // a server's rows are merged in: ServerRowsShown when shown
    bool followNewest_ = true;
    QTimer measuring_;  // the columns new to the view, measured a few at a time
};

// Shows every time in UTC (the chart's time axis takes the process's zone).
void UseUtc();

}  // namespace velkor::telemetry
