/*
 * Turns fields into chart series and keeps them matched to the visible time range and the width of
 * the plot. SetFields builds the axes, lines and marks, and ResetZoom then picks round ranges for
 * them. SetTimeRange and the time axis's own range signal both end in Redraw, which asks the
 * fields' series for reduced lines and puts them into line objects that are reused. redrawing_
 * mutes that signal while the code itself moves the axis, and stale_ forces a redraw when range
 * and width are unchanged. The series are borrowed, so they must outlive their use here.
 */
#include "plotpanel.h"

#include <QDateTime>
#include <QLegendMarker>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace velkor::telemetry {

namespace {

// Cut to whole milliseconds, so a range read back from the axis can differ slightly from the one
// that was set.
QDateTime AtSeconds(double seconds) {
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(seconds * 1000), Qt::UTC);
}

double SecondsOf(const QDateTime& time) {
    return static_cast<double>(time.toMSecsSinceEpoch()) / 1000;
}

// Lines of one field at most: each is an item of the chart, and a chart of
// hundreds of items redraws slowly.
constexpr int kMostLines = 64;

// The smallest round step between time ticks that puts at most eight
// intervals on a range of this many seconds.
double TickStep(double span) {
    static const double kSteps[] = {
        10,    15,    30,    60,    120,    300,    600,     900,     1800,    3600,     7200,
        10800, 21600, 43200, 86400, 172800, 604800, 1209600, 2592000, 7776000, 15552000, 31536000};
    // A span of 3600 s gives 12 intervals at 300 but 6 at 600, so the step is 600.
    for (const double step : kSteps) {
        if (span / step <= 8) return step;
    }
    // Beyond the table the step is a whole number of 365-day years: ten of them, divided by 8,
    // make 1.25, rounded up to steps of two years.
    return std::ceil(span / 8 / 31536000) * 31536000;
}

// Label format for a time range of this many seconds.
QString TimeFormat(double span) {
    if (span < 120) return "HH:mm:ss";
    if (span < 2 * 86400) return "HH:mm";
    return "yyyy-MM-dd HH:mm";
}

}  // namespace

PlotPanel::PlotPanel(QWidget* parent)
    : QChartView(parent), chart_(new QChart), timeAxis_(new QDateTimeAxis) {
    chart_->legend()->setAlignment(Qt::AlignTop);
    chart_->setMargins(QMargins(4, 4, 4, 4));
    chart_->addAxis(timeAxis_, Qt::AlignBottom);
    timeAxis_->setTickCount(6);
    setChart(chart_);
    setRenderHint(QPainter::Antialiasing);
    setRubberBand(QChartView::RectangleRubberBand);
    setMinimumHeight(140);
    // Lines are reduced to the plot area's width: a new width, new lines.
    connect(chart_, &QChart::plotAreaChanged, this, [this](const QRectF& area) {
        if (static_cast<int>(area.width()) != drawnWidth_) Redraw();
    });
    // Reached by rubber band and panning, which move the axis directly. Ranges set through
    // SetTimeRange are muted here, so its callers emit TimeRangeChanged themselves where it is
    // wanted.
    connect(timeAxis_, &QDateTimeAxis::rangeChanged, this, [this] {
        if (redrawing_) return;
        Redraw();
        const auto [x0, x1] = TimeRange();
        emit TimeRangeChanged(x0, x1);
    });
}

