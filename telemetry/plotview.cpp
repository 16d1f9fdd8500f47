// SPDX-License-Identifier: GPL-3.0-or-later
#include "plotview.h"

#include <QDateTime>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <limits>

#include "timeticker.h"
#include "valueticker.h"

namespace velkor::telemetry {

namespace {

// Pixels between a click, or the pointer, and a line that still count as on it.
constexpr double kClickTolerance = 6;
constexpr double kHoverTolerance = 8;

QString TimeText(double seconds, bool milliseconds) {
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(std::llround(seconds * 1000), Qt::UTC);
    return time.toString(milliseconds ? "yyyy-MM-dd HH:mm:ss.zzz" : "yyyy-MM-dd HH:mm:ss");
}

}  // namespace

PlotView::PlotView(QWidget* parent) : QCustomPlot(parent), ticker_(new TimeTicker) {
    setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    setAntialiasedElements(QCP::aeNone);
    setAntialiasedElement(QCP::aePlottables);
    setMouseTracking(true);
    SetCharts({}, {});
}

QCPLegend* PlotView::AddLegend(int row) {
    auto* legend = new QCPLegend;
    plotLayout()->addElement(row, 0, legend);
    legend->setLayer("legend");
    legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
    legend->setWrap(4);
    legend->setBorderPen(Qt::NoPen);
    legend->setMargins(QMargins(4, 2, 4, 0));
    return legend;
}

QCPAxisRect* PlotView::AddChart() {
    auto* rect = new QCPAxisRect(this);
    plotLayout()->addElement(static_cast<int>(2 * charts_.size() + 1), 0, rect);
    rect->setMarginGroup(QCP::msLeft | QCP::msRight, margins_);
    rect->setRangeDrag(Qt::Horizontal);
    rect->setRangeZoom(Qt::Horizontal);
    QCPAxis* time = rect->axis(QCPAxis::atBottom);
    rect->setRangeDragAxes(time, nullptr);
    rect->setRangeZoomAxes(time, nullptr);
    time->setTicker(ticker_);
    // One time range for the stack, its times under every chart, so that a
    // chart scrolled to on its own still tells them.
    connect(time, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
            [this, time](const QCPRange& range) { UserMovedTime(range, time); });
    charts_.push_back(rect);
    return rect;
}

QCPAxis* PlotView::ValueAxisFor(QCPAxisRect* rect, std::map<QString, QCPAxis*>& axes,
                                const QString& unit) {
    if (const auto found = axes.find(unit); found != axes.end()) return found->second;
    // The first unit on the left, the second on the right, then alternating outwards.
    QCPAxis* axis = nullptr;
    if (axes.empty()) {
        axis = rect->axis(QCPAxis::atLeft);
    } else if (axes.size() == 1) {
        axis = rect->axis(QCPAxis::atRight);
        axis->setVisible(true);
    } else {
        axis = rect->addAxis(axes.size() % 2 == 0 ? QCPAxis::atLeft : QCPAxis::atRight);
    }
    axis->setTicker(QSharedPointer<ValueTicker>::create());
    axis->setLabel(unit.isEmpty() ? tr("count") : unit);
    axis->setTickLabels(true);
    axes.emplace(unit, axis);
    return axis;
}

void PlotView::SetCharts(std::vector<std::vector<PlotField>> charts, const QString& timeTitle) {
    clearPlottables();
    clearItems();
    plotLayout()->clear();
    charts_.clear();
    delete margins_;
    margins_ = new QCPMarginGroup(this);
    fields_.clear();
    drawn_.clear();
    if (charts.empty()) charts.emplace_back();
    for (std::size_t c = 0; c < charts.size(); ++c) {
        // The legend in a row of its own above its chart: never over the lines, never cut.
        // A chart without fields has none: an empty legend would hold the
        // chart to the legend's own width.
        QCPLegend* legend = charts[c].empty() ? nullptr : AddLegend(static_cast<int>(2 * c));
        QCPAxisRect* rect = AddChart();
        plotLayout()->setRowStretchFactor(static_cast<int>(2 * c), 0.001);
        std::map<QString, QCPAxis*> axes;
        for (PlotField& field : charts[c]) {
            QCPAxis* valueAxis = ValueAxisFor(rect, axes, field.unit);
            QCPAxis* timeAxis = rect->axis(QCPAxis::atBottom);
            auto* line = new QCPGraph(timeAxis, valueAxis);
            QPen pen(field.color);
            pen.setWidthF(1);
            line->setPen(pen);
            line->setName(field.title);
            line->setSelectable(QCP::stNone);
            line->removeFromLegend();
            line->addToLegend(legend);
            auto* mark = new QCPGraph(timeAxis, valueAxis);
            mark->setLineStyle(QCPGraph::lsNone);
            mark->setScatterStyle(
                QCPScatterStyle(QCPScatterStyle::ssCircle, QPen(Qt::black), field.color, 9));
            mark->setSelectable(QCP::stNone);
            mark->removeFromLegend();
            drawn_.push_back({line, mark, valueAxis});
            fields_.push_back(std::move(field));
        }
        if (charts[c].size() == 1)
            AddLimitBands(rect, drawn_.back().valueAxis, fields_.back().limits);
    }
    // The time's title in a row of its own under the stack, so that every
    // chart of it keeps the same height.
    timeTitle_ = new QCPTextElement(this, timeTitle);
    const int titleRow = static_cast<int>(2 * charts_.size());
    plotLayout()->addElement(titleRow, 0, timeTitle_);
    plotLayout()->setRowStretchFactor(titleRow, 0.001);
    stale_ = true;
    FitTickCounts();
    ResetZoom();
}

// The zones past a field's bounds as bands across the chart, behind the
// lines: the value axis places them, the chart's width spans them. A zone
// open at one end reaches just past the axis' range, kept up as the range
// changes (a coordinate far outside would overflow the painter).
void PlotView::AddLimitBands(QCPAxisRect* rect, QCPAxis* valueAxis, const Limits& limits) {
    const QColor yellow(255, 200, 0, 45);
    const QColor red(255, 0, 0, 40);
    const auto band = [&](std::optional<double> from, std::optional<double> to, QColor colour) {
        auto* item = new QCPItemRect(this);
        item->setLayer("grid");
        item->setClipAxisRect(rect);
        item->setClipToAxisRect(true);
        item->setPen(Qt::NoPen);
        item->setBrush(colour);
        item->setSelectable(false);
        for (QCPItemPosition* corner : {item->topLeft, item->bottomRight}) {
            corner->setAxisRect(rect);
            corner->setAxes(rect->axis(QCPAxis::atBottom), valueAxis);
            corner->setTypeX(QCPItemPosition::ptAxisRectRatio);
            corner->setTypeY(QCPItemPosition::ptPlotCoords);
        }
        const auto place = [item, from, to](const QCPRange& range) {
            const double room = std::max(range.size(), 1e-9);
            const auto within = [&](std::optional<double> bound, double open) {
                return std::clamp(bound.value_or(open), range.lower - room, range.upper + room);
            };
            item->topLeft->setCoords(0, within(to, range.upper + room));
            item->bottomRight->setCoords(1, within(from, range.lower - room));
        };
        place(valueAxis->range());
        connect(valueAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), item, place);
    };
    if (limits.redLow) band(std::nullopt, limits.redLow, red);
    if (limits.yellowLow) band(limits.redLow, limits.yellowLow, yellow);
    if (limits.yellowHigh) band(limits.yellowHigh, limits.redHigh, yellow);
    if (limits.redHigh) band(limits.redHigh, std::nullopt, red);
}

