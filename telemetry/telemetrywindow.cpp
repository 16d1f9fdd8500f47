// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetrywindow.h"

#include <QDockWidget>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeySequence>
#include <QMenuBar>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>
#include <ctime>
#include <utility>

#include "capturechoice.h"
#include "eventlist.h"
#include "exports.h"
#include "frozencolumns.h"
#include "listendialog.h"
#include "mergepipeline.h"
#include "serverdialog.h"
#include "settings.h"
#include "station.h"
#include "stationdialog.h"
#include "statusstrip.h"
#include "summarystrip.h"

namespace velkor::telemetry {

// Runs the main window of the telemetry viewer: captures, a live link and a server feed go through
// the pipeline, which merges them into one table that Show hands to the model, plots and event
// list. Rows that arrive afterwards skip the merge and join the shown table through AppendNewRows,
// which holds back while the model sorts because the sort worker reads the table. Show and
// OnSortFinished call it again to collect what came in meanwhile. Table rows and view rows differ
// under a sort or filter, so selections are translated by the model. UseUtc sets the process's
// time zone, tzset making the C library take up the changed TZ.
void UseUtc() {
    qputenv("TZ", "UTC");
    ::tzset();
}

TelemetryWindow::TelemetryWindow(QWidget* parent)
    : QMainWindow(parent),
      view_(new QTableView),
      plots_(new PlotArea),
      live_(new LiveSession(this)),
      submission_(new LiveSubmission(this)),
      server_(new ServerFeed(this)),
      pipeline_(new MergePipeline(
          *live_, *server_,
          [this] {
              // Read afresh at each call, so a merge gets the sort, fields, axis and limits of
              // that moment. The sort goes by column name, because a column's number can differ in
              // the table still to be made.
              return MergeWish{model_.WantedSort(), Settings().PlotFields(), plots_->Axis(),
                               limits_};
          },
          this)),
      summary_(new SummaryStrip(*pipeline_, *plots_, limits_)),
      events_(new EventList),
      status_(new StatusStrip(*statusBar(), *live_, *submission_, *server_)),
      exports_(new Exports(*this, *pipeline_, model_, *view_, *plots_)) {
    setWindowTitle(tr("VELKOR telemetry"));
    // The order of these calls matters: MakeCentre places the view, MakeMenus looks up the events
    // dock and takes its action, and ConnectParts needs the selection model that setModel creates
    // in MakeTableView.
    MakeTableView();
    setCentralWidget(MakeCentre());
    MakeEventsDock();
    MakeMenus();
    ConnectParts();
    // Single shot: MeasureColumns starts the timer again itself while columns are left to measure.
    measuring_.setSingleShot(true);
    measuring_.setInterval(1);
    resize(1000, 700);  // within a 1024 x 768 screen with the desktop's bars
    summary_->Update();
}

TelemetryWindow::~TelemetryWindow() {
    // The merge under way refers to the live and server sources.
    pipeline_->StopMerge();
}

void TelemetryWindow::MakeTableView() {
    view_->setModel(&model_);
    columns_ = new ColumnLayout(view_->horizontalHeader());
    view_->verticalHeader()->hide();
    view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // One fixed height for the rows, so no row is measured by its contents. A font 17 pixels high
    // gives rows of 23, and the minimum height below then counts 8 * 23 = 184 for them.
    view_->verticalHeader()->setDefaultSectionSize(view_->fontMetrics().height() + 6);
    // Must come before sorting is enabled: setSortingEnabled(true) sorts at once by the
    // indicator's column, and -1 stands for table order.
    view_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    view_->setSortingEnabled(true);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setWordWrap(false);
    view_->setAlternatingRowColors(true);
    // Frame and reception time stay in view while the table scrolls sideways.
    auto* frozen = new FrozenColumns(view_, [this](int column) {
        const TelemetryTable* table = model_.Table();
        const auto at = static_cast<std::size_t>(column);
        // Without a table, or for a column past its end, nothing is frozen. A column of -1 becomes
        // a huge unsigned number and is turned away by the same test.
        if (table == nullptr || at >= table->Columns().size()) return false;
        const ColumnKind kind = table->Columns()[at].kind;
        return kind == ColumnKind::Frame || kind == ColumnKind::RxTime;
    });
    columns_->AddMenuTo(frozen->horizontalHeader());
    // The table keeps eight rows at least.
    view_->setMinimumHeight(view_->horizontalHeader()->sizeHint().height() +
                            8 * view_->verticalHeader()->defaultSectionSize() +
                            2 * view_->frameWidth());
}

void TelemetryWindow::MakeEventsDock() {
    auto* dock = new QDockWidget(tr("Events"), this);
    // MakeMenus finds the dock by this name to put its toggle action in the View menu, so the two
    // strings must stay equal.
    dock->setObjectName("events");
    dock->setWidget(events_);
    // Below the plots, where its lines have the window's width.
    addDockWidget(Qt::BottomDockWidgetArea, dock);
    resizeDocks({dock}, {events_->fontMetrics().height() * 5}, Qt::Vertical);
    connect(events_, &EventList::RowChosen, this, &TelemetryWindow::SelectRow);
}

void TelemetryWindow::SetLimits(const LimitsTable& limits) {
    // Stored first, because the wish handed to the pipeline reads limits_ and the merge below must
    // work with the new ones.
    limits_ = limits;
    model_.SetLimits(limits_);
    plots_->SetLimits(limits_);
    summary_->Update();
    // The events of the table shown are derived again by the new limits.
    if (pipeline_->Table() != nullptr) pipeline_->Merge();
}

QWidget* TelemetryWindow::MakeCentre() {
    // The split between table and plots is the user's, remembered.
    auto* splitter = new QSplitter(Qt::Vertical);
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(view_);
    splitter->addWidget(plots_);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);
    // restoreState returns false when the saved bytes are no valid splitter state, for instance on
    // a first start with nothing saved. The sizes then act as proportions, 300 to 360, which the
    // splitter fits to its real height.
    if (!splitter->restoreState(Settings().TableSplit())) {
        splitter->setSizes({300, 360});
    }
    connect(splitter, &QSplitter::splitterMoved, this,
            [splitter] { Settings().SetTableSplit(splitter->saveState()); });
    auto* centre = new QWidget;
    auto* layout = new QVBoxLayout(centre);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(summary_);
    // The stretch of 1 gives spare height to the splitter, while the summary keeps to its own.
    layout->addWidget(splitter, 1);
    return centre;
}

