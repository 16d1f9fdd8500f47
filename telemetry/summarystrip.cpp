// SPDX-License-Identifier: GPL-3.0-or-later
#include "summarystrip.h"

#include "columntitles.h"
#include "limitstyle.h"
#include "mergepipeline.h"
#include "plotarea.h"
#include "texts.h"

namespace velkor::telemetry {

namespace {

// Writes the summary as rich text, built anew on each Update from the pipeline's table, its
// statistics and the plotted columns. Update returns early when there is no table, so FieldsText
// and OutOfLimitsText can use the table unchecked and must be called only from there. FrameCount
// alone keeps state between calls, a running count of the rows that stations brought. SpanText
// chooses its units by length: 59 s stays in seconds, 90061 s becomes 25 h 1 min, and from 172800
// s on only whole days are given.
QString SpanText(std::int64_t seconds) {
    if (seconds < 60) return QObject::tr("%1 s").arg(seconds);
    if (seconds < 3600) return QObject::tr("%1 min %2 s").arg(seconds / 60).arg(seconds % 60);
    if (seconds < 2 * 86400)
        return QObject::tr("%1 h %2 min").arg(seconds / 3600).arg(seconds / 60 % 60);
    return QObject::tr("%1 days").arg(seconds / 86400);
}

}  // namespace

SummaryStrip::SummaryStrip(const MergePipeline& pipeline, const PlotArea& plots,
                           const LimitsTable& limits)
    : pipeline_(pipeline), plots_(plots), limits_(limits) {
    // Update writes bold tags and entities, so the label is told the format and does not have to
    // guess it.
    setTextFormat(Qt::RichText);
    setWordWrap(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setContentsMargins(6, 4, 6, 4);
}

void SummaryStrip::Update() {
    const TelemetryTable* table = pipeline_.Table();
    if (table == nullptr) {
        // Makes FrameCount start at row 0 for the next table, even one allocated at the address of
        // the old.
        counted_ = nullptr;
        setText(tr("No capture loaded: File > Open, or drop captures here."));
        return;
    }
    const TableSummary& s = pipeline_.Statistics()->Summary();
    QStringList parts{
        tr("Frames <b>%1</b>").arg(FrameCount(*table, s)),
        tr("satellite frames <b>%1</b>").arg(s.satelliteFrames),
        tr("other message types <b>%1</b>").arg(s.otherTypes),
        tr("not decodable <b>%1</b>").arg(s.undecodable),
    };
    if (table->SourceCount() > 1)
        parts.append(tr("heard by several captures <b>%1</b>").arg(s.heardAgain));
    // Without a first time the span is left out; last is read only when first is set.
    if (s.first != kNoTime) {
        parts.append(
            tr("from %1 to %2 UTC (%3)")
                .arg(UtcTimeText(s.first), UtcTimeText(s.last), SpanText(s.last - s.first)));
    }
    if (pipeline_.ShowsServer()) parts.append(ServerText(*table));
    QString text = parts.join(" &middot; ");
    if (const QString fields = FieldsText(); !fields.isEmpty())
        text += "<br>" + tr("Latest: ") + fields;
    if (const QString out = OutOfLimitsText(); !out.isEmpty())
        text += "<br>" + tr("Out of limits: ") + out;
    setText(text);
}

std::uint64_t SummaryStrip::FrameCount(const TelemetryTable& table, const TableSummary& summary) {
    // The stations' sources are numbered from `from` up to, but not including, `to`; equal ends
    // mean there are none, and the statistics' count stands as it is.
    const auto [from, to] = pipeline_.StationSources();
    if (from == to) return summary.frames;
    // Each station's source counts the receptions it holds: those go, and
    // the rows a station brought are counted instead (a frame a capture
    // holds too counts as the capture's, unless a station heard it first).
    if (counted_ != &table) {
        counted_ = &table;
        rowsCounted_ = 0;
        stationRows_ = 0;
    }
    // Carries on where the last call stopped, so an Update costs only the rows gained since. This
    // holds because rows already counted are not looked at again: they must keep their place and
    // their source.
    for (; rowsCounted_ < table.RowCount(); ++rowsCounted_) {
        const std::size_t source = table.SourceOf(rowsCounted_);
        stationRows_ += source >= from && source < to;
    }
    std::uint64_t receptions = 0;
    for (std::size_t s = from; s < to; ++s) receptions += table.Source(s).DataFrameCount();
    // With 100 frames in the statistics, 70 of them receptions of stations, and 45 rows brought by
    // stations, this gives 100 - 70 + 45 = 75.
    return summary.frames - receptions + stationRows_;
}

QString SummaryStrip::ServerText(const TelemetryTable& table) const {
    const auto [from, to] = pipeline_.StationSources();
    std::uint64_t receptions = 0;
    // Receptions, not frames: one frame heard by three stations counts three times here.
    for (std::size_t s = from; s < to; ++s) receptions += table.Source(s).DataFrameCount();
    return tr("server: %1 from %2")
        .arg(CountText(receptions, tr("reception"), tr("receptions"), true),
             CountText(to - from, tr("station"), tr("stations"), true));
}

QString SummaryStrip::FieldsText() const {
    const TelemetryTable& table = *pipeline_.Table();
    TableStatistics& statistics = *pipeline_.Statistics();
    QStringList fields;
    for (const std::size_t column : plots_.PlottedColumns()) {
        const TelemetryColumn& c = table.Columns()[column];
        const ColumnStats& stats = statistics.Stats(table, column);
        // A column without values has no latest, minimum or maximum to show.
        if (stats.count == 0) continue;
        // Power is shown with one decimal whatever its field says; OutOfLimitsText does the same,
        // so both lines show a value alike.
        const int decimals = c.field->kind == FieldKind::Power ? 1 : c.field->decimals;
        const QString unit = QString::fromStdString(UnitOf(*c.field));
        const auto number = [decimals](double v) { return QString::number(v, 'f', decimals); };
        fields.append(tr("%1 <b>%2</b> %3 (%4 to %5)")
                          .arg(ColumnLabel(c), number(stats.latest), unit, number(stats.min),
                               number(stats.max)));
    }
    return fields.join(" &middot; ");
}

QString SummaryStrip::OutOfLimitsText() const {
    const TelemetryTable& table = *pipeline_.Table();
    TableStatistics& statistics = *pipeline_.Statistics();
    QStringList red;
    QStringList yellow;
    for (std::size_t column = 0; column < table.Columns().size(); ++column) {
        const TelemetryColumn& c = table.Columns()[column];
        // The kind is tested first, as only a Field column is sure to have a field to look up
        // limits for. Columns without limits are passed over before their statistics are asked
        // for.
        if (c.kind != ColumnKind::Field || !limits_.Of(*c.field).Any()) continue;
        const ColumnStats& stats = statistics.Stats(table, column);
        if (stats.count == 0) continue;
        const Limits& limits = limits_.Of(*c.field);
        const LimitState state = StateOf(limits, stats.latest);
        if (state == LimitState::Green) continue;
        const int decimals = c.field->kind == FieldKind::Power ? 1 : c.field->decimals;
        const QString value = QString::number(stats.latest, 'f', decimals);
        const QString unit = QString::fromStdString(UnitOf(*c.field));
        const QString passed = QString::fromStdString(BoundPassed(limits, stats.latest));
        const QString text =
            tr("%1 %2 <b>%3</b>%4 %5 (%6)")
                .arg(LimitSign(state), ColumnLabel(c), value,
                     unit.isEmpty() ? QString() : " " + unit, passed, LimitStateName(state));
        (state == LimitState::Red ? red : yellow).append(text);
    }
    // Red before yellow puts the worst first; within each colour the fields keep the order of the
    // columns.
    return (red + yellow).join(" &middot; ");
}

}  // namespace velkor::telemetry
