#include "plotarea.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QSvgGenerator>
#include <QVBoxLayout>

namespace velkor::telemetry {

namespace {

constexpr int kColumnRole = Qt::UserRole;

// Distinct colours that read on white, one per plotted field in turn.
QColor FieldColor(std::size_t index) {
    static const QColor kColors[] = {QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28),
                                     QColor(0x2c, 0xa0, 0x2c), QColor(0xff, 0x7f, 0x0e),
                                     QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b),
                                     QColor(0xe3, 0x77, 0xc2), QColor(0x17, 0xbe, 0xcf)};
    return kColors[index % std::size(kColors)];
}

const QStringList kDefaultFields = {"obc_temp_c", "battery_temp_c", "external_temp_c"};

}  // namespace

PlotArea::PlotArea(QWidget* parent)
    : QWidget(parent),
      fieldList_(new QListWidget),
      timeChoice_(new QComboBox),
      stackedBox_(new QCheckBox(tr("Stacked charts"))),
      charts_(new QWidget),
      chartsLayout_(new QVBoxLayout(charts_)) {
    timeChoice_->addItem(tr("Reception time"));
    timeChoice_->addItem(tr("Satellite time"));
    auto* reset = new QPushButton(tr("Reset zoom"));
    fieldList_->setToolTip(tr("Fields to plot"));

    auto* side = new QVBoxLayout;
    side->addWidget(new QLabel(tr("Fields")));
    side->addWidget(fieldList_, 1);
    side->addWidget(new QLabel(tr("Plotted against (UTC)")));
    side->addWidget(timeChoice_);
    side->addWidget(stackedBox_);
    side->addWidget(reset);
    chartsLayout_->setContentsMargins(0, 0, 0, 0);
    chartsLayout_->setSpacing(0);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(side);
    layout->addWidget(charts_, 1);
    fieldList_->setFixedWidth(230);

    connect(fieldList_, &QListWidget::itemChanged, this, [this] {
        QStringList names;
        for (const std::size_t column : PlottedColumns()) {
            names.append(QString::fromLatin1(table_->Columns()[column].name));
        }
        QSettings().setValue("plot/fields", names);
        Rebuild();
        emit FieldsChanged();
    });
    connect(timeChoice_, &QComboBox::currentIndexChanged, this, [this](int index) {
        SetTimeAxis(index == 0 ? TimeAxis::Reception : TimeAxis::Satellite);
    });
    connect(stackedBox_, &QCheckBox::toggled, this, &PlotArea::SetStacked);
    connect(reset, &QPushButton::clicked, this, &PlotArea::ResetZoom);
}

void PlotArea::SetTable(const TelemetryTable* table) {
    table_ = table;
    series_.clear();
    FillFieldList();
    Rebuild();
}

void PlotArea::Refresh() {
    // New rows (live): the series are made again where they are, so the charts
    // stay and keep a zoom the user chose; a view of everything grows with them.
    for (auto& [column, series] : series_) *series = FieldSeries(*table_, column, axis_);
    for (PlotPanel* panel : panels_) panel->DataChanged();
    if (showsAll_) ResetZoom();
}

void PlotArea::FillFieldList() {
    const QSignalBlocker blocker(fieldList_);
    fieldList_->clear();
    if (table_ == nullptr) return;
    const QStringList chosen = QSettings().value("plot/fields", kDefaultFields).toStringList();
    const auto& columns = table_->Columns();
    for (std::size_t c = 0; c < columns.size(); ++c) {
        if (columns[c].kind != ColumnKind::Field || !IsMeasurement(*columns[c].field)) continue;
        const QString name = QString::fromLatin1(columns[c].name);
        auto* item = new QListWidgetItem(name, fieldList_);
        item->setData(kColumnRole, static_cast<qulonglong>(c));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(chosen.contains(name) ? Qt::Checked : Qt::Unchecked);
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
            item->setCheckState(names.contains(item->text()) ? Qt::Checked : Qt::Unchecked);
        }
    }
    Rebuild();
    emit FieldsChanged();
}