void TelemetryWindow::MakeMenus() {
    QMenu* file = menuBar()->addMenu(tr("&File"));
    QAction* open = file->addAction(tr("&Open..."), QKeySequence::Open);
    captureChoice_ = new CaptureChoice(*this, *file->addMenu(tr("Open &recent")));
    connect(open, &QAction::triggered, captureChoice_, &CaptureChoice::ChooseCaptures);
    connect(captureChoice_, &CaptureChoice::Chosen, this, &TelemetryWindow::OpenCaptures);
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
    // Sets the enabled state of both the stop and the reconnect action, so it can run only once
    // the two exist.
    UpdateLiveActions();
    file->addAction(tr("Statio&n settings..."), this, &TelemetryWindow::ChooseStation);
    file->addSeparator();
    file->addAction(tr("&Export CSV..."), exports_, &Exports::ChooseCsvExport);
    file->addAction(tr("Export plot as &PNG..."), exports_,
                    [this] { exports_->ChoosePlotExport(false); });
    file->addAction(tr("Export plot as &SVG..."), exports_,
                    [this] { exports_->ChoosePlotExport(true); });
    file->addSeparator();
    file->addAction(tr("&Close all"), this, &TelemetryWindow::CloseAll);
    file->addAction(tr("&Quit"), QKeySequence::Quit, this, &QWidget::close);

    QMenu* edit = menuBar()->addMenu(tr("&Edit"));
    edit->addAction(tr("&Copy rows as CSV"), QKeySequence::Copy, exports_, &Exports::CopySelection);
    edit->addAction(tr("Select &all"), QKeySequence::SelectAll, view_, &QTableView::selectAll);

    // The panel's own actions: menu and panel are one state.
    QMenu* view = menuBar()->addMenu(tr("&View"));
    view->addAction(findChild<QDockWidget*>("events")->toggleViewAction());
    QAction* outOfLimits = view->addAction(tr("Only frames &out of limits"));
    outOfLimits->setObjectName("outOfLimitsOnly");
    outOfLimits->setCheckable(true);
    // The action holds no filter state of its own for the table: the model picks the rows on its
    // worker and reports through SortFinished, as for a sort.
    connect(outOfLimits, &QAction::toggled, &model_, &TelemetryModel::SetOutOfLimitsOnly);
    view->addAction(plots_->ResetZoomAction());
    view->addAction(plots_->StackedAction());
    view->addSeparator();
    view->addAction(plots_->ReceptionTimeAction());
    view->addAction(plots_->SatelliteTimeAction());
}