QString PlotView::TimeTitle() const {
    return timeTitle_->text();
}

QCPAxis* PlotView::TimeAxis() const {
    return charts_.back()->axis(QCPAxis::atBottom);
}

std::pair<double, double> PlotView::TimeRange() const {
    const QCPRange range = TimeAxis()->range();
    return {range.lower, range.upper};
}

void PlotView::SetTimeRange(double x0, double x1) {
    {
        const QScopedValueRollback quiet(settingTime_, true);
        for (QCPAxisRect* rect : charts_) rect->axis(QCPAxis::atBottom)->setRange(x0, x1);
    }
    Reduce();
    replot(rpQueuedReplot);
}

void PlotView::UserMovedTime(const QCPRange& range, QCPAxis* from) {
    if (settingTime_) return;
    {
        const QScopedValueRollback quiet(settingTime_, true);
        for (QCPAxisRect* rect : charts_) {
            QCPAxis* time = rect->axis(QCPAxis::atBottom);
            if (time != from) time->setRange(range);
        }
    }
    Reduce();
    replot(rpQueuedReplot);
    emit TimeRangeChanged(range.lower, range.upper);
}

std::optional<std::pair<double, double>> PlotView::DataSpan() const {
    std::optional<std::pair<double, double>> span;
    for (const PlotField& field : fields_) {
        if (field.series->Size() == 0) continue;
        const double first = field.series->MinX(), last = field.series->MaxX();
        span = span ? std::pair(std::min(span->first, first), std::max(span->second, last))
                    : std::pair(first, last);
    }
    return span;
}

