// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetrywindow.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>
#include <QtConcurrent>
#include <cstdlib>
#include <ctime>
#include <future>
#include <utility>

#include "columntitles.h"
#include "failure.h"
#include "frozencolumns.h"
#include "listendialog.h"
#include "receiver.h"
#include "serverdialog.h"
#include "station.h"
#include "stationdialog.h"
#include "tableformat.h"

namespace velkor::telemetry {

// A table made on a worker, with everything it refers to.
struct MergedTable {
    std::vector<std::shared_ptr<LoadedCapture>> captures;
    std::vector<std::unique_ptr<CaptureSource>> sources;
    std::shared_ptr<const ServerStations> server;
    std::shared_ptr<const LiveSource> live;
    std::vector<const FrameSource*> parts;  // what the table merges, of the above
    std::unique_ptr<TelemetryTable> table;
    TableOrder order;
    TableStatistics statistics;
    std::unique_ptr<TablePlots> plots;
};

// What the merge makes beside the table, as the window asks it when the
// merge starts.
struct MergeWish {
    std::optional<NamedSort> sort;
    QStringList plotted;  // fields
    TimeAxis axis = TimeAxis::Reception;
};

namespace {

constexpr int kRecentCount = 10;
const QString kCaptureFilter = QObject::tr("KISS captures (*.kss *.KSS *.Kss);;All files (*)");
// The merge's progress, shared by its steps.
constexpr int kMergeSteps = 1000;

struct Stopped {};

// Merges `merged`'s captures and live frames, orders the rows as asked, and
// makes the plots' series and the statistics, on a worker: tells `promise`
// how far it got, and stops when it is cancelled.
void Merge(QPromise<std::shared_ptr<MergedTable>>& promise, std::shared_ptr<MergedTable> merged,
           const MergeWish& wish) {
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
    });
    merged->plots = std::make_unique<TablePlots>(table);
    merged->plots->Prepare(wish.plotted, wish.axis);
    statistics.get();
    if (const auto order = ChoiceIn(table, wish.sort)) {
        const QString sorting = QObject::tr("Sorting");
        merged->order = {order, SortedRows(table, table.RowCount(), *order,
                                           [&](double done) { tell(2, sorting, done); })};
    }
    promise.addResult(std::move(merged));
}

// The rows of `table` as velkor-dump's CSV, into `out`.
void WriteCsv(OutBuffer& out, const TelemetryTable& table, const std::vector<std::size_t>* rows) {
    const auto csv = MakeTableFormat(RowFormat::Csv, out);
    csv->Begin(table.Columns());
    if (rows == nullptr) {
        for (std::size_t row = 0; row < table.RowCount(); ++row) csv->Row(table.Row(row));
    } else {
        for (const std::size_t row : *rows) csv->Row(table.Row(row));
    }
    csv->End();
    out.Flush();
}

QString TimeText(std::int64_t seconds) {
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString("yyyy-MM-dd HH:mm:ss");
}

QString SpanText(std::int64_t seconds) {
    if (seconds < 60) return QObject::tr("%1 s").arg(seconds);
    if (seconds < 3600) return QObject::tr("%1 min %2 s").arg(seconds / 60).arg(seconds % 60);
    if (seconds < 2 * 86400)
        return QObject::tr("%1 h %2 min").arg(seconds / 3600).arg(seconds / 60 % 60);
    return QObject::tr("%1 days").arg(seconds / 86400);
}

}  // namespace

void UseUtc() {
    qputenv("TZ", "UTC");
    ::tzset();
}