void TelemetryWindow::ConnectParts() {
    // Tied to the selection model in use now; another setModel on the view would replace that and
    // lose this connection. Tables are therefore changed inside model_. The current row is a view
    // row, which TableRow turns into the table row the plots work with.
    connect(view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                plots_->ShowRow(current.isValid() ? std::optional(model_.TableRow(current.row()))
                                                  : std::nullopt);
            });
    // While listening the table follows the newest row, unless the user
    // scrolled away from it.
    QScrollBar* rows = view_->verticalScrollBar();
    // New rows raise the maximum without moving the value, so followNewest_ still tells where the
    // user was before they came. At 90 of 90 it is true, and when the maximum grows to 95 the
    // handler below moves to 95; at 40 of 90 it is false and the view stays put.
    connect(rows, &QScrollBar::valueChanged, this,
            [this, rows](int value) { followNewest_ = value == rows->maximum(); });
    connect(rows, &QScrollBar::rangeChanged, this, [this, rows](int, int maximum) {
        const bool growing = live_->IsListening() || server_->IsFollowing();
        if (growing && followNewest_) rows->setValue(maximum);
    });
    connect(plots_, &PlotArea::RowClicked, this, &TelemetryWindow::SelectRow);
    connect(plots_, &PlotArea::PassChosen, this, &TelemetryWindow::SelectRow);
    connect(plots_, &PlotArea::FieldsChanged, summary_, &SummaryStrip::Update);

    connect(pipeline_, &MergePipeline::Progress, status_, &StatusStrip::SetProgress);
    connect(pipeline_, &MergePipeline::ProgressFormat, status_, &StatusStrip::SetProgressFormat);
    connect(pipeline_, &MergePipeline::Problem, status_, &StatusStrip::Problem);
    connect(pipeline_, &MergePipeline::CaptureRead, this, &CaptureChoice::Remember);
    connect(pipeline_, &MergePipeline::BusyChanged, this, &TelemetryWindow::UpdateBusy);
    // No table will come from this, so Show and the measuring that normally lead to LoadsFinished
    // do not run, and it is emitted here for whoever waits on the load.
    connect(pipeline_, &MergePipeline::NothingToMerge, this, [this] {
        UpdateBusy();
        emit LoadsFinished();
    });
    connect(pipeline_, &MergePipeline::MergeDropped, this, &TelemetryWindow::ShowDone);
    connect(pipeline_, &MergePipeline::Merged, this, &TelemetryWindow::Show);
    connect(&measuring_, &QTimer::timeout, this, &TelemetryWindow::MeasureColumns);
    connect(&model_, &TelemetryModel::SortStarted, this, [this] {
        status_->SetProgress(0, 100);
        status_->SetProgressFormat(tr("Sorting %p%"));
        UpdateBusy();
    });
    // The model reports percent, hence the total of 100.
    connect(&model_, &TelemetryModel::SortProgress, status_,
            [this](int value) { status_->SetProgress(value, 100); });
    connect(&model_, &TelemetryModel::SortFinished, this, &TelemetryWindow::OnSortFinished);
    connect(status_, &StatusStrip::CancelClicked, this, &TelemetryWindow::CancelWork);
    connect(exports_, &Exports::Problem, status_, &StatusStrip::Problem);

    connect(live_, &LiveSession::RowsArrived, this, &TelemetryWindow::ShowLiveRows);
    connect(live_, &LiveSession::LinkChanged, this, &TelemetryWindow::OnLinkChanged);
    connect(live_, &LiveSession::Warning, status_, &StatusStrip::Problem);
    connect(live_, &LiveSession::Failed, this, &TelemetryWindow::OnLiveFailed);
    connect(submission_, &LiveSubmission::Problem, status_, &StatusStrip::Problem);
    connect(server_, &ServerFeed::Loaded, this, &TelemetryWindow::RebuildForServer);
    connect(server_, &ServerFeed::RowsArrived, this, &TelemetryWindow::OnServerRows);
    connect(server_, &ServerFeed::StateChanged, this, &TelemetryWindow::OnServerState);
    connect(server_, &ServerFeed::Failed, status_, &StatusStrip::Problem);
}

