// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Columns of the telemetry table by their names.

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "telemetry.h"
#include "telemetrytable.h"

namespace velkor::test {

// The index of the column called `name`. A name that is not there throws
// rather than giving an index past the last column: GoogleTest fails the
// running test on it, Qt Test fails it and ends the program.
inline std::size_t ColumnNamed(const std::vector<TelemetryColumn>& columns, std::string_view name) {
    const auto found = std::ranges::find(columns, name, &TelemetryColumn::name);
    if (found == columns.end()) throw std::out_of_range("no column " + std::string(name));
    return static_cast<std::size_t>(found - columns.begin());
}

inline std::size_t ColumnNamed(const TelemetryTable& table, std::string_view name) {
    return ColumnNamed(table.Columns(), name);
}

}  // namespace velkor::test