TelemetryWindow::TelemetryWindow(QWidget* parent)
    : QMainWindow(parent),
      view_(new QTableView),
      plots_(new PlotArea),
      summary_(new QLabel),
      status_(new QLabel),
      progress_(new QProgressBar),
      cancel_(new QPushButton(tr("Cancel"))),
      loader_(new CaptureLoader),
      live_(new LiveSession(this)),
      liveState_(new QLabel),
      liveCount_(new QLabel),
      submission_(new LiveSubmission(this)),
      server_(new ServerFeed(this)),
      serverState_(new QLabel) {
    qRegisterMetaType<std::shared_ptr<LoadedCapture>>();
    setWindowTitle(tr("VELKOR telemetry"));
    setAcceptDrops(true);

    view_->setModel(&model_);
    columns_ = new ColumnLayout(view_->horizontalHeader());
    view_->verticalHeader()->hide();
    view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view_->verticalHeader()->setDefaultSectionSize(view_->fontMetrics().height() + 6);
    view_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    view_->setSortingEnabled(true);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setWordWrap(false);
    view_->setAlternatingRowColors(true);
    // Frame and reception time stay in view while the table scrolls sideways.
    auto* frozen = new FrozenColumns(view_, [this](int column) {
        const TelemetryTable* table = model_.Table();
        const auto at = static_cast<std::size_t>(column);
        if (table == nullptr || at >= table->Columns().size()) return false;
        const ColumnKind kind = table->Columns()[at].kind;
        return kind == ColumnKind::Frame || kind == ColumnKind::RxTime;
    });
    columns_->AddMenuTo(frozen->horizontalHeader());
    connect(view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                plots_->ShowRow(current.isValid() ? std::optional(model_.TableRow(current.row()))
                                                  : std::nullopt);
            });
    // While listening the table follows the newest row, unless the user
    // scrolled away from it.
    QScrollBar* rows = view_->verticalScrollBar();
    connect(rows, &QScrollBar::valueChanged, this,
            [this, rows](int value) { followNewest_ = value == rows->maximum(); });
    connect(rows, &QScrollBar::rangeChanged, this, [this, rows](int, int maximum) {
        const bool growing = live_->IsListening() || server_->IsFollowing();
        if (growing && followNewest_) rows->setValue(maximum);
    });
    connect(plots_, &PlotArea::RowClicked, this, &TelemetryWindow::SelectRow);
    connect(plots_, &PlotArea::PassChosen, this, &TelemetryWindow::SelectRow);
    connect(plots_, &PlotArea::FieldsChanged, this, &TelemetryWindow::UpdateSummary);

    summary_->setTextFormat(Qt::RichText);
    summary_->setWordWrap(true);
    summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    summary_->setContentsMargins(6, 4, 6, 4);
    // The table keeps eight rows at least; the split is the user's, remembered.
    view_->setMinimumHeight(view_->horizontalHeader()->sizeHint().height() +
                            8 * view_->verticalHeader()->defaultSectionSize() +
                            2 * view_->frameWidth());
    auto* splitter = new QSplitter(Qt::Vertical);
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(view_);
    splitter->addWidget(plots_);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);
    if (!splitter->restoreState(QSettings().value("window/splitter").toByteArray())) {
        splitter->setSizes({300, 360});
    }
    connect(splitter, &QSplitter::splitterMoved, this,
            [splitter] { QSettings().setValue("window/splitter", splitter->saveState()); });
    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(summary_);
    layout->addWidget(splitter, 1);
    setCentralWidget(central);

    MakeMenus();
    MakeStatusBar();

    loader_->moveToThread(&worker_);
    connect(&worker_, &QThread::finished, loader_, &QObject::deleteLater);
    connect(loader_, &CaptureLoader::Loaded, this, &TelemetryWindow::OnLoaded);
    connect(loader_, &CaptureLoader::Failed, this, &TelemetryWindow::OnFailed);
    connect(loader_, &CaptureLoader::Progress, this, &TelemetryWindow::OnProgress);
    connect(loader_, &CaptureLoader::Finished, this, &TelemetryWindow::OnFinished);
    worker_.start();

    connect(&merge_, &QFutureWatcherBase::finished, this, &TelemetryWindow::OnMerged);
    measuring_.setSingleShot(true);
    measuring_.setInterval(1);
    connect(&measuring_, &QTimer::timeout, this, &TelemetryWindow::MeasureColumns);
    connect(&merge_, &QFutureWatcherBase::progressValueChanged, this, [this](int value) {
        progress_->setRange(0, kMergeSteps);
        progress_->setValue(value);
    });
    connect(&merge_, &QFutureWatcherBase::progressTextChanged, this,
            [this](const QString& text) { progress_->setFormat(text + " %p%"); });
    connect(&model_, &TelemetryModel::SortStarted, this, [this] {
        progress_->setRange(0, 100);
        progress_->setValue(0);
        progress_->setFormat(tr("Sorting %p%"));
        UpdateBusy();
    });
    connect(&model_, &TelemetryModel::SortProgress, progress_, &QProgressBar::setValue);
    connect(&model_, &TelemetryModel::SortFinished, this, &TelemetryWindow::OnSortFinished);

    connect(live_, &LiveSession::RowsArrived, this, &TelemetryWindow::ShowLiveRows);
    connect(live_, &LiveSession::LinkChanged, this, &TelemetryWindow::OnLinkChanged);
    connect(live_, &LiveSession::Warning, this, &TelemetryWindow::Problem);
    connect(live_, &LiveSession::Failed, this, &TelemetryWindow::OnLiveFailed);
    connect(submission_, &LiveSubmission::Problem, this, &TelemetryWindow::Problem);
    connect(server_, &ServerFeed::Loaded, this, &TelemetryWindow::RebuildForServer);
    connect(server_, &ServerFeed::RowsArrived, this, &TelemetryWindow::OnServerRows);
    connect(server_, &ServerFeed::StateChanged, this, &TelemetryWindow::OnServerState);
    connect(server_, &ServerFeed::Failed, this, &TelemetryWindow::Problem);

    resize(1000, 700);  // within a 1024 x 768 screen with the desktop's bars
    UpdateSummary();
}

