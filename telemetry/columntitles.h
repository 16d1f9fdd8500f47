// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How a column is named where a person reads it (table headers, the field
// list, legends): "OBC temperature (°C)"; the CSV name stays for exports and
// tooltips. And the colour a field is drawn in, the same whatever else is plotted.

#include <QColor>
#include <QString>
#include <vector>

#include "telemetry.h"

namespace velkor::telemetry {

QString ColumnTitle(const TelemetryColumn& column);
QString ColumnLabel(const TelemetryColumn& column);  // the title without its unit
QString UnitText(const TelemetryColumn& column);     // "°C"; "" for counts and texts

// One colour per measurement of the beacon, none shared by two of them.
QColor FieldColor(const std::vector<TelemetryColumn>& columns, std::size_t column);

}  // namespace velkor::telemetry