void PlotView::ResetZoom(double room) {
    const double now = static_cast<double>(QDateTime::currentSecsSinceEpoch());
    const auto [x0, x1] = DataSpan().value_or(std::pair(now, now + 3600));
    // The data's span, with a little room so that the first and last points
    // do not sit on the frame; one point gets a minute around it.
    const double pad = x1 > x0 ? (x1 - x0) * 0.01 : 30;
    {
        const QScopedValueRollback quiet(settingTime_, true);
        for (QCPAxisRect* rect : charts_) {
            rect->axis(QCPAxis::atBottom)->setRange(x0 - pad, x1 + pad + (x1 - x0) * room);
        }
    }
    // Every point in view: the value axes span the fields' extremes, known
    // without reducing, so the charts are laid out for their labels first
    // and reduced once, for their width.
    std::map<QCPAxis*, std::pair<double, double>> ranges;
    for (std::size_t f = 0; f < fields_.size(); ++f) {
        const FieldSeries& series = *fields_[f].series;
        if (series.Size() > 0) Widen(ranges, drawn_[f].valueAxis, series.MinY(), series.MaxY());
    }
    SetValueRanges(ranges);
    updateLayout();
    Reduce();
    replot(rpQueuedReplot);
}

void PlotView::DataChanged() {
    stale_ = true;
    Reduce();
    replot(rpQueuedReplot);
}

bool PlotView::ShowsAllPoints() const {
    const auto span = DataSpan();
    if (!span) return true;
    const auto [x0, x1] = *span;
    const auto [shown0, shown1] = TimeRange();
    return shown0 <= x0 && x1 <= shown1 && 2 * (x1 - x0) >= shown1 - shown0;
}

void PlotView::PointsAppended(bool follow) {
    // Room for a tenth of the span to come: following a live run widens the
    // range, and so reduces every point shown again, once in a while only.
    constexpr double kRoom = 0.1;
    if (follow && !ShowsAllPoints()) return ResetZoom(kRoom);
    const auto [x0, x1] = TimeRange();
    if (stale_ || drawnRange_ != std::pair(x0, x1) || drawnWidth_ != charts_.front()->width()) {
        return DataChanged();
    }
    bool changed = false;
    for (std::size_t f = 0; f < fields_.size(); ++f) {
        if (fields_[f].series->Size() == drawn_[f].points) continue;
        ReduceNewPoints(f);
        changed = true;
    }
    if (!changed) return;
    FitValueAxes();
    replot(rpQueuedReplot);
}

void PlotView::ReduceNewPoints(std::size_t f) {
    const FieldSeries& series = *fields_[f].series;
    Drawn& drawn = drawn_[f];
    if (drawn.points == 0) return ReduceField(f);
    const auto [x0, x1] = TimeRange();
    // Points that went back in time were merged in among those drawn: from
    // the earliest of them on.
    const double merged = series.EarliestMergedSince(drawn.points);
    const double last = std::min(drawn.lastX, merged);
    // Drawn up to the first point beyond the right edge: points after it are not shown.
    const auto& drawnData = *drawn.line->data();
    const double beyond = drawnData.isEmpty() ? x1 : (drawnData.constEnd() - 1)->key;
    if (last >= x1 && merged >= beyond) return NoteDrawn(f);
    // The pixel columns from the one of the last point drawn on are made
    // anew; the lines before them stay as they were.
    const int columns = std::max(1, drawnWidth_);
    const double width = (x1 - x0) / columns;
    const int column =
        std::clamp(static_cast<int>((std::max(last, x0) - x0) / width), 0, columns - 1);
    const double from = x0 + column * width;
    QVector<QCPGraphData> data;
    for (const QCPGraphData& point : *drawn.line->data()) {
        if (point.key >= from) break;
        data.append(point);
    }
    while (!data.isEmpty() && std::isnan(data.back().value)) data.removeLast();
    // The new lines begin with the last point before `from`, kept above;
    // a break after it stays.
    const QVector<QCPGraphData> after = GraphData(series.Lines(from, x1, columns - column));
    auto next = after.begin();
    bool broken = false;
    for (; next != after.end() && (std::isnan(next->value) || next->key < from); ++next) {
        broken = broken || std::isnan(next->value);
    }
    if (broken && !data.isEmpty()) data.append({data.back().key, qQNaN()});
    for (; next != after.end(); ++next) data.append(*next);
    drawn.line->data()->set(data, true);
    NoteDrawn(f);
}