TelemetryWindow::~TelemetryWindow() {
    StopRebuild();
    loader_->Cancel();
    worker_.quit();
    worker_.wait();
}

void TelemetryWindow::MakeMenus() {
    QMenu* file = menuBar()->addMenu(tr("&File"));
    file->addAction(tr("&Open..."), QKeySequence::Open, this, &TelemetryWindow::ChooseCaptures);
    recentMenu_ = file->addMenu(tr("Open &recent"));
    connect(recentMenu_, &QMenu::aboutToShow, this, &TelemetryWindow::FillRecentMenu);
    file->addAction(tr("Open ser&ver..."), this, &TelemetryWindow::ChooseServer);
    stopServerAction_ =
        file->addAction(tr("Stop &following server"), this, &TelemetryWindow::StopServer);
    stopServerAction_->setEnabled(false);
    file->addSeparator();
    file->addAction(tr("&Listen..."), QKeySequence(Qt::CTRL | Qt::Key_L), this,
                    &TelemetryWindow::ChooseListen);
    stopAction_ = file->addAction(tr("S&top listening"), this, &TelemetryWindow::StopListening);
    reconnectAction_ = file->addAction(tr("Reconnect &now"), live_, &LiveSession::ReconnectNow);
    reconnectAction_->setToolTip(tr("Try the modem again now instead of waiting"));
    UpdateLiveActions();
    file->addAction(tr("Statio&n settings..."), this, &TelemetryWindow::ChooseStation);
    file->addSeparator();
    file->addAction(tr("&Export CSV..."), this, &TelemetryWindow::ChooseCsvExport);
    file->addAction(tr("Export plot as &PNG..."), this, [this] { ChoosePlotExport(false); });
    file->addAction(tr("Export plot as &SVG..."), this, [this] { ChoosePlotExport(true); });
    file->addSeparator();
    file->addAction(tr("&Close all"), this, &TelemetryWindow::CloseAll);
    file->addAction(tr("&Quit"), QKeySequence::Quit, this, &QWidget::close);

    QMenu* edit = menuBar()->addMenu(tr("&Edit"));
    edit->addAction(tr("&Copy rows as CSV"), QKeySequence::Copy, this,
                    [this] { QApplication::clipboard()->setText(SelectionAsCsv()); });
    edit->addAction(tr("Select &all"), QKeySequence::SelectAll, view_, &QTableView::selectAll);

    // The panel's own actions: menu and panel are one state.
    QMenu* view = menuBar()->addMenu(tr("&View"));
    view->addAction(plots_->ResetZoomAction());
    view->addAction(plots_->StackedAction());
    view->addSeparator();
    view->addAction(plots_->ReceptionTimeAction());
    view->addAction(plots_->SatelliteTimeAction());
}