bool TelemetryWindow::IsLoading() const {
    return pipeline_->IsLoading();
}

const TelemetryTable* TelemetryWindow::Table() const {
    return pipeline_->Table();
}

CaptureLoader& TelemetryWindow::Loader() {
    return pipeline_->Loader();
}

void TelemetryWindow::OpenCaptures(const QStringList& paths) {
    // An empty choice leaves the problems shown as they are.
    if (paths.isEmpty()) return;
    status_->ClearProblems();
    pipeline_->Read(paths);
}

void TelemetryWindow::CloseAll() {
    // Stopped before anything is taken down, so that no merge is at work on the sources closed
    // below.
    pipeline_->StopMerge();
    measuring_.stop();
    serverRowsPending_ = false;
    // Model, plots and event list let go of the table before the pipeline closes, since a table
    // must outlive its showing.
    model_.SetTable(nullptr);
    plots_->SetTable(nullptr);
    events_->Model().SetEvents(nullptr);
    pipeline_->Close();
    server_->Close();
    // A live run goes on into a table of its own frames from now on; a run
    // that is over goes with everything else, its status with it.
    live_->CloseSource();
    if (live_->IsListening()) {
        // The source was closed just before, so this merge starts from the frames the run receives
        // from now on.
        pipeline_->Merge();
    } else {
        status_->HideLive();
    }
    status_->ClearProblems();
    summary_->Update();
    UpdateTitle();
    UpdateBusy();
}

void TelemetryWindow::UpdateBusy() {
    const bool sorting = model_.IsSorting();
    // Busy and cancellable are separate: a load can be at a point where the pipeline cannot be
    // cancelled, whereas a sort under way can be stopped.
    status_->ShowBusy(pipeline_->IsLoading() || sorting, pipeline_->Cancellable() || sorting);
}

void TelemetryWindow::CancelWork() {
    pipeline_->Cancel();
    // The sort worker stops a little later. The header arrow is put back and waiting rows are
    // added by OnSortFinished, when the model signals the end.
    model_.CancelSort();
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
    // If another load began while the columns were measured or the merge was dropped, the signal
    // waits for that load to end.
    if (!IsLoading()) emit LoadsFinished();
}

void TelemetryWindow::Show(MergedTable& merged) {
    // The widths are kept before SetTable gives the header the columns of the new table; Apply
    // lays them out again once those columns are in place.
    columns_->KeepWidths();
    model_.SetTable(merged.table.get(), std::move(merged.order));
    // The wanted order, not the shown one: when the order that came with the merge is out of date,
    // the model is still sorting this table anew.
    ShowSortIndicator(model_.WantedOrder());
    plots_->SetTable(std::move(merged.plots));
    events_->Model().SetEvents(&merged.events->Events());
    columns_->Apply(merged.table->Columns());
    summary_->Update();
    UpdateTitle();
    // Frames received while the table was merged.
    AppendNewRows();
    // The flag is cleared before the signal goes out, so a slot that asks for another rebuild can
    // set it again without losing it. The signal follows AppendNewRows, so rows that came during
    // the merge have had their turn to join.
    if (std::exchange(serverRowsPending_, false)) emit ServerRowsShown();
    measuring_.start();
}