void PlotView::NoteDrawn(std::size_t f) {
    const FieldSeries& series = *fields_[f].series;
    drawn_[f].points = series.Size();
    drawn_[f].lastX = series.MaxX();
}

void PlotView::resizeEvent(QResizeEvent* event) {
    FitTickCounts();
    QCustomPlot::resizeEvent(event);
}

void PlotView::FitTickCounts() {
    // Time labels a readable distance apart: about 110 pixels each.
    ticker_->setTickCount(std::clamp(width() / 110, 2, 10));
}

bool PlotView::FitValueTicks() {
    bool changed = false;
    for (const Drawn& drawn : drawn_) {
        auto* ticker = static_cast<ValueTicker*>(drawn.valueAxis->ticker().data());
        changed = ticker->SetLength(drawn.valueAxis->axisRect()->height()) || changed;
    }
    return changed;
}

void PlotView::updateLayout() {
    QCustomPlot::updateLayout();
    // Value ticks are spaced by the charts' heights, known once laid out:
    // for new heights they are made again (the heights stay as they are).
    if (FitValueTicks()) {
        QCustomPlot::updateLayout();
        // The value ranges widened for three ticks depend on the heights too.
        if (!charts_.empty()) FitValueAxes();
    }
    // A new width: reduced anew (the value ranges depend on the range alone).
    if (!charts_.empty() && charts_.front()->width() != drawnWidth_) Reduce();
}

void PlotView::Reduce() {
    const auto [x0, x1] = TimeRange();
    const int width = charts_.front()->width();
    if (!stale_ && drawnRange_ == std::pair(x0, x1) && drawnWidth_ == width) return;
    stale_ = false;
    drawnRange_ = {x0, x1};
    drawnWidth_ = width;
    for (std::size_t f = 0; f < fields_.size(); ++f) ReduceField(f);
    FitValueAxes();
}

void PlotView::ReduceField(std::size_t f) {
    const auto [x0, x1] = drawnRange_;
    drawn_[f].line->data()->set(
        GraphData(fields_[f].series->Lines(x0, x1, std::max(1, drawnWidth_))), true);
    NoteDrawn(f);
}

QVector<QCPGraphData> PlotView::GraphData(const QList<QList<QPointF>>& lines) const {
    QVector<QCPGraphData> data;
    auto nextBreak = breaks_.begin();
    for (const QList<QPointF>& line : lines) {
        // A value that is not a number breaks the line: no line across a
        // gap, nor across a time reception was broken off.
        if (!data.isEmpty()) data.append({data.back().key, qQNaN()});
        for (const QPointF& point : line) {
            bool broken = false;
            for (; nextBreak != breaks_.end() && *nextBreak <= point.x(); ++nextBreak) {
                broken = broken || (!data.isEmpty() && data.back().key < *nextBreak);
            }
            if (broken && !std::isnan(data.back().value)) {
                data.append({data.back().key, qQNaN()});
            }
            data.append({point.x(), point.y()});
        }
    }
    return data;
}

void PlotView::FitValueAxes() {
    // Each value axis spans what its fields show in the time range: the
    // reduction keeps every pixel column's extremes, so the drawn points do.
    const auto [x0, x1] = TimeRange();
    std::map<QCPAxis*, std::pair<double, double>> ranges;
    for (const Drawn& drawn : drawn_) {
        for (const QCPGraphData& point : *drawn.line->data()) {
            if (std::isnan(point.value) || point.key < x0 || point.key > x1) continue;
            Widen(ranges, drawn.valueAxis, point.value, point.value);
        }
    }
    SetValueRanges(ranges);
}

void PlotView::Widen(std::map<QCPAxis*, std::pair<double, double>>& ranges, QCPAxis* axis,
                     double low, double high) {
    auto [range, fresh] = ranges.try_emplace(axis, low, high);
    range->second.first = std::min(range->second.first, low);
    range->second.second = std::max(range->second.second, high);
}