void TelemetryWindow::MakeStatusBar() {
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    progress_->setMaximumWidth(220);
    progress_->setTextVisible(true);
    progress_->hide();
    cancel_->hide();
    connect(cancel_, &QPushButton::clicked, this, &TelemetryWindow::CancelWork);
    statusBar()->addWidget(status_, 1);
    statusBar()->addPermanentWidget(liveState_);
    statusBar()->addPermanentWidget(liveCount_);
    statusBar()->addPermanentWidget(submission_->Label());
    statusBar()->addPermanentWidget(serverState_);
    serverState_->hide();
    liveState_->hide();
    liveCount_->hide();
    statusBar()->addPermanentWidget(progress_);
    statusBar()->addPermanentWidget(cancel_);
}

void TelemetryWindow::OpenCaptures(const QStringList& paths) {
    if (paths.isEmpty()) return;
    problems_.clear();
    status_->clear();
    ++pendingLoads_;
    progress_->setRange(0, 0);
    UpdateBusy();
    QMetaObject::invokeMethod(
        loader_,
        [loader = loader_, paths, ticket = loader_->NextTicket()] { loader->Load(paths, ticket); },
        Qt::QueuedConnection);
}

void TelemetryWindow::CloseAll() {
    StopRebuild();
    measuring_.stop();
    incoming_.clear();
    serverRowsPending_ = false;
    model_.SetTable(nullptr);
    plots_->SetTable(nullptr);
    table_.reset();
    statistics_ = {};
    liveShown_.reset();
    serverShown_.reset();
    sources_.clear();
    captures_.clear();
    server_->Close();
    // A live run goes on into a table of its own frames from now on; a run
    // that is over goes with everything else, its status with it.
    live_->CloseSource();
    if (live_->IsListening()) {
        Rebuild();
    } else {
        liveState_->hide();
        liveCount_->hide();
    }
    problems_.clear();
    status_->clear();
    UpdateSummary();
    UpdateTitle();
    UpdateBusy();
}

void TelemetryWindow::OnProgress(const QString& path, qint64 done, qint64 total) {
    // Percent, so that captures over 2 GB fit the bar's range.
    progress_->setRange(0, 100);
    progress_->setValue(total > 0 ? static_cast<int>(100 * done / total) : 0);
    progress_->setFormat(QFileInfo(path).fileName() + " %p%");
}

void TelemetryWindow::OnLoaded(const std::shared_ptr<LoadedCapture>& capture) {
    incoming_.push_back(capture);
    Remember(capture->path);
    if (!capture->problem.isEmpty()) {
        Problem(tr("%1: %2 The frames before it are shown.")
                    .arg(QFileInfo(capture->path).fileName(), capture->problem));
    }
}

void TelemetryWindow::OnFailed(const QString& path, const QString& message) {
    Problem(QFileInfo(path).fileName() + ": " + message);
}

void TelemetryWindow::OnFinished(bool cancelled) {
    --pendingLoads_;
    if (cancelled) Problem(tr("Loading cancelled."));
    // The captures read are merged once, when every Open asked for is read.
    if (pendingLoads_ > 0) return;
    if (!incoming_.empty()) {
        Rebuild();
        return;
    }
    UpdateBusy();
    emit LoadsFinished();
}

