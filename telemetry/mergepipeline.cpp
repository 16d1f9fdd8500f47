// SPDX-License-Identifier: GPL-3.0-or-later
#include "mergepipeline.h"

#include <QFileInfo>
#include <QtConcurrent>
#include <future>
#include <utility>

#include "failure.h"
#include "livesession.h"
#include "serverfeed.h"

namespace velkor::telemetry {

namespace {

// The merge's progress, shared by its steps.
constexpr int kMergeSteps = 1000;

// Thrown by `tell` to leave the table's building or the sorting from inside their progress
// callbacks; the job started in Merge catches it.
struct Stopped {};

// Merges `merged`'s captures and live frames, orders the rows as asked, and
// makes the plots' series and the statistics, on a worker: tells `promise`
// how far it got, and stops when it is cancelled.
void MergeOnWorker(QPromise<std::shared_ptr<MergedTable>>& promise,
                   std::shared_ptr<MergedTable> merged, const MergeWish& wish) {
    // Merging, plotting and, if asked for, sorting get equal shares of the bar. With a sort,
    // sorting half done is (2 + 0.5) / 3, shown as 833 of 1000.
    const int steps = wish.sort ? 3 : 2;
    promise.setProgressRange(0, kMergeSteps);
    const auto tell = [&promise, steps](int step, const QString& text, double done) {
        if (promise.isCanceled()) throw Stopped{};
        const double share = (step + std::min(done, 1.0)) / steps;
        promise.setProgressValueAndText(static_cast<int>(kMergeSteps * share), text);
    };
    const QString merging = QObject::tr("Merging");
    tell(0, merging, 0);
    merged->table =
        std::make_unique<TelemetryTable>(merged->parts, [&](std::size_t taken, std::size_t total) {
            tell(0, merging, static_cast<double>(taken) / static_cast<double>(total));
        });
    const TelemetryTable& table = *merged->table;
    tell(1, QObject::tr("Plotting"), 0);
    // The statistics beside the series: each only reads the table.
    auto statistics = std::async(std::launch::async, [&merged, &table, &wish] {
        merged->statistics.Extend(table);
        for (const std::size_t column : PlottableColumnsNamed(table, wish.plotted)) {
            merged->statistics.Stats(table, column);
        }
        // The summary judges every field's latest value.
        for (std::size_t column = 0; column < table.Columns().size(); ++column) {
            const TelemetryColumn& c = table.Columns()[column];
            if (c.kind == ColumnKind::Field && wish.limits.Of(*c.field).Any()) {
                merged->statistics.Stats(table, column);
            }
        }
        merged->events = std::make_unique<TableEvents>(wish.limits);
        merged->events->Extend(table);
    });
    // Runs beside the task above: both only read the table, and they write to different members of
    // `merged`.
    merged->plots = std::make_unique<TablePlots>(table);
    merged->plots->Prepare(wish.plotted, wish.axis);
    // Waits for the task and rethrows what it threw, so its failure is reported like one on this
    // thread. It must come before the result is handed over, as the task still writes into
    // `merged`.
    statistics.get();
    // Without a match in the new table the order is left as it was made and the third step is
    // never reported.
    if (const auto order = ChoiceIn(table, wish.sort)) {
        const QString sorting = QObject::tr("Sorting");
        merged->order = {order, SortedRows(table, table.RowCount(), *order,
                                           [&](double done) { tell(2, sorting, done); })};
    }
    promise.addResult(std::move(merged));
}

}  // namespace

// Running out of memory gets the application's own wording, since the text of std::bad_alloc would
// tell the user little.
QString MergeProblem(const std::exception& failure) {
    if (dynamic_cast<const std::bad_alloc*>(&failure) != nullptr) {
        return QString::fromStdString(MessageBoxText(OutOfMemory().what()));
    }
    return QObject::tr("The captures could not be merged: %1.").arg(failure.what());
}

MergePipeline::MergePipeline(LiveSession& live, ServerFeed& server, std::function<MergeWish()> wish,
                             QObject* parent)
    : QObject(parent),
      live_(live),
      server_(server),
      wish_(std::move(wish)),
      loader_(new CaptureLoader) {
    qRegisterMetaType<std::shared_ptr<LoadedCapture>>();
    // The loader was made without a parent because Qt does not move an object that has one to
    // another thread. Its signals are therefore delivered queued, and the slots below run on this
    // object's thread, so the lists and counters need no lock.
    loader_->moveToThread(&worker_);
    connect(&worker_, &QThread::finished, loader_, &QObject::deleteLater);
    connect(loader_, &CaptureLoader::Loaded, this, &MergePipeline::OnLoaded);
    connect(loader_, &CaptureLoader::Failed, this, &MergePipeline::OnFailed);
    connect(loader_, &CaptureLoader::Progress, this, &MergePipeline::OnProgress);
    connect(loader_, &CaptureLoader::Finished, this, &MergePipeline::OnReadFinished);
    worker_.start();

    connect(&merge_, &QFutureWatcherBase::finished, this, &MergePipeline::OnMerged);
    connect(&merge_, &QFutureWatcherBase::progressValueChanged, this,
            [this](int value) { emit Progress(value, kMergeSteps); });
    connect(&merge_, &QFutureWatcherBase::progressTextChanged, this,
            [this](const QString& text) { emit ProgressFormat(text + " %p%"); });
}

// The order matters: quit() takes effect only when the Load under way returns, so that Load is
// cancelled first, and wait() keeps the QThread from being destroyed while it runs.
MergePipeline::~MergePipeline() {
    StopMerge();
    loader_->Cancel();
    worker_.quit();
    worker_.wait();
}

QString MergePipeline::FirstCapturePath() const {
    return CaptureCount() > 0 ? shown_->captures.front()->path : QString();
}

// A half-open range of indices into the table's sources, relying on Merge adding captures first,
// then stations, then live frames. Two captures and three stations give {2, 5}.
std::pair<std::size_t, std::size_t> MergePipeline::StationSources() const {
    const std::size_t first = CaptureCount();
    return {first, first + (shown_ ? shown_->stationCount : 0)};
}

void MergePipeline::Read(const QStringList& paths) {
    // Balanced by OnReadFinished, so that two reads asked for in a row end in one merge.
    ++pendingReads_;
    emit Progress(0, 0);
    emit BusyChanged();
    // The ticket is drawn here, on the calling thread, and not when the Load begins: a Cancel made
    // while the Load is still queued then covers it too.
    QMetaObject::invokeMethod(
        loader_,
        [loader = loader_, paths, ticket = loader_->NextTicket()] { loader->Load(paths, ticket); },
        Qt::QueuedConnection);
}

void MergePipeline::Cancel() {
    loader_->Cancel();
    // A merge for the live frames alone is not the user's to cancel: they
    // would never show.
    if (MergesCaptures()) {
        // Lets OnMerged report a cancellation instead of a failure. Since merging_ stays set,
        // OnMerged still handles the end of this merge, unlike after StopMerge.
        mergeCancelled_ = true;
        merge_.cancel();
    }
}

// Reads still under way are not stopped here; that is Cancel's part.
void MergePipeline::Close() {
    StopMerge();
    incoming_.clear();
    shown_.reset();
}

void MergePipeline::OnProgress(const QString& path, qint64 done, qint64 total) {
    // Percent, so that captures over 2 GB fit the bar's range.
    emit Progress(total > 0 ? static_cast<int>(100 * done / total) : 0, 100);
    emit ProgressFormat(QFileInfo(path).fileName() + " %p%");
}

void MergePipeline::OnLoaded(const std::shared_ptr<LoadedCapture>& capture) {
    incoming_.push_back(capture);
    emit CaptureRead(capture->path);
    // A capture cut short arrives here and not in OnFailed, so it is already queued for the merge
    // when its problem is told.
    if (!capture->problem.isEmpty()) {
        emit Problem(tr("%1: %2 The frames before it are shown.")
                         .arg(QFileInfo(capture->path).fileName(), capture->problem));
    }
}

void MergePipeline::OnFailed(const QString& path, const QString& message) {
    emit Problem(QFileInfo(path).fileName() + ": " + message);
}

void MergePipeline::OnReadFinished(bool cancelled) {
    --pendingReads_;
    // Captures read in full before the cancel are still in incoming_ and are merged below.
    if (cancelled) emit Problem(tr("Loading cancelled."));
    // The captures read are merged once, when every read asked for is done.
    if (pendingReads_ > 0) return;
    if (!incoming_.empty()) {
        Merge();
        return;
    }
    emit NothingToMerge();
}

// Builds a new table from the captures shown and those waiting, never changing the one on display.
// incoming_ is not emptied here: if another read replaces this merge, its captures are taken
// again. With two shown and one waiting, one more read makes the next merge take four.
void MergePipeline::Merge() {
    StopMerge();
    auto merged = std::make_shared<MergedTable>();
    if (shown_) merged->captures = shown_->captures;
    merged->captures.insert(merged->captures.end(), incoming_.begin(), incoming_.end());
    merged->server = server_.Stations();
    merged->live = live_.Source();
    // The list of sources is made here: the stations of a server followed
    // grow in number on this thread while the worker merges.
    for (const auto& capture : merged->captures) {
        merged->sources.push_back(
            std::make_unique<CaptureSource>(capture->frames, capture->dataFrames));
        // The parts are plain pointers. Each source is allocated on its own, so its address holds
        // while the vector of owners grows.
        merged->parts.push_back(merged->sources.back().get());
    }
    if (merged->server) {
        for (const auto& station : merged->server->frames) merged->parts.push_back(station.get());
        merged->stationCount = merged->server->frames.size();
    }
    if (merged->live) merged->parts.push_back(merged->live.get());
    merging_ = true;
    mergeCancelled_ = false;
    // wish_() is called now, on this thread, and the worker keeps its own copy, so later changes
    // in the window do not reach a merge under way.
    merge_.setFuture(QtConcurrent::run(
        [merged, wish = wish_()](QPromise<std::shared_ptr<MergedTable>>& promise) {
            try {
                MergeOnWorker(promise, merged, wish);
            } catch (const Stopped&) {
            } catch (const std::exception& failure) {
                // A failure travels as a result without a table, which is how OnMerged recognises
                // it.
                auto failed = std::make_shared<MergedTable>();
                failed->problem = MergeProblem(failure);
                promise.addResult(std::move(failed));
            }
        }));
    emit BusyChanged();
}

void MergePipeline::StopMerge() {
    // Its result, when it comes, is for no one.
    merging_ = false;
    if (!merge_.isRunning()) return;
    merge_.cancel();
    // The worker notices the cancel only at its next progress report, so this can block for a
    // while.
    merge_.waitForFinished();
}

void MergePipeline::OnMerged() {
    if (!merging_) return;
    merging_ = false;
    QFuture<std::shared_ptr<MergedTable>> future = merge_.future();
    // A merge that stopped early has added no result, and takeResult() may not be called then.
    std::shared_ptr<MergedTable> made =
        future.resultCount() > 0 ? future.takeResult() : std::shared_ptr<MergedTable>();
    // The flag is tested first, so a cancel that came too late to stop the worker still drops the
    // finished table. shown_ is untouched, and the earlier table stays.
    if (mergeCancelled_ || !made || !made->table) {
        emit Problem(mergeCancelled_ ? tr("Loading cancelled.")
                     : made          ? made->problem
                                     : tr("The captures could not be merged."));
        incoming_.clear();
        emit MergeDropped();
        return;
    }
    // The table shown until now goes only once the views show the new one.
    const std::shared_ptr<MergedTable> previous = std::exchange(shown_, std::move(made));
    // Only captures in the new table are removed. One that was read while the worker merged stays
    // here for the next merge.
    std::erase_if(incoming_, [this](const auto& capture) {
        return std::ranges::find(shown_->captures, capture) != shown_->captures.end();
    });
    emit Merged(*shown_);
}

}  // namespace velkor::telemetry
