// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Columns of the telemetry table by their names.

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "telemetrytable.h"

namespace velkor::test {

// The index of the column called `name`; the column count when there is none.
inline std::size_t ColumnNamed(const TelemetryTable& table, std::string_view name) {
    const auto& columns = table.Columns();
    return static_cast<std::size_t>(std::ranges::find(columns, name, &TelemetryColumn::name) -
                                    columns.begin());
}

}  // namespace velkor::test