void TelemetryWindow::UpdateBusy() {
    progress_->setVisible(IsLoading() || model_.IsSorting());
    cancel_->setVisible(pendingLoads_ > 0 || MergesCaptures() || model_.IsSorting());
}

bool TelemetryWindow::MergesCaptures() const {
    return merging_ && !incoming_.empty();
}

void TelemetryWindow::CancelWork() {
    loader_->Cancel();
    // A merge for the live frames alone is not the user's to cancel: they
    // would never show.
    if (MergesCaptures()) {
        mergeCancelled_ = true;
        merge_.cancel();
    }
    model_.CancelSort();
}

void TelemetryWindow::Problem(const QString& text) {
    problems_.append(text);
    status_->setText(problems_.join("  "));
    status_->setToolTip(problems_.join("\n"));
}

void TelemetryWindow::Rebuild() {
    StopRebuild();
    auto merged = std::make_shared<MergedTable>();
    merged->captures = captures_;
    merged->captures.insert(merged->captures.end(), incoming_.begin(), incoming_.end());
    merged->server = server_->Stations();
    merged->live = live_->Source();
    // The list of sources is made here: the stations of a server followed
    // grow in number on this thread while the worker merges.
    for (const auto& capture : merged->captures) {
        merged->sources.push_back(
            std::make_unique<CaptureSource>(capture->frames, capture->dataFrames));
        merged->parts.push_back(merged->sources.back().get());
    }
    if (merged->server) {
        for (const auto& station : merged->server->frames) merged->parts.push_back(station.get());
    }
    if (merged->live) merged->parts.push_back(merged->live.get());
    merging_ = true;
    mergeCancelled_ = false;
    const MergeWish wish{model_.WantedSort(), PlotArea::ChosenFields(), plots_->Axis()};
    merge_.setFuture(
        QtConcurrent::run([merged, wish](QPromise<std::shared_ptr<MergedTable>>& promise) {
            try {
                Merge(promise, merged, wish);
            } catch (const Stopped&) {
            } catch (const std::bad_alloc&) {
                // Told by the missing result.
            }
        }));
    UpdateBusy();
}

void TelemetryWindow::StopRebuild() {
    // Its result, when it comes, is for no one.
    merging_ = false;
    if (!merge_.isRunning()) return;
    merge_.cancel();
    merge_.waitForFinished();
}

void TelemetryWindow::OnMerged() {
    if (!merging_) return;
    merging_ = false;
    QFuture<std::shared_ptr<MergedTable>> future = merge_.future();
    if (mergeCancelled_ || future.resultCount() == 0) {
        Problem(mergeCancelled_ ? tr("Loading cancelled.")
                                : QString::fromStdString(MessageBoxText(OutOfMemory().what())));
        incoming_.clear();
        ShowDone();
        return;
    }
    Show(*future.takeResult());
    measuring_.start();
}

void TelemetryWindow::MeasureColumns() {
    // A column takes a millisecond or two to measure: a few at a time, the
    // window answering in between.
    if (columns_->MeasureSome(*view_, std::chrono::milliseconds(20))) {
        ShowDone();
    } else {
        measuring_.start();
    }
}

void TelemetryWindow::ShowDone() {
    UpdateBusy();
    if (!IsLoading()) emit LoadsFinished();
}

void TelemetryWindow::Show(MergedTable& merged) {
    columns_->KeepWidths();
    model_.SetTable(merged.table.get(), std::move(merged.order));
    ShowSortIndicator(model_.WantedOrder());
    plots_->SetTable(std::move(merged.plots));
    // The old table goes only now that nothing shows it, and its sources with it.
    table_ = std::move(merged.table);
    statistics_ = std::move(merged.statistics);
    sources_ = std::move(merged.sources);
    captures_ = std::move(merged.captures);
    std::erase_if(incoming_, [this](const auto& capture) {
        return std::ranges::find(captures_, capture) != captures_.end();
    });
    liveShown_ = std::move(merged.live);
    columns_->Apply(table_->Columns());
    serverShown_ = std::move(merged.server);
    UpdateSummary();
    UpdateTitle();
    // Frames received while the table was merged.
    AppendNewRows();
    if (std::exchange(serverRowsPending_, false)) emit ServerRowsShown();
}

