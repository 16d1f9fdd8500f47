// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The order of a table's rows by one column, without Qt, so that a worker
// thread makes it: numbers and times by value, texts and bytes by their
// bytes, empty cells last whichever the direction, rows of equal cells in
// table order. Rows a live source adds later are inserted where they belong.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fieldlimits.h"
#include "telemetrytable.h"
#include "viewrows.h"

namespace velkor::telemetry {

struct SortChoice {
    std::size_t column = 0;
    bool descending = false;
    friend bool operator==(const SortChoice&, const SortChoice&) = default;
};

// A sort asked for by its column's name: a table of other sources numbers
// its columns otherwise (a `captures` column joins with a second capture).
struct NamedSort {
    std::string column;
    bool descending = false;
};

// The sort `wanted` in `table`: none when the table has no such column.
std::optional<SortChoice> ChoiceIn(const TelemetryTable& table,
                                   const std::optional<NamedSort>& wanted);

// Told now and then while the rows are ordered: a share of the work done,
// from 0 to 1. It may throw to stop.
using OrderProgress = std::function<void(double done)>;

// The first `rows` rows of `table` in the order `choice` asks for: view
// position -> table row.
std::vector<std::uint32_t> SortedRows(const TelemetryTable& table, std::size_t rows,
                                      SortChoice choice, const OrderProgress& progress = {});

// The same of the rows `rows` of `table` (a part of them, in table order).
std::vector<std::uint32_t> SortedRows(const TelemetryTable& table,
                                      std::span<const std::uint32_t> rows, SortChoice choice,
                                      const OrderProgress& progress = {});

// The first `rows` rows of `table` with a value out of its limits.
std::vector<std::uint32_t> OutOfLimitsRows(const TelemetryTable& table, std::size_t rows,
                                           const LimitsTable& limits,
                                           const OrderProgress& progress = {});

// Rows `order.size()` and up to `rows` (rows a live source added) put into
// `order`, which holds the rows before them in the order `choice` asks for.
// Costs a look at log2(order.size()) rows for each new row and one pass over
// `order`, never a sort of every row.
void InsertRows(const TelemetryTable& table, std::size_t rows, SortChoice choice,
                std::vector<std::uint32_t>& order);
// The same of the rows `rows` (later in the table than those of `order`).
void InsertRows(const TelemetryTable& table, std::span<const std::uint32_t> rows, SortChoice choice,
                std::vector<std::uint32_t>& order);

// Where `row` goes among `order`, which holds rows in the order `choice`
// asks for: how many of them go before it (its view row, when it is among
// them). Looks at log2(order.size()) rows.
std::size_t PlaceAmong(const TelemetryTable& table, const ViewRows& order, std::uint32_t row,
                       SortChoice choice);

}  // namespace velkor::telemetry