void PlotView::SetValueRanges(const std::map<QCPAxis*, std::pair<double, double>>& ranges) {
    for (const auto& [axis, range] : ranges) {
        const auto [low, high] = range;
        const double pad = high > low ? (high - low) * 0.08 : std::max(std::abs(low) * 0.05, 0.5);
        // Three value ticks at least on every chart, however short.
        const auto [from, to] =
            ValueTicker::WithThreeTicks(low, high, pad, axis->axisRect()->height());
        axis->setRange(from, to);
    }
}

void PlotView::SetBreaks(std::vector<double> times) {
    std::ranges::sort(times);
    breaks_ = std::move(times);
    DataChanged();
}

void PlotView::ShowRow(std::optional<std::size_t> row) {
    for (std::size_t f = 0; f < fields_.size(); ++f) {
        QVector<QCPGraphData> data;
        if (row) {
            const FieldSeries& series = *fields_[f].series;
            if (const auto point = series.PointOfRow(*row)) {
                data.append({series.X(*point), series.Y(*point)});
            }
        }
        drawn_[f].mark->data()->set(data, true);
    }
    replot(rpQueuedReplot);
}

QList<QList<QPointF>> PlotView::LinesOf(std::size_t field) const {
    QList<QList<QPointF>> lines;
    QList<QPointF> line;
    for (const QCPGraphData& point : *drawn_[field].line->data()) {
        if (std::isnan(point.value)) {
            lines.append(std::exchange(line, {}));
        } else {
            line.append(QPointF(point.key, point.value));
        }
    }
    if (!line.isEmpty()) lines.append(line);
    return lines;
}

std::optional<QPointF> PlotView::MarkOf(std::size_t field) const {
    const auto& data = *drawn_[field].mark->data();
    if (data.isEmpty()) return std::nullopt;
    return QPointF(data.constBegin()->key, data.constBegin()->value);
}

QPointF PlotView::PixelOf(std::size_t field, std::size_t point) const {
    const FieldSeries& series = *fields_[field].series;
    return drawn_[field].line->coordsToPixels(series.X(point), series.Y(point));
}

std::optional<PlotView::Nearby> PlotView::NearbyPoint(const QPointF& pos, double tolerance) const {
    std::optional<Nearby> nearest;
    double best = tolerance;
    for (std::size_t f = 0; f < fields_.size(); ++f) {
        const QCPGraph* line = drawn_[f].line;
        if (!line->keyAxis()->axisRect()->rect().contains(pos.toPoint())) continue;
        const double distance = line->selectTest(pos, false);
        if (distance < 0 || distance > best) continue;
        const FieldSeries& series = *fields_[f].series;
        if (series.Size() == 0) continue;
        best = distance;
        nearest = Nearby{f, series.Nearest(line->keyAxis()->pixelToCoord(pos.x()))};
    }
    return nearest;
}

QString PlotView::ReadoutAt(const QPointF& pos) const {
    const auto nearby = NearbyPoint(pos, kHoverTolerance);
    if (!nearby) return {};
    const PlotField& field = fields_[nearby->field];
    const double value = field.series->Y(nearby->point);
    QString text = QString::number(value, 'f', field.decimals);
    if (!field.unit.isEmpty()) text += " " + field.unit;
    const QString time = TimeText(field.series->X(nearby->point), field.series->Fractional());
    return tr("%1 UTC\n%2: %3").arg(time, field.label, text);
}

void PlotView::mousePressEvent(QMouseEvent* event) {
    pressedAt_ = event->pos();
    QCustomPlot::mousePressEvent(event);
}

void PlotView::mouseReleaseEvent(QMouseEvent* event) {
    QCustomPlot::mouseReleaseEvent(event);
    // A click, not the end of a drag.
    if (event->button() != Qt::LeftButton || (event->pos() - pressedAt_).manhattanLength() > 3)
        return;
    if (const auto nearby = NearbyPoint(event->position(), kClickTolerance)) {
        emit RowClicked(fields_[nearby->field].series->RowOf(nearby->point));
    }
}

void PlotView::mouseMoveEvent(QMouseEvent* event) {
    QCustomPlot::mouseMoveEvent(event);
    if (event->buttons() != Qt::NoButton) return;
    const QString text = ReadoutAt(event->position());
    if (text.isEmpty()) {
        QToolTip::hideText();
    } else {
        QToolTip::showText(event->globalPosition().toPoint(), text, this);
    }
}

}  // namespace velkor::telemetry