void TelemetryWindow::OnSortFinished(bool shown) {
    // The header shows the order the table is in.
    if (!shown) ShowSortIndicator(model_.ShownOrder());
    UpdateBusy();
    // Frames that came in while sorting join now.
    AppendNewRows();
}

void TelemetryWindow::ShowSortIndicator(std::optional<SortChoice> order) {
    view_->horizontalHeader()->setSortIndicator(
        order ? static_cast<int>(order->column) : -1,
        order && order->descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void TelemetryWindow::UpdateTitle() {
    QString title = tr("VELKOR telemetry");
    QStringList parts;
    if (captures_.size() == 1) {
        parts.append(QFileInfo(captures_.front()->path).fileName());
    } else if (captures_.size() > 1) {
        parts.append(tr("%1 captures").arg(captures_.size()));
    }
    if (serverShown_) {
        parts.append(tr("server %1").arg(server_->Name()));
    }
    if (live_->IsListening()) parts.append(tr("live from %1").arg(live_->Endpoint()));
    if (!parts.isEmpty()) title += " - " + parts.join(", ");
    setWindowTitle(title);
}

QString TelemetryWindow::SummaryText() const {
    return summary_->text();
}

QString TelemetryWindow::StatusText() const {
    return status_->text();
}

void TelemetryWindow::UpdateSummary() {
    if (!table_) {
        summary_->setText(tr("No capture loaded: File > Open, or drop captures here."));
        return;
    }
    statistics_.Extend(*table_);
    const TableSummary& s = statistics_.Summary();
    QStringList parts{
        tr("Frames <b>%1</b>").arg(s.frames),
        tr("satellite frames <b>%1</b>").arg(s.satelliteFrames),
        tr("other message types <b>%1</b>").arg(s.otherTypes),
        tr("not decodable <b>%1</b>").arg(s.undecodable),
    };
    if (table_->SourceCount() > 1)
        parts.append(tr("heard by several captures <b>%1</b>").arg(s.heardAgain));
    if (s.first != kNoTime) {
        parts.append(tr("from %1 to %2 UTC (%3)")
                         .arg(TimeText(s.first), TimeText(s.last), SpanText(s.last - s.first)));
    }
    QStringList fields;
    for (const std::size_t column : plots_->PlottedColumns()) {
        const TelemetryColumn& c = table_->Columns()[column];
        const ColumnStats& stats = statistics_.Stats(*table_, column);
        if (stats.count == 0) continue;
        const int decimals = c.field->kind == FieldKind::Power ? 1 : c.field->decimals;
        const QString unit = QString::fromStdString(UnitOf(*c.field));
        const auto number = [decimals](double v) { return QString::number(v, 'f', decimals); };
        fields.append(tr("%1 <b>%2</b> %3 (%4 to %5)")
                          .arg(ColumnLabel(c), number(stats.latest), unit, number(stats.min),
                               number(stats.max)));
    }
    QString text = parts.join(" &middot; ");
    if (!fields.isEmpty()) text += "<br>" + tr("Latest: ") + fields.join(" &middot; ");
    summary_->setText(text);
}

void TelemetryWindow::Remember(const QString& path) {
    QSettings settings;
    QStringList recent = settings.value("recent").toStringList();
    const QString absolute = QFileInfo(path).absoluteFilePath();
    recent.removeAll(absolute);
    recent.prepend(absolute);
    while (recent.size() > kRecentCount) recent.removeLast();
    settings.setValue("recent", recent);
}

void TelemetryWindow::FillRecentMenu() {
    recentMenu_->clear();
    const QStringList recent = QSettings().value("recent").toStringList();
    for (const QString& path : recent) {
        recentMenu_->addAction(path, this, [this, path] { OpenCaptures({path}); });
    }
    if (recent.isEmpty()) recentMenu_->addAction(tr("(none)"))->setEnabled(false);
}

void TelemetryWindow::SelectRow(std::size_t tableRow) {
    const int viewRow = model_.ViewRow(tableRow);
    view_->selectRow(viewRow);
    view_->scrollTo(model_.index(viewRow, 0), QAbstractItemView::PositionAtCenter);
}

bool TelemetryWindow::ExportCsv(const QString& path) {
    if (!table_) return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    try {
        OutBuffer out(file.handle());
        WriteCsv(out, *table_, nullptr);
    } catch (const std::exception&) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QString TelemetryWindow::SelectionAsCsv() const {
    if (!table_) return {};
    std::vector<int> viewRows;
    for (const QModelIndex& index : view_->selectionModel()->selectedRows()) {
        viewRows.push_back(index.row());
    }
    if (viewRows.empty()) return {};
    std::ranges::sort(viewRows);
    std::vector<std::size_t> rows;
    for (const int viewRow : viewRows) rows.push_back(model_.TableRow(viewRow));
    std::string text;
    OutBuffer out([&text](std::string_view part) { text.append(part); });
    WriteCsv(out, *table_, &rows);
    return QString::fromStdString(text);
}

void TelemetryWindow::ChooseCaptures() {
    OpenCaptures(QFileDialog::getOpenFileNames(this, tr("Open captures"), {}, kCaptureFilter));
}

void TelemetryWindow::ChooseCsvExport() {
    const QString path =
        QFileDialog::getSaveFileName(this, tr("Export CSV"), "telemetry.csv", tr("CSV (*.csv)"));
    if (path.isEmpty()) return;
    if (!ExportCsv(path)) Problem(tr("%1: could not be written.").arg(QFileInfo(path).fileName()));
}

void TelemetryWindow::ChoosePlotExport(bool svg) {
    const QString path = QFileDialog::getSaveFileName(
        this, svg ? tr("Export plot as SVG") : tr("Export plot as PNG"),
        svg ? "telemetry.svg" : "telemetry.png", svg ? tr("SVG (*.svg)") : tr("PNG (*.png)"));
    if (path.isEmpty()) return;
    const bool written = svg ? plots_->ExportSvg(path) : plots_->ExportPng(path);
    if (!written) Problem(tr("%1: could not be written.").arg(QFileInfo(path).fileName()));
}

void TelemetryWindow::ChooseListen() {
    ListenDialog dialog(this);
    if (dialog.exec() == QDialog::Accepted) Listen(dialog.Endpoint(), dialog.RecordPath());
}

void TelemetryWindow::Listen(const QString& endpoint, const QString& recordPath) {
    if (live_->IsListening()) StopListening();
    live_->Listen(endpoint, recordPath);
    liveStateText_ = tr("connecting to %1").arg(endpoint);
    liveState_->setStyleSheet({});
    liveState_->show();
    liveCount_->show();
    UpdateLiveActions();
    Rebuild();
    UpdateLiveText();
    submission_->Start(recordPath);
}

void TelemetryWindow::ChooseStation() {
    StationDialog(DefaultStationPath(), this).exec();
}

void TelemetryWindow::StopListening() {
    if (!live_->IsListening()) return;
    liveStateText_ = tr("stopped listening to %1").arg(live_->Endpoint());
    liveState_->setStyleSheet({});
    live_->Stop();  // shows the rows it has
    submission_->Stop();
    UpdateLiveActions();
    UpdateTitle();
}

// The counts are shown with the rows: a burst of frames is one repaint.
void TelemetryWindow::ShowLiveRows() {
    UpdateLiveText();
    if (AppendNewRows()) emit LiveRowsShown();
}

// The frames the growing sources gained join the table, the plots and the
// summary. Not under a sort: the rows join when it is done.
bool TelemetryWindow::AppendNewRows() {
    if (!table_ || model_.IsSorting()) return false;
    const std::size_t before = table_->RowCount();
    table_->Update();
    if (table_->RowCount() != before) {
        model_.RowsAppended();
        plots_->Refresh();
        // The columns take the width of the first rows shown.
        if (before == 0) view_->resizeColumnsToContents();
    }
    UpdateSummary();
    return true;
}

void TelemetryWindow::ChooseServer() {
    ServerDialog dialog(this);
    if (dialog.exec() == QDialog::Accepted) OpenServer(dialog.Url(), dialog.Follow());
}

void TelemetryWindow::OpenServer(const QUrl& url, bool follow) {
    server_->Open(url, follow);
    // The frames of a server read before go now; the new ones come when read.
    if (serverShown_) Rebuild();
}

void TelemetryWindow::StopServer() {
    server_->Stop();
}

void TelemetryWindow::OnServerRows(bool remade) {
    if (remade || !table_) {
        RebuildForServer();
    } else {
        AppendNewRows();
        emit ServerRowsShown();
    }
}

void TelemetryWindow::RebuildForServer() {
    serverRowsPending_ = true;
    Rebuild();
}

void TelemetryWindow::OnServerState() {
    const QString text = server_->StateText();
    serverState_->setText(text);
    serverState_->setVisible(!text.isEmpty());
    // A server that does not answer is shown in red while it is asked again.
    serverState_->setStyleSheet(server_->Troubled() ? "color: #b00000" : "");
    stopServerAction_->setEnabled(server_->IsReading() || server_->IsFollowing());
    UpdateTitle();
}

QString TelemetryWindow::ServerText() const {
    return serverState_->text();
}

void TelemetryWindow::OnLinkChanged() {
    const LinkState link = live_->Link();
    const QString& endpoint = live_->Endpoint();
    liveStateText_ = link == LinkState::Connected ? tr("connected to %1").arg(endpoint)
                     : link == LinkState::Lost    ? live_->LinkMessage()
                                                  : tr("connecting to %1").arg(endpoint);
    // No line joins the frames before and after an outage.
    if (const qint64 last = live_->Counts().lastMillis; link == LinkState::Lost && last > 0) {
        plots_->BreakAfter(static_cast<double>(last) / 1000);
    }
    // Losing the modem is shown here, in red, while the receiver tries again.
    liveState_->setStyleSheet(link == LinkState::Lost ? "color: #b00000" : "");
    UpdateLiveActions();
    UpdateLiveText();
}

void TelemetryWindow::OnLiveFailed(const QString& problem) {
    Problem(problem);
    submission_->Stop();
    UpdateLiveActions();
    liveStateText_ = tr("not listening: %1").arg(problem);
    liveState_->setStyleSheet("color: #b00000");
    UpdateLiveText();
    UpdateTitle();
}

void TelemetryWindow::UpdateLiveText() {
    liveState_->setText(tr("Live: %1").arg(liveStateText_));
    const LiveCounts& counts = live_->Counts();
    QString count =
        tr("frames this run %1 (satellite %2)").arg(counts.frames).arg(counts.satellite);
    if (counts.lastMillis > 0)
        count += tr(", last at %1 UTC").arg(TimeText(counts.lastMillis / 1000));
    liveCount_->setText(count);
}

void TelemetryWindow::UpdateLiveActions() {
    stopAction_->setEnabled(live_->IsListening());
    reconnectAction_->setEnabled(live_->CanReconnect());
}

QString TelemetryWindow::LiveText() const {
    return liveState_->text() + "  " + liveCount_->text();
}

void TelemetryWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TelemetryWindow::dropEvent(QDropEvent* event) {
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) paths.append(url.toLocalFile());
    }
    OpenCaptures(paths);
    event->acceptProposedAction();
}

}  // namespace velkor::telemetry
