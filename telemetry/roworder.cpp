// SPDX-License-Identifier: GPL-3.0-or-later
#include "roworder.h"

#include <algorithm>

namespace velkor::telemetry {

namespace {

// One row's cell in the form comparisons read fast: made once per row, so
// that sorting never decodes a frame twice.
struct Key {
    enum Rank : std::uint8_t { Value, Text, Empty };
    Bytes bytes;  // Text
    double value = 0;
    std::uint32_t row = 0;
    Rank rank = Empty;
};

Key KeyOf(const TelemetryTable& table, std::size_t row, std::size_t column) {
    const Cell cell = table.CellAt(row, column);
    Key key;
    key.row = static_cast<std::uint32_t>(row);
    switch (cell.kind) {
        case CellKind::Empty:
            break;
        case CellKind::Number:
        case CellKind::Time:
            key.rank = Key::Value;
            key.value = cell.Value();
            break;
        default:
            key.rank = Key::Text;
            key.bytes = cell.bytes;
            break;
    }
    return key;
}

// Whether `a` goes before `b`: the cells' order, reversed when descending
// but for the empty ones, then the table's.
bool Before(const Key& a, const Key& b, bool descending) {
    if ((a.rank == Key::Empty) != (b.rank == Key::Empty)) return b.rank == Key::Empty;
    if (a.rank != Key::Empty) {
        const Key& x = descending ? b : a;
        const Key& y = descending ? a : b;
        if (x.rank != y.rank) return x.rank < y.rank;
        if (x.rank == Key::Value && x.value != y.value) return x.value < y.value;
        if (x.rank == Key::Text && !std::ranges::equal(x.bytes, y.bytes)) {
            return std::ranges::lexicographical_compare(x.bytes, y.bytes);
        }
    }
    return a.row < b.row;
}

// Progress is told every so many rows.
constexpr std::size_t kRowsPerProgress = 1 << 14;
// Of the work, the share of making the keys (decoding every row's cell) and
// what is left for sorting them, as measured on a large capture.
constexpr double kKeyShare = 0.8;

}  // namespace

namespace {

// The rows of `keys` in their order.
std::vector<std::uint32_t> Sorted(std::vector<Key>& keys, SortChoice choice,
                                  const OrderProgress& progress) {
    // Keys that differ in every pair (the row breaks ties), so the unstable
    // sort gives the stable order.
    std::ranges::sort(keys,
                      [&](const Key& a, const Key& b) { return Before(a, b, choice.descending); });
    if (progress) progress(1);
    std::vector<std::uint32_t> order(keys.size());
    std::ranges::transform(keys, order.begin(), &Key::row);
    return order;
}

// The keys of `count` rows, the i-th being `rowAt(i)`.
template <typename RowAt>
std::vector<Key> KeysOf(const TelemetryTable& table, std::size_t count, const RowAt& rowAt,
                        SortChoice choice, const OrderProgress& progress) {
    std::vector<Key> keys(count);
    for (std::size_t i = 0; i < count; ++i) {
        keys[i] = KeyOf(table, rowAt(i), choice.column);
        if (progress && i % kRowsPerProgress == 0) {
            progress(kKeyShare * static_cast<double>(i) / static_cast<double>(count));
        }
    }
    return keys;
}

}  // namespace

std::vector<std::uint32_t> SortedRows(const TelemetryTable& table, std::size_t rows,
                                      SortChoice choice, const OrderProgress& progress) {
    std::vector<Key> keys = KeysOf(
        table, rows, [](std::size_t i) { return i; }, choice, progress);
    return Sorted(keys, choice, progress);
}

std::vector<std::uint32_t> SortedRows(const TelemetryTable& table,
                                      std::span<const std::uint32_t> rows, SortChoice choice,
                                      const OrderProgress& progress) {
    std::vector<Key> keys = KeysOf(
        table, rows.size(), [rows](std::size_t i) { return rows[i]; }, choice, progress);
    return Sorted(keys, choice, progress);
}

std::vector<std::uint32_t> OutOfLimitsRows(const TelemetryTable& table, std::size_t rows,
                                           const LimitsTable& limits,
                                           const OrderProgress& progress) {
    std::vector<std::uint32_t> picked;
    for (std::size_t row = 0; row < rows; ++row) {
        if (WorstState(table.Row(row), limits) != LimitState::Green) {
            picked.push_back(static_cast<std::uint32_t>(row));
        }
        if (progress && row % kRowsPerProgress == 0) {
            progress(kKeyShare * static_cast<double>(row) / static_cast<double>(rows));
        }
    }
    return picked;
}

void InsertRows(const TelemetryTable& table, std::size_t rows, SortChoice choice,
                std::vector<std::uint32_t>& order) {
    std::vector<std::uint32_t> added;
    for (std::size_t row = order.size(); row < rows; ++row) {
        added.push_back(static_cast<std::uint32_t>(row));
    }
    InsertRows(table, added, choice, order);
}

void InsertRows(const TelemetryTable& table, std::span<const std::uint32_t> rows, SortChoice choice,
                std::vector<std::uint32_t>& order) {
    if (rows.empty()) return;
    const auto before = [&](const Key& a, const Key& b) { return Before(a, b, choice.descending); };
    std::vector<Key> added;
    for (const std::uint32_t row : rows) added.push_back(KeyOf(table, row, choice.column));
    std::ranges::sort(added, before);
    // Where each new row goes among the old ones: after every old row that
    // goes before it (the new rows come later in the table, so they follow
    // equal cells).
    std::vector<std::size_t> places;
    auto from = order.begin();
    for (const Key& key : added) {
        from = std::partition_point(from, order.end(), [&](std::uint32_t old) {
            return before(KeyOf(table, old, choice.column), key);
        });
        places.push_back(static_cast<std::size_t>(from - order.begin()));
    }
    std::vector<std::uint32_t> merged;
    merged.reserve(order.size() + added.size());
    std::size_t taken = 0;
    for (std::size_t i = 0; i < added.size(); ++i) {
        merged.insert(merged.end(), order.begin() + static_cast<std::ptrdiff_t>(taken),
                      order.begin() + static_cast<std::ptrdiff_t>(places[i]));
        taken = places[i];
        merged.push_back(added[i].row);
    }
    merged.insert(merged.end(), order.begin() + static_cast<std::ptrdiff_t>(taken), order.end());
    order = std::move(merged);
}

std::size_t PlaceAmong(const TelemetryTable& table, const ViewRows& order, std::uint32_t row,
                       SortChoice choice) {
    const Key key = KeyOf(table, row, choice.column);
    return order.PartitionPoint([&](std::uint32_t other) {
        return Before(KeyOf(table, other, choice.column), key, choice.descending);
    });
}

std::optional<SortChoice> ChoiceIn(const TelemetryTable& table,
                                   const std::optional<NamedSort>& wanted) {
    if (!wanted) return std::nullopt;
    const auto& columns = table.Columns();
    const auto named =
        std::ranges::find(columns, std::string_view(wanted->column),
                          [](const TelemetryColumn& c) { return std::string_view(c.name); });
    if (named == columns.end()) return std::nullopt;
    return SortChoice{static_cast<std::size_t>(named - columns.begin()), wanted->descending};
}

}  // namespace velkor::telemetry
