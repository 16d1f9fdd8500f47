// SPDX-License-Identifier: GPL-3.0-or-later
#include "columntitles.h"

#include <QObject>
#include <algorithm>
#include <map>
#include <string_view>

#include "cp1252.h"

namespace velkor::telemetry {

// Words a column for people: its label, its unit and the colour it is drawn in. A title is the
// label with the unit in brackets, when there is one. Columns that are not fields have fixed,
// translatable names, while a field's name comes from a small table, from its kind or from its own
// label text. Units and colours concern measurements, so the field's kind is checked before its
// description is read.
QString UnitText(const TelemetryColumn& column) {
    if (column.kind != ColumnKind::Field || !IsMeasurement(*column.field)) return {};
    return QString::fromStdString(UnitOf(*column.field));
}

QString ColumnTitle(const TelemetryColumn& column) {
    const QString unit = UnitText(column);
    return unit.isEmpty() ? ColumnLabel(column) : ColumnLabel(column) + " (" + unit + ")";
}

QString ColumnLabel(const TelemetryColumn& column) {
    switch (column.kind) {
        case ColumnKind::Frame:
            return QObject::tr("Frame");
        case ColumnKind::RxTime:
            return QObject::tr("Reception time (UTC)");
        case ColumnKind::MessageType:
            return QObject::tr("Message type");
        case ColumnKind::Captures:
            return QObject::tr("Captures");
        case ColumnKind::FrameHex:
            return QObject::tr("Frame bytes (hex)");
        case ColumnKind::Field:
            // From here on the column is a field, which the code below relies on when it reads
            // column.field.
            break;
    }
    // The AX.25 header's bytes, which the decoder window labels tersely.
    static const std::map<std::string_view, const char*> kHeaderNames = {
        {"dest_ssid_hex", QT_TR_NOOP("Destination SSID")},
        {"src_ssid_hex", QT_TR_NOOP("Source SSID")},
        {"control_hex", QT_TR_NOOP("AX.25 control")},
        {"pid_hex", QT_TR_NOOP("AX.25 protocol")}};
    if (const auto found = kHeaderNames.find(column.name); found != kHeaderNames.end()) {
        // The table is filled once and holds source texts merely marked for translation; they are
        // translated here, at each call.
        return QObject::tr(found->second) + QObject::tr(" (hex)");
    }
    if (column.field->kind == FieldKind::SatelliteTime) return QObject::tr("Satellite time (UTC)");
    // The label the decoder window puts before the value, without its colon.
    QString label = QString::fromStdString(DisplayTextToUtf8(column.field->before)).trimmed();
    // Trimming comes first, or a blank after the colon would hide it: "Mode: " becomes "Mode:" and
    // then "Mode".
    if (label.endsWith(':')) label.chop(1);
    if (column.field->kind == FieldKind::HeaderByte) label += QObject::tr(" (hex)");
    return label;
}

QColor FieldColor(const std::vector<TelemetryColumn>& columns, std::size_t column) {
    // Fourteen colours that read on white and apart from each other.
    static const QColor kColors[] = {
        QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28), QColor(0x2c, 0xa0, 0x2c),
        QColor(0xff, 0x7f, 0x0e), QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b),
        QColor(0xe3, 0x77, 0xc2), QColor(0x17, 0xbe, 0xcf), QColor(0x7f, 0x7f, 0x7f),
        QColor(0xbc, 0xbd, 0x22), QColor(0x00, 0x00, 0x80), QColor(0x80, 0x00, 0x00),
        QColor(0x00, 0x80, 0x60), QColor(0xff, 0x45, 0x9a)};
    // Counts the measurements before this column, not the column itself. After a frame column and
    // one measurement, the next measurement has one before it and takes kColors[1]. The colour
    // hangs on the place among all columns, so callers must pass the full list, not just what is
    // plotted.
    const auto measurements =
        std::count_if(columns.begin(), columns.begin() + static_cast<std::ptrdiff_t>(column),
                      [](const TelemetryColumn& c) {
                          return c.kind == ColumnKind::Field && IsMeasurement(*c.field);
                      });
    return kColors[static_cast<std::size_t>(measurements) % std::size(kColors)];
}

}  // namespace velkor::telemetry
