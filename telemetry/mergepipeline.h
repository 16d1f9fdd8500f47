// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// From captures to the table shown: captures are read on a worker thread,
// then merged with those shown, the server's stations and the live frames
// into a new table on another worker, with its order, plot series, passes
// and statistics made beside it. The table shown stays until the new one is
// ready; the views then take it, and the old one goes.

#include <QFutureWatcher>
#include <QObject>
#include <QStringList>
#include <QThread>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "events.h"
#include "fieldlimits.h"
#include "livesource.h"
#include "loader.h"
#include "plotdata.h"
#include "roworder.h"
#include "serverreader.h"
#include "tablemodel.h"
#include "tableplots.h"
#include "telemetrytable.h"

namespace velkor::telemetry {

class LiveSession;
class ServerFeed;

// A table made on a worker, with everything it refers to.
struct MergedTable {
    std::vector<std::shared_ptr<LoadedCapture>> captures;
    std::vector<std::unique_ptr<CaptureSource>> sources;
    std::shared_ptr<const ServerStations> server;
    std::size_t stationCount = 0;  // of the server's stations, those the table merges
    std::shared_ptr<const LiveSource> live;
    std::vector<const FrameSource*> parts;  // what the table merges, of the above
    std::unique_ptr<TelemetryTable> table;
    TableOrder order;  // for the model, which takes it
    TableStatistics statistics;
    std::unique_ptr<TableEvents> events;  // the satellite's health events, kept up as rows join
    std::unique_ptr<TablePlots> plots;    // for the plots, which take them
    QString problem;                      // why there is no table, when there is none
};

// What the merge makes beside the table, as the views ask it when the merge
// starts.
struct MergeWish {
    std::optional<NamedSort> sort;
    QStringList plotted;  // fields
    TimeAxis axis = TimeAxis::Reception;
    LimitsTable limits;  // the events are judged by
};

// What the status bar says of a merge that `failure` ended: "Out of
// memory." when it ran out, else its cause.
QString MergeProblem(const std::exception& failure);

class MergePipeline : public QObject {
    Q_OBJECT

  public:
    // Merges what `live` and `server` hold too; `wish` is asked at the start
    // of every merge.
    MergePipeline(LiveSession& live, ServerFeed& server, std::function<MergeWish()> wish,
                  QObject* parent = nullptr);
    ~MergePipeline() override;

    // Reads the captures in the background; once every read asked for is
    // done, they are merged with what is shown.
    void Read(const QStringList& paths);
    // Merges the captures, the server's stations and the live frames into a
    // new table on a worker.
    void Merge();
    // The merge under way, if any, is dropped.
    void StopMerge();
    // Cancel: reading stops, and a merge that brings in captures read.
    void Cancel();
    // Everything shown and read goes (the views must have let go of the table).
    void Close();

    // Captures are being read, or merged with those shown.
    bool IsLoading() const { return pendingReads_ > 0 || merging_; }
    // What Cancel can stop is under way.
    bool Cancellable() const { return pendingReads_ > 0 || MergesCaptures(); }

    // The table shown, its captures and its statistics (kept up as live rows join).
    TelemetryTable* Table() const { return shown_ ? shown_->table.get() : nullptr; }
    TableStatistics* Statistics() const { return shown_ ? &shown_->statistics : nullptr; }
    TableEvents* Events() const { return shown_ ? shown_->events.get() : nullptr; }
    std::size_t CaptureCount() const { return shown_ ? shown_->captures.size() : 0; }
    QString FirstCapturePath() const;
    bool ShowsServer() const { return shown_ && shown_->server; }
    // The table's sources that are the server's stations, [first, last).
    std::pair<std::size_t, std::size_t> StationSources() const;
    CaptureLoader& Loader() { return *loader_; }

  signals:
    // The bar's progress (`maximum` 0: under way, how far unknown), and its text.
    void Progress(int value, int maximum);
    void ProgressFormat(const QString& format);
    void Problem(const QString& text);
    // A capture was read (and is merged next).
    void CaptureRead(const QString& path);
    // What is under way changed (IsLoading, Cancellable).
    void BusyChanged();
    // Every read is done and nothing new is there to merge.
    void NothingToMerge();
    // A merge ended without a table: cancelled, or failed (said with Problem).
    void MergeDropped();
    // A new table is ready: the views take it, its order and plots from
    // `made`. The table shown before goes after this returns.
    void Merged(velkor::telemetry::MergedTable& made);

  private:
    void OnLoaded(const std::shared_ptr<LoadedCapture>& capture);
    void OnFailed(const QString& path, const QString& message);
    void OnProgress(const QString& path, qint64 done, qint64 total);
    void OnReadFinished(bool cancelled);
    void OnMerged();
    // A merge is under way that brings in captures read (and Cancel drops them).
    bool MergesCaptures() const { return merging_ && !incoming_.empty(); }

    LiveSession& live_;
    ServerFeed& server_;
    std::function<MergeWish()> wish_;
    std::shared_ptr<MergedTable> shown_;
    std::vector<std::shared_ptr<LoadedCapture>> incoming_;  // read, not shown yet
    QThread worker_;
    CaptureLoader* loader_;
    int pendingReads_ = 0;
    QFutureWatcher<std::shared_ptr<MergedTable>> merge_;
    bool merging_ = false;         // a merge asked for is neither shown nor dropped
    bool mergeCancelled_ = false;  // ... and the user cancelled it
};

}  // namespace velkor::telemetry