// Every field needs a non-null series, as the pointers are followed without a check.
void PlotPanel::SetFields(std::vector<PlotField> fields, const QString& timeTitle) {
    chart_->removeAllSeries();
    for (auto& [unit, axis] : axes_) {
        // removeAxis hands the axis back to the caller, so it is deleted here. The series go
        // first, as they are attached to these axes.
        chart_->removeAxis(axis);
        delete axis;
    }
    axes_.clear();
    drawn_.clear();
    fields_ = std::move(fields);
    // The new fields may end up with the same time range and width as the old ones; without this
    // Redraw would return early and leave their lines empty.
    stale_ = true;
    timeAxis_->setTitleText(timeTitle);
    {
        // Sized before the loop, because LineFor looks its entry up in drawn_ and the reference
        // held below must stay valid.
        drawn_.resize(fields_.size());
        // LineFor sets the same flag inside this scope; the rollback restores the earlier value,
        // so it stays true until the loop is done.
        const QScopedValueRollback quiet(redrawing_, true);
        for (std::size_t f = 0; f < fields_.size(); ++f) {
            Drawn& drawn = drawn_[f];
            // Set before LineFor, which attaches the line to this axis.
            drawn.axis = AxisFor(fields_[f].unit);
            LineFor(f, 0);  // the legend's entry
            // A new mark is empty: after SetFields, ShowRow has to be called again to show a
            // selected row.
            drawn.mark = new QScatterSeries;
            drawn.mark->setMarkerSize(9);
            drawn.mark->setColor(fields_[f].color);
            drawn.mark->setBorderColor(Qt::black);
            chart_->addSeries(drawn.mark);
            drawn.mark->attachAxis(timeAxis_);
            drawn.mark->attachAxis(drawn.axis);
            for (QLegendMarker* marker : chart_->legend()->markers(drawn.mark))
                marker->setVisible(false);
        }
    }
    ResetZoom();
}

void PlotPanel::MakeCompact(bool timeTitle) {
    // A legend of one width on every stacked chart keeps their time axes
    // nearly in line (the value labels' widths still differ a little).
    constexpr qreal kLegendWidth = 230;
    chart_->legend()->setAlignment(Qt::AlignRight);
    chart_->legend()->setMinimumWidth(kLegendWidth);
    chart_->legend()->setMaximumWidth(kLegendWidth);
    timeAxis_->setTitleVisible(timeTitle);
}

QValueAxis* PlotPanel::AxisFor(const QString& unit) {
    if (const auto found = axes_.find(unit); found != axes_.end()) return found->second;
    auto* axis = new QValueAxis;
    axis->setTitleText(unit.isEmpty() ? tr("count") : unit);
    axis->setLabelFormat("%.4g");
    // Axes alternate between the left and the right side.
    chart_->addAxis(axis, axes_.size() % 2 == 0 ? Qt::AlignLeft : Qt::AlignRight);
    axes_.emplace(unit, axis);
    return axis;
}

QScatterSeries* PlotPanel::AddDots(std::size_t field, qreal size, const QColor& border) {
    auto* dots = new QScatterSeries;
    dots->setMarkerSize(size);
    dots->setColor(fields_[field].color);
    dots->setBorderColor(border);
    chart_->addSeries(dots);
    dots->attachAxis(timeAxis_);
    dots->attachAxis(drawn_[field].axis);
    for (QLegendMarker* marker : chart_->legend()->markers(dots)) marker->setVisible(false);
    connect(dots, &QScatterSeries::clicked, this,
            [this, field](const QPointF& point) { ClickedAt(field, point); });
    return dots;
}

QLineSeries* PlotPanel::LineFor(std::size_t field, std::size_t index) {
    // Attaching a series to the axes moves their ranges: no redraw from that.
    const QScopedValueRollback quiet(redrawing_, true);
    Drawn& drawn = drawn_[field];
    // Line objects are added until `index` exists and are kept for later redraws.
    while (drawn.lines.size() <= index) {
        auto* line = new QLineSeries;
        line->setName(fields_[field].name);
        QPen pen(fields_[field].color);
        pen.setWidthF(1.5);
        line->setPen(pen);
        chart_->addSeries(line);
        line->attachAxis(timeAxis_);
        line->attachAxis(drawn.axis);
        // Tested before the line is stored, so the field's first line alone keeps its legend
        // entry.
        if (!drawn.lines.empty()) {
            for (QLegendMarker* marker : chart_->legend()->markers(line)) marker->setVisible(false);
        }
        connect(line, &QLineSeries::clicked, this,
                [this, field](const QPointF& point) { ClickedAt(field, point); });
        drawn.lines.push_back(line);
    }
    return drawn.lines[index];
}

