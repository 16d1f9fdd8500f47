// SPDX-License-Identifier: GPL-3.0-or-later
#include "plotarea.h"

#include <QAbstractItemView>
#include <QActionGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QScrollArea>
#include <QSvgGenerator>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

#include "columntitles.h"
#include "settings.h"

namespace velkor::telemetry {

namespace {

constexpr int kColumnRole = Qt::UserRole;
// A stacked chart keeps this height; more charts than fit scroll.
constexpr int kStackedChartHeight = 160;

// The button takes its text, checked state and clicks from the action, so it stays in step with
// any other place that shows the action. It is created without a parent; the layout it is added to
// gives it one.
QToolButton* ButtonFor(QAction* action) {
    auto* button = new QToolButton;
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

}  // namespace

PlotArea::PlotArea(QWidget* parent)
    : QWidget(parent),
      fieldList_(new QListWidget),
      passChoice_(new QComboBox),
      passModel_(new PassChoiceModel(this)),
      stackedAction_(new QAction(tr("&Stacked charts"), this)),
      receptionAction_(new QAction(tr("Plot against &reception time"), this)),
      satelliteAction_(new QAction(tr("Plot against &satellite time"), this)),
      resetAction_(new QAction(tr("&Reset zoom"), this)),
      scroll_(new QScrollArea),
      view_(new PlotView) {
    stacked_ = Settings().StackedCharts();
    stackedAction_->setCheckable(true);
    stackedAction_->setChecked(stacked_);
    auto* times = new QActionGroup(this);
    for (QAction* action : {receptionAction_, satelliteAction_}) {
        action->setCheckable(true);
        times->addAction(action);
    }
    receptionAction_->setChecked(true);
    receptionAction_->setIconText(tr("Reception time"));
    satelliteAction_->setIconText(tr("Satellite time"));
    resetAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
    fieldList_->setToolTip(tr("Fields to plot"));
    fieldList_->setMinimumHeight(60);
    // Thousands of passes: the box's width is not measured over every item.
    passChoice_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    passChoice_->setMinimumContentsLength(24);
    passChoice_->setModel(passModel_);
    // The list opens wide enough for a pass's whole text.
    passChoice_->view()->setMinimumWidth(
        passChoice_->fontMetrics().horizontalAdvance(
            "    23:59:59 to 2024-09-05 00:09:59, 99999 frames, 999 stations") +
        40);
    passChoice_->setToolTip(
        tr("Days and their passes, the newest first: type a date to find "
           "its day"));

    auto* timeButtons = new QHBoxLayout;
    timeButtons->addWidget(ButtonFor(receptionAction_));
    timeButtons->addWidget(ButtonFor(satelliteAction_));
    auto* side = new QVBoxLayout;
    side->addWidget(new QLabel(tr("Fields")));
    side->addWidget(fieldList_, 1);
    side->addWidget(new QLabel(tr("Passes (UTC)")));
    side->addWidget(passChoice_);
    side->addWidget(new QLabel(tr("Plotted against (UTC)")));
    side->addLayout(timeButtons);
    side->addWidget(ButtonFor(stackedAction_));
    side->addWidget(ButtonFor(resetAction_));
    auto* sideWidget = new QWidget;
    sideWidget->setLayout(side);
    sideWidget->setFixedWidth(250);
    side->setContentsMargins(4, 0, 0, 0);

    // Whatever is plotted, the plots take the room they are given: charts
    // that need more scroll instead of growing the window.
    scroll_->setWidget(view_);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setMinimumHeight(kStackedChartHeight);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(sideWidget);
    layout->addWidget(scroll_, 1);

    connect(fieldList_, &QListWidget::itemChanged, this, [this] {
        QStringList names;
        for (const std::size_t column : PlottedColumns()) {
            names.append(QString::fromLatin1(data_->Table().Columns()[column].name));
        }
        Settings().SetPlotFields(names);
        Rebuild();
        emit FieldsChanged();
    });
    connect(passChoice_, &QComboBox::activated, this, &PlotArea::ChoosePass);
    connect(stackedAction_, &QAction::toggled, this, &PlotArea::SetStacked);
    connect(receptionAction_, &QAction::triggered, this,
            [this] { SetTimeAxis(TimeAxis::Reception); });
    connect(satelliteAction_, &QAction::triggered, this,
            [this] { SetTimeAxis(TimeAxis::Satellite); });
    connect(resetAction_, &QAction::triggered, this, &PlotArea::ResetZoom);
    connect(view_, &PlotView::RowClicked, this, &PlotArea::RowClicked);
    connect(view_, &PlotView::TimeRangeChanged, this, [this] { showsAll_ = false; });
    Rebuild();
}

void PlotArea::SetTable(std::unique_ptr<TablePlots> plots) {
    passModel_->SetPasses(nullptr);
    // The series shown go when the charts no longer draw them, at the end.
    data_.swap(plots);
    if (data_) {
        data_->Extend();  // what was not made beforehand
        passModel_->SetPasses(&data_->Passes());
    }
    FillFieldList();
    Rebuild();
}

const PassList& PlotArea::Passes() const {
    static const PassList kNone;
    return data_ ? data_->Passes() : kNone;
}

void PlotArea::ChoosePass(int index) {
    const std::optional<PassSpan> span = passModel_->SpanAt(index);
    if (!span) {
        ResetZoom();
        return;
    }
    // A little room before and after, so that the first and last frames show.
    const double pad = std::max(10.0, static_cast<double>(span->end - span->start) * 0.03);
    ShowTime(static_cast<double>(span->start) - pad, static_cast<double>(span->end) + pad);
    emit PassChosen(span->firstRow);
}

void PlotArea::Refresh() {
    if (!data_) return;
    // New rows (live): the series take them where they are, so the charts
    // stay and keep a zoom the user chose; a view of everything grows with them.
    data_->Extend();
    passModel_->PassesExtended();
    // The first reception time of a live run turns the plots to reception time.
    if (DrawnAxis() != drawnAxis_) {
        Rebuild();
        return;
    }
    view_->PointsAppended(showsAll_);
}

void PlotArea::FillFieldList() {
    const QSignalBlocker blocker(fieldList_);
    fieldList_->clear();
    if (!data_) return;
    const QStringList chosen = Settings().PlotFields();
    const auto& columns = data_->Table().Columns();
    for (const std::size_t c : PlottableColumns(data_->Table())) {
        const QString name = QString::fromLatin1(columns[c].name);
        auto* item = new QListWidgetItem(ColumnTitle(columns[c]), fieldList_);
        item->setToolTip(name);
        item->setData(kColumnRole, static_cast<qulonglong>(c));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(chosen.contains(name) ? Qt::Checked : Qt::Unchecked);
        item->setForeground(FieldColor(columns, c));
    }
}

std::vector<std::size_t> PlotArea::PlottedColumns() const {
    std::vector<std::size_t> columns;
    for (int i = 0; i < fieldList_->count(); ++i) {
        const QListWidgetItem* item = fieldList_->item(i);
        if (item->checkState() == Qt::Checked) {
            columns.push_back(item->data(kColumnRole).toULongLong());
        }
    }
    return columns;
}

void PlotArea::PlotFields(const QStringList& names) {
    {
        const QSignalBlocker blocker(fieldList_);
        for (int i = 0; i < fieldList_->count(); ++i) {
            QListWidgetItem* item = fieldList_->item(i);
            item->setCheckState(names.contains(item->toolTip()) ? Qt::Checked : Qt::Unchecked);
        }
    }
    Settings().SetPlotFields(names);
    Rebuild();
    emit FieldsChanged();
}

void PlotArea::SetTimeAxis(TimeAxis axis) {
    (axis == TimeAxis::Reception ? receptionAction_ : satelliteAction_)->setChecked(true);
    if (axis == axis_) return;
    axis_ = axis;
    Rebuild();
}

TimeAxis PlotArea::DrawnAxis() const {
    return data_ ? data_->DrawnAxis(axis_) : axis_;
}

void PlotArea::SetStacked(bool stacked) {
    stackedAction_->setChecked(stacked);
    if (stacked == stacked_) return;
    stacked_ = stacked;
    Settings().SetStackedCharts(stacked);
    Rebuild();
}

const FieldSeries& PlotArea::SeriesOf(std::size_t column) {
    return data_->SeriesOf(column, drawnAxis_);
}

void PlotArea::SetLimits(const LimitsTable& limits) {
    limits_ = limits;
    Rebuild();
}

void PlotArea::Rebuild() {
    // The time range is one for every view: charts made anew (stacked or
    // not, other fields, a table merged again) keep the one chosen, on the
    // same time axis.
    const TimeAxis drawnBefore = std::exchange(drawnAxis_, DrawnAxis());
    const bool keepRange = !showsAll_ && data_ && drawnBefore == drawnAxis_;
    const auto [x0, x1] = view_->TimeRange();
    std::vector<PlotField> fields;
    if (data_) {
        const auto& columns = data_->Table().Columns();
        for (const std::size_t column : PlottedColumns()) {
            const TelemetryColumn& c = columns[column];
            fields.push_back({ColumnTitle(c), ColumnLabel(c), UnitText(c),
                              c.field->kind == FieldKind::Power ? 1 : c.field->decimals,
                              &SeriesOf(column), FieldColor(columns, column),
                              limits_.Of(*c.field)});
        }
    }
    QString timeTitle = tr("Reception time (UTC)");
    if (drawnAxis_ == TimeAxis::Satellite) {
        timeTitle = axis_ == TimeAxis::Satellite
                        ? tr("Satellite time (UTC)")
                        : tr("Satellite time (UTC): the captures hold no reception times");
    }
    std::vector<std::vector<PlotField>> charts;
    if (stacked_) {
        for (PlotField& field : fields) charts.push_back({std::move(field)});
    } else {
        charts.push_back(std::move(fields));
    }
    view_->SetCharts(std::move(charts), timeTitle);
    // Breaks in reception say nothing of the satellite's clock.
    if (drawnAxis_ == TimeAxis::Reception && !breaks_.empty()) view_->SetBreaks(breaks_);
    FitHeight();
    showsAll_ = !keepRange;
    if (keepRange) view_->SetTimeRange(x0, x1);
}

void PlotArea::FitHeight() {
    // Stacked charts keep a readable height each and scroll when there are
    // many; the plots never ask the window for more room.
    const int charts = static_cast<int>(view_->ChartCount());
    // Five charts ask for 650 pixels; a single one asks for nothing and fills the space there is.
    view_->setMinimumHeight(charts > 1 ? charts * kStackedChartHeight : 0);
}

void PlotArea::ResetZoom() {
    showsAll_ = true;
    view_->ResetZoom();
}

// Breaks are collected whichever axis is drawn, so that Rebuild can show them once reception time
// is back. A last frame at 100.250 puts the break at 100.2505.
void PlotArea::BreakAfter(double time) {
    // Just after the last frame before the break, before any frame after it.
    breaks_.push_back(time + 0.0005);
    if (drawnAxis_ == TimeAxis::Reception) view_->SetBreaks(breaks_);
}

// Clearing showsAll_ keeps rows that arrive later from widening the range chosen here.
void PlotArea::ShowTime(double x0, double x1) {
    showsAll_ = false;
    view_->SetTimeRange(x0, x1);
}

void PlotArea::ShowRow(std::optional<std::size_t> row) {
    view_->ShowRow(row);
}

bool PlotArea::WritePng(QIODevice& device) {
    QImage image = view_->toPixmap().toImage();
    // 96 dots per inch, as the screen shows it.
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    return image.save(&device, "PNG");
}

bool PlotArea::WriteSvg(QIODevice& device) {
    QSvgGenerator svg;
    svg.setOutputDevice(&device);
    svg.setSize(view_->size());
    svg.setViewBox(view_->rect());
    svg.setTitle(tr("VELKOR telemetry"));
    QCPPainter painter;
    if (!painter.begin(&svg)) return false;
    view_->toPainter(&painter, view_->width(), view_->height());
    return painter.end();
}

}  // namespace velkor::telemetry