// Runs after a sort or a filter change, whether shown or cancelled. On a cancel the header already
// points at the order asked for, so it is set back to the one the rows are really in.
void TelemetryWindow::OnSortFinished(bool shown) {
    // The header shows the order the table is in.
    if (!shown) ShowSortIndicator(model_.ShownOrder());
    UpdateBusy();
    // Frames that came in while sorting join now.
    AppendNewRows();
}

void TelemetryWindow::ShowSortIndicator(std::optional<SortChoice> order) {
    // With sorting enabled the view answers a changed indicator by calling the model's sort(), so
    // callers pass an order the model wants or shows. Column 3 descending gives section 3 with a
    // descending arrow; no order gives section -1, which is table order.
    view_->horizontalHeader()->setSortIndicator(
        order ? static_cast<int>(order->column) : -1,
        order && order->descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void TelemetryWindow::UpdateTitle() {
    QString title = tr("VELKOR telemetry");
    // Each source in use adds one part. Two captures and a live run end the title in " - 2
    // captures, live from " and the endpoint; with no source the plain title stays.
    QStringList parts;
    if (pipeline_->CaptureCount() == 1) {
        parts.append(QFileInfo(pipeline_->FirstCapturePath()).fileName());
    } else if (pipeline_->CaptureCount() > 1) {
        parts.append(tr("%1 captures").arg(pipeline_->CaptureCount()));
    }
    if (pipeline_->ShowsServer()) parts.append(tr("server %1").arg(server_->Name()));
    if (live_->IsListening()) parts.append(tr("live from %1").arg(live_->Endpoint()));
    if (!parts.isEmpty()) title += " - " + parts.join(", ");
    setWindowTitle(title);
}

QString TelemetryWindow::SummaryText() const {
    return summary_->text();
}

QString TelemetryWindow::StatusText() const {
    return status_->ProblemText();
}

void TelemetryWindow::SelectRow(std::size_t tableRow) {
    // Plots and events name rows of the table, whose place in the view depends on sort and filter.
    // Selecting the view row makes it current, which in turn has the plots mark it through
    // currentRowChanged.
    const int viewRow = model_.ViewRow(tableRow);
    if (viewRow < 0) return;  // not shown: only frames out of limits are
    view_->selectRow(viewRow);
    view_->scrollTo(model_.index(viewRow, 0), QAbstractItemView::PositionAtCenter);
}

bool TelemetryWindow::ExportCsv(const QString& path) {
    return exports_->ExportCsv(path);
}

bool TelemetryWindow::ExportPlot(const QString& path, bool svg) {
    return exports_->ExportPlot(path, svg);
}

QString TelemetryWindow::SelectionAsCsv() const {
    return exports_->SelectionAsCsv();
}

void TelemetryWindow::ChooseListen() {
    ListenDialog dialog(this);
    if (dialog.exec() == QDialog::Accepted) Listen(dialog.Endpoint(), dialog.RecordPath());
}

void TelemetryWindow::Listen(const QString& endpoint, const QString& recordPath) {
    // One live run at a time: the old one is ended in full, its submission included, before the
    // new one starts.
    if (live_->IsListening()) StopListening();
    live_->Listen(endpoint, recordPath);
    status_->LiveStarted(endpoint);
    UpdateLiveActions();
    // Brings the live source into the table. Show updates the title when the merged table arrives.
    pipeline_->Merge();
    submission_->Start(recordPath);
}

void TelemetryWindow::ChooseStation() {
    StationDialog(DefaultStationPath(), this).exec();
}

void TelemetryWindow::StopListening() {
    // Makes a second call harmless, so the status and the submission are not stopped twice.
    if (!live_->IsListening()) return;
    status_->LiveStopped();
    live_->Stop();  // shows the rows it has
    submission_->Stop();
    // After Stop, because the actions and the title ask live_ whether it is still listening.
    UpdateLiveActions();
    UpdateTitle();
}

// The counts are shown with the rows: a burst of frames is one repaint.
void TelemetryWindow::ShowLiveRows() {
    status_->UpdateLiveCounts();
    // Under a sort the counts still move on but the signal is held back, as the rows are not in
    // the table yet. It also goes out when the table could be updated but had gained nothing.
    if (AppendNewRows()) emit LiveRowsShown();
}

// The frames the growing sources gained join the table, the plots and the
// summary. Not under a sort: the rows join when it is done.
bool TelemetryWindow::AppendNewRows() {
    TelemetryTable* table = pipeline_->Table();
    // The table must not change while the sort worker reads it. Nothing is lost by leaving:
    // OnSortFinished calls this again.
    if (table == nullptr || model_.IsSorting()) return false;
    const std::size_t before = table->RowCount();
    // The one step that makes the table longer; what follows catches up with it. With 120 rows
    // before and 125 after, model, plots, events and statistics each take in rows 120 to 124.
    table->Update();
    if (table->RowCount() != before) {
        model_.RowsAppended();
        plots_->Refresh();
        // The events are extended before EventsAppended announces them to their list, and the
        // statistics before the summary is updated below.
        pipeline_->Events()->Extend(*table);
        pipeline_->Statistics()->Extend(*table);
        events_->Model().EventsAppended();
        // The columns take the width of the first rows shown.
        if (before == 0) view_->resizeColumnsToContents();
    }
    summary_->Update();
    return true;
}

void TelemetryWindow::ChooseServer() {
    ServerDialog dialog(this);
    if (dialog.exec() == QDialog::Accepted) OpenServer(dialog.Url(), dialog.Follow());
}

void TelemetryWindow::OpenServer(const QUrl& url, bool follow) {
    server_->Open(url, follow);
    // The frames of a server read before go now; the new ones come when read.
    if (pipeline_->ShowsServer()) pipeline_->Merge();
}

void TelemetryWindow::StopServer() {
    server_->Stop();
}

void TelemetryWindow::OnServerRows(bool remade) {
    // Rows that were remade cannot be appended to those shown, and without a table there is
    // nothing to append to; both cases need a full merge.
    if (remade || pipeline_->Table() == nullptr) {
        RebuildForServer();
    } else {
        AppendNewRows();
        emit ServerRowsShown();
    }
}

void TelemetryWindow::RebuildForServer() {
    // Remembered until Show, which emits ServerRowsShown once the merged table is on display.
    // CloseAll clears it, so a closed server is not announced by a later merge.
    serverRowsPending_ = true;
    pipeline_->Merge();
}

void TelemetryWindow::OnServerState() {
    // Enabled during a plain read too, so a server that is not followed can still be stopped while
    // it is being read.
    stopServerAction_->setEnabled(server_->IsReading() || server_->IsFollowing());
    UpdateTitle();
}

QString TelemetryWindow::ServerText() const {
    return status_->ServerText();
}

void TelemetryWindow::OnLinkChanged() {
    // No line joins the frames before and after an outage.
    const qint64 last = live_->Counts().lastMillis;
    // Without a positive time of a last frame there is no point to break the line after. The cast
    // comes before the division to keep the fraction: 1500 gives 1.5, where whole numbers would
    // give 1.
    if (live_->Link() == LinkState::Lost && last > 0) {
        plots_->BreakAfter(static_cast<double>(last) / 1000);
    }
    UpdateLiveActions();
}

void TelemetryWindow::OnLiveFailed() {
    // The run has ended by itself, so unlike StopListening this does not stop live_; it ends the
    // submission that went with the run and brings actions and title up to date.
    submission_->Stop();
    UpdateLiveActions();
    UpdateTitle();
}

void TelemetryWindow::UpdateLiveActions() {
    stopAction_->setEnabled(live_->IsListening());
    // Follows CanReconnect rather than IsListening, so it has to be refreshed on each change of
    // the link and not just when a run starts or stops.
    reconnectAction_->setEnabled(live_->CanReconnect());
}

QString TelemetryWindow::LiveText() const {
    return status_->LiveText();
}

QString TelemetryWindow::SubmissionText() const {
    return status_->SubmissionText();
}

}  // namespace velkor::telemetry