void PlotPanel::ResetZoom() {
    double x0 = 0, x1 = 0;
    bool any = false;
    std::map<QString, std::pair<double, double>> ranges;
    for (const PlotField& field : fields_) {
        if (field.series->Size() == 0) continue;
        // The first series with points sets the range outright; taking the minimum with the
        // initial 0 would stretch it back to 1970.
        x0 = any ? std::min(x0, field.series->MinX()) : field.series->MinX();
        x1 = any ? std::max(x1, field.series->MaxX()) : field.series->MaxX();
        any = true;
        auto [range, fresh] =
            ranges.try_emplace(field.unit, field.series->MinY(), field.series->MaxY());
        if (!fresh) {
            range->second.first = std::min(range->second.first, field.series->MinY());
            range->second.second = std::max(range->second.second, field.series->MaxY());
        }
    }
    for (auto& [unit, axis] : axes_) {
        const auto range = ranges.find(unit);
        // A unit whose fields have no points keeps the range its axis has.
        if (range == ranges.end()) continue;
        auto [low, high] = range->second;
        // At least half a unit on each side, so a constant value of 3 gets 2.5 to 3.5 and not an
        // empty range.
        const double pad = std::max((high - low) * 0.05, 0.5);
        axis->setRange(low - pad, high + pad);
        axis->applyNiceNumbers();
    }
    if (!any) x1 = (x0 = QDateTime::currentSecsSinceEpoch()) + 3600;
    // Whole minutes, hours or days at the ticks.
    const double step = TickStep(std::max(x1 - x0, 60.0));
    // Both ends move outwards to a multiple of the step: 1000 to 4600 with step 600 becomes 600 to
    // 4800, seven intervals and eight ticks. The `+ 1` keeps one interval at least: a single point
    // at 1200 has step 10 and gets 1200 to 1210.
    x0 = std::floor(x0 / step) * step;
    x1 = std::max(std::ceil(x1 / step), x0 / step + 1) * step;
    timeAxis_->setTickCount(static_cast<int>(std::lround((x1 - x0) / step)) + 1);
    SetTimeRange(x0, x1);
}

void PlotPanel::SetTimeRange(double x0, double x1) {
    {
        const QScopedValueRollback quiet(redrawing_, true);
        timeAxis_->setRange(AtSeconds(x0), AtSeconds(x1));
    }
    Redraw();
}

// Range and width have not changed, so only stale_ gets the new points past Redraw's early return.
// The value axes are not fitted again here; ResetZoom does that.
void PlotPanel::DataChanged() {
    stale_ = true;
    Redraw();
}

std::pair<double, double> PlotPanel::TimeRange() const {
    return {SecondsOf(timeAxis_->min()), SecondsOf(timeAxis_->max())};
}

void PlotPanel::Redraw() {
    const auto [x0, x1] = TimeRange();
    const int width = static_cast<int>(chart_->plotArea().width());
    // The lines depend on the time range and the width alone.
    if (!stale_ && drawnRange_ == std::pair(x0, x1) && drawnWidth_ == width) return;
    // Recorded before drawing, so a nested call with the same range and width returns at once.
    stale_ = false;
    drawnRange_ = {x0, x1};
    drawnWidth_ = width;
    timeAxis_->setFormat(TimeFormat(x1 - x0));
    // The plot area can have no width before it is laid out, and Lines returns nothing for fewer
    // than one column.
    const int columns = std::max(1, drawnWidth_);
    for (std::size_t f = 0; f < fields_.size(); ++f) {
        const QList<QList<QPointF>> lines = fields_[f].series->Lines(x0, x1, columns);
        for (std::size_t k = 0; k < static_cast<std::size_t>(lines.size()); ++k) {
            LineFor(f, k)->replace(lines[static_cast<qsizetype>(k)]);
        }
        // Lines left over from a redraw with more gaps are emptied, not removed; LinesOf skips
        // them.
        for (std::size_t k = static_cast<std::size_t>(lines.size()); k < drawn_[f].lines.size();
             ++k) {
            if (drawn_[f].lines[k]->count() > 0) drawn_[f].lines[k]->clear();
        }
    }
}