void PlotArea::SetTimeAxis(TimeAxis axis) {
    if (axis == axis_) return;
    axis_ = axis;
    const QSignalBlocker blocker(timeChoice_);
    timeChoice_->setCurrentIndex(axis == TimeAxis::Reception ? 0 : 1);
    series_.clear();
    Rebuild();
}

void PlotArea::SetStacked(bool stacked) {
    if (stacked == stacked_) return;
    stacked_ = stacked;
    const QSignalBlocker blocker(stackedBox_);
    stackedBox_->setChecked(stacked);
    Rebuild();
}

const FieldSeries& PlotArea::SeriesOf(std::size_t column) {
    auto& series = series_[column];
    if (!series) series = std::make_unique<FieldSeries>(*table_, column, axis_);
    return *series;
}

void PlotArea::Rebuild() {
    for (PlotPanel* panel : panels_) delete panel;
    panels_.clear();
    if (table_ == nullptr) return;
    std::vector<PlotField> fields;
    std::size_t index = 0;
    for (const std::size_t column : PlottedColumns()) {
        const TelemetryColumn& c = table_->Columns()[column];
        fields.push_back({QString::fromLatin1(c.name), QString::fromStdString(UnitOf(*c.field)),
                          &SeriesOf(column), FieldColor(index++)});
    }
    const QString timeTitle =
        axis_ == TimeAxis::Reception ? tr("Reception time (UTC)") : tr("Satellite time (UTC)");
    std::vector<std::vector<PlotField>> groups;
    if (stacked_) {
        for (const PlotField& field : fields) groups.push_back({field});
    } else {
        groups.push_back(std::move(fields));
    }
    for (auto& group : groups) {
        auto* panel = new PlotPanel(charts_);
        chartsLayout_->addWidget(panel);
        panel->SetFields(std::move(group), timeTitle);
        if (stacked_) panel->MakeCompact(&group == &groups.back());
        connect(panel, &PlotPanel::RowClicked, this, &PlotArea::RowClicked);
        connect(panel, &PlotPanel::TimeRangeChanged, this,
                [this, panel](double x0, double x1) { SyncTime(panel, x0, x1); });
        panels_.push_back(panel);
    }
    ResetZoom();
}

void PlotArea::SyncTime(PlotPanel* from, double x0, double x1) {
    showsAll_ = false;
    // Stacked charts share one time range.
    for (PlotPanel* panel : panels_) {
        if (panel != from) panel->SetTimeRange(x0, x1);
    }
}

void PlotArea::ResetZoom() {
    showsAll_ = true;
    for (PlotPanel* panel : panels_) panel->ResetZoom();
    if (panels_.size() > 1) {
        double x0 = panels_.front()->TimeRange().first, x1 = panels_.front()->TimeRange().second;
        for (PlotPanel* panel : panels_) {
            x0 = std::min(x0, panel->TimeRange().first);
            x1 = std::max(x1, panel->TimeRange().second);
        }
        for (PlotPanel* panel : panels_) panel->SetTimeRange(x0, x1);
    }
}

void PlotArea::ShowRow(std::optional<std::size_t> row) {
    for (PlotPanel* panel : panels_) panel->ShowRow(row);
}

bool PlotArea::ExportPng(const QString& path) const {
    return charts_->grab().save(path, "PNG");
}

bool PlotArea::ExportSvg(const QString& path) const {
    QSvgGenerator svg;
    svg.setFileName(path);
    svg.setSize(charts_->size());
    svg.setViewBox(charts_->rect());
    svg.setTitle(tr("VELKOR telemetry"));
    QPainter painter;
    if (!painter.begin(&svg)) return false;
    charts_->render(&painter);
    return painter.end();
}

}  // namespace velkor::telemetry
