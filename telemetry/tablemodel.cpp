// SPDX-License-Identifier: GPL-3.0-or-later
#include "tablemodel.h"

#include <algorithm>
#include <numeric>

#include "columntitles.h"
#include "tableformat.h"

namespace velkor::telemetry {

namespace {

// Sort keys: numbers and times by value, texts and bytes by their bytes,
// empty cells last whichever the direction.
bool Before(const Cell& a, const Cell& b) {
    const bool aEmpty = a.kind == CellKind::Empty, bEmpty = b.kind == CellKind::Empty;
    if (aEmpty || bEmpty) return !aEmpty && bEmpty;
    if (a.kind == CellKind::Number || a.kind == CellKind::Time) {
        if (b.kind == CellKind::Number || b.kind == CellKind::Time) return a.Value() < b.Value();
        return true;
    }
    if (b.kind == CellKind::Number || b.kind == CellKind::Time) return false;
    return std::ranges::lexicographical_compare(a.bytes, b.bytes);
}

}  // namespace

void TelemetryModel::SetTable(const TelemetryTable* table) {
    beginResetModel();
    table_ = table;
    Order();
    endResetModel();
}

void TelemetryModel::RowsAppended() {
    if (table_ == nullptr || table_->RowCount() <= shownRows_) return;
    const std::size_t now = table_->RowCount();
    beginInsertRows({}, static_cast<int>(shownRows_), static_cast<int>(now) - 1);
    if (sortColumn_ >= 0) {
        // Shown at the end until sorted in, just below.
        for (std::size_t row = shownRows_; row < now; ++row) {
            order_.push_back(static_cast<std::uint32_t>(row));
            position_.push_back(static_cast<std::uint32_t>(row));
        }
    }
    shownRows_ = now;
    endInsertRows();
    if (sortColumn_ >= 0) sort(sortColumn_, sortOrder_);
}

int TelemetryModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || table_ == nullptr) return 0;
    return static_cast<int>(shownRows_);
}

int TelemetryModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid() || table_ == nullptr) return 0;
    return static_cast<int>(table_->Columns().size());
}

QVariant TelemetryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || table_ == nullptr) return {};
    const auto column = static_cast<std::size_t>(index.column());
    if (role == Qt::DisplayRole) return CellText(TableRow(index.row()), column);
    if (role == Qt::TextAlignmentRole) {
        const ColumnKind kind = table_->Columns()[column].kind;
        const bool numeric =
            kind == ColumnKind::Frame || kind == ColumnKind::MessageType ||
            kind == ColumnKind::Captures ||
            (kind == ColumnKind::Field && IsMeasurement(*table_->Columns()[column].field));
        return QVariant::fromValue(Qt::AlignVCenter | (numeric ? Qt::AlignRight : Qt::AlignLeft));
    }
    return {};
}

QVariant TelemetryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (table_ == nullptr || orientation != Qt::Horizontal || section < 0 ||
        section >= columnCount()) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    const TelemetryColumn& column = table_->Columns()[static_cast<std::size_t>(section)];
    // Named as a person reads it; the CSV's name when pointed at.
    if (role == Qt::DisplayRole) return ColumnTitle(column);
    if (role == Qt::ToolTipRole) return QString::fromLatin1(column.name);
    return {};
}

void TelemetryModel::sort(int column, Qt::SortOrder order) {
    emit layoutAboutToBeChanged();
    const QModelIndexList before = persistentIndexList();
    std::vector<std::size_t> tableRows;
    for (const QModelIndex& index : before) tableRows.push_back(TableRow(index.row()));
    sortColumn_ = column;
    sortOrder_ = order;
    Order();
    QModelIndexList after;
    for (std::size_t i = 0; i < tableRows.size(); ++i) {
        after.append(index(ViewRow(tableRows[i]), before[static_cast<int>(i)].column()));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

void TelemetryModel::Order() {
    order_.clear();
    position_.clear();
    shownRows_ = table_ == nullptr ? 0 : table_->RowCount();
    if (table_ == nullptr) return;
    const std::size_t rows = shownRows_;
    if (sortColumn_ < 0 || static_cast<std::size_t>(sortColumn_) >= table_->Columns().size()) {
        sortColumn_ = -1;
        return;
    }
    // One key per row, made once: a comparison does not decode frames.
    std::vector<Cell> keys(rows);
    for (std::size_t row = 0; row < rows; ++row) {
        keys[row] = table_->CellAt(row, static_cast<std::size_t>(sortColumn_));
    }
    order_.resize(rows);
    position_.resize(rows);
    std::iota(order_.begin(), order_.end(), 0u);
    const bool descending = sortOrder_ == Qt::DescendingOrder;
    std::ranges::stable_sort(order_, [&](std::uint32_t a, std::uint32_t b) {
        const Cell& x = keys[a];
        const Cell& y = keys[b];
        if (x.kind == CellKind::Empty || y.kind == CellKind::Empty) return Before(x, y);
        return descending ? Before(y, x) : Before(x, y);
    });
    for (std::size_t view = 0; view < rows; ++view)
        position_[order_[view]] = static_cast<std::uint32_t>(view);
}

std::size_t TelemetryModel::TableRow(int viewRow) const {
    const auto row = static_cast<std::size_t>(viewRow);
    return sortColumn_ < 0 ? row : order_[row];
}

int TelemetryModel::ViewRow(std::size_t tableRow) const {
    return static_cast<int>(sortColumn_ < 0 ? tableRow : position_[tableRow]);
}

QString TelemetryModel::CellText(std::size_t tableRow, std::size_t column) const {
    return QString::fromStdString(velkor::CellText(table_->CellAt(tableRow, column)));
}

}  // namespace velkor::telemetry