void PlotPanel::ShowRow(std::optional<std::size_t> row) {
    for (std::size_t f = 0; f < fields_.size(); ++f) {
        QList<QPointF> points;
        if (row) {
            if (const auto point = fields_[f].series->PointOfRow(*row)) {
                // The date-time axis counts in milliseconds, the series in seconds.
                points.append(
                    QPointF(fields_[f].series->X(*point) * 1000, fields_[f].series->Y(*point)));
            }
        }
        // An empty list clears the mark, also for a field that has no point in this row.
        drawn_[f].mark->replace(points);
    }
}

QList<QLineSeries*> PlotPanel::LinesOf(std::size_t field) const {
    QList<QLineSeries*> lines;
    for (QLineSeries* line : drawn_[field].lines) {
        if (line->count() > 0) lines.append(line);
    }
    return lines;
}

void PlotPanel::ClickedAt(std::size_t field, const QPointF& point) {
    const FieldSeries& series = *fields_[field].series;
    // Nearest returns 0 for an empty series, and RowOf(0) would then read past its end.
    if (series.Size() == 0) return;
    emit RowClicked(series.RowOf(series.Nearest(point.x() / 1000)));
}

void PlotPanel::wheelEvent(QWheelEvent* event) {
    const QRectF area = chart_->plotArea();
    if (area.width() <= 0 || event->angleDelta().y() == 0) return;
    // The factors are inverses, so one step in and one step out restore the range.
    const double factor = event->angleDelta().y() > 0 ? 0.8 : 1.25;
    const auto [x0, x1] = TimeRange();
    const double at = std::clamp((event->position().x() - area.left()) / area.width(), 0.0, 1.0);
    const double centre = x0 + at * (x1 - x0);
    // The time under the pointer stays in place: on 0 to 100 with the pointer at 25, zooming in
    // gives 5 to 85, where 25 is still a quarter of the way along.
    SetTimeRange(centre - (centre - x0) * factor, centre + (x1 - centre) * factor);
    // Read back from the axis, so listeners get the range it really holds, in whole milliseconds.
    const auto [n0, n1] = TimeRange();
    emit TimeRangeChanged(n0, n1);
    event->accept();
}

void PlotPanel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton || event->button() == Qt::MiddleButton) {
        panFrom_ = event->position().toPoint();
        event->accept();
        return;
    }
    QChartView::mousePressEvent(event);
}

void PlotPanel::mouseMoveEvent(QMouseEvent* event) {
    if (panFrom_) {
        const QPoint now = event->position().toPoint();
        const QPoint moved = now - *panFrom_;
        // Moved along with the pointer, so each event scrolls by its own step and not by the whole
        // drag again.
        panFrom_ = now;
        // The content follows the pointer: dragging right brings in earlier times. x is negated
        // for that, while y is not, since pixels count downwards and values upwards. The value
        // axes scroll too.
        chart_->scroll(-moved.x(), moved.y());
        event->accept();
        return;
    }
    QChartView::mouseMoveEvent(event);
}

void PlotPanel::mouseReleaseEvent(QMouseEvent* event) {
    // Kept from the base class, which zooms out on a right-button release while a rubber band is
    // set.
    if (panFrom_ && (event->button() == Qt::RightButton || event->button() == Qt::MiddleButton)) {
        panFrom_.reset();
        event->accept();
        return;
    }
    QChartView::mouseReleaseEvent(event);
}

}  // namespace velkor::telemetry
