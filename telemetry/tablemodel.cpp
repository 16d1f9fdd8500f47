// SPDX-License-Identifier: GPL-3.0-or-later
#include "tablemodel.h"

#include <QtConcurrent>

#include "columntitles.h"
#include "limitstyle.h"
#include "tableformat.h"

namespace velkor::telemetry {

// Shows a telemetry table to Qt's views, either in table order or through order_, which lists
// table rows in view order when they are sorted or filtered. What was asked for (wanted_,
// filterWanted_) is kept apart from what is shown (shown_, filtered_), as a worker makes the new
// order while the old one stays on view. StartSort launches the worker, and OnSorted passes its
// rows to Reorder, which switches the views over. The worker reads the table through a plain
// pointer, so it is stopped before the table is exchanged or another sort begins.
TelemetryModel::TelemetryModel(QObject* parent) : QAbstractTableModel(parent) {
    connect(&sorting_, &QFutureWatcherBase::progressValueChanged, this,
            &TelemetryModel::SortProgress);
    connect(&sorting_, &QFutureWatcherBase::finished, this, &TelemetryModel::OnSorted);
}

TelemetryModel::~TelemetryModel() {
    StopSort();
}

void TelemetryModel::SetTable(const TelemetryTable* table, TableOrder order) {
    // The worker may still be reading the old table, which must therefore live until this call
    // returns.
    StopSort();
    beginResetModel();
    table_ = table;
    shownRows_ = table_ == nullptr ? 0 : table_->RowCount();
    // The column asked for may be numbered otherwise in this table.
    if (table_ != nullptr) wanted_ = ChoiceIn(*table_, wantedSort_);
    // The merge sorted every row; only frames out of limits are picked here.
    shown_.reset();
    filtered_ = false;
    order_ = {};
    if (table_ != nullptr && wanted_ && order.choice == wanted_ && !filterWanted_ &&
        order.rows.size() <= shownRows_) {
        shown_ = wanted_;
        // Taken before Arrange lengthens the list. If the merge sorted 1000 rows and the table has
        // 1010 by now, Arrange puts rows 1000 to 1009 in their places.
        const std::size_t covered = order.rows.size();
        Arrange(order.rows, shown_, false, covered);
        order_ = ViewRows(order.rows);
    }
    endResetModel();
    // Until the worker is done the views show the new table in its own order.
    if (table_ != nullptr && !ShowsWanted()) StartSort();
}

void TelemetryModel::RowsAppended() {
    if (table_ == nullptr || table_->RowCount() <= shownRows_) return;
    // shownRows_ is the count the views know of; the table may already hold more.
    const std::size_t before = shownRows_;
    const std::size_t now = table_->RowCount();
    if (!Mapped()) {
        beginInsertRows({}, static_cast<int>(before), static_cast<int>(now) - 1);
        // Changed between begin and end, because rowCount reads it while unmapped and must give
        // the old count until the insertion is announced.
        shownRows_ = now;
        endInsertRows();
        return;
    }
    // Can change at once here: while mapped, rowCount goes by order_, which grows row by row
    // below.
    shownRows_ = now;
    // Each put where it belongs: the views move the rows after it, and keep
    // their selection, as for any row inserted.
    for (const std::uint32_t row : Picked(before, now, filtered_)) {
        // Unsorted, the picked rows come in rising table order and all lie after those shown, so
        // the end is their place.
        const std::size_t at = shown_ ? PlaceAmong(*table_, order_, row, *shown_) : order_.size();
        beginInsertRows({}, static_cast<int>(at), static_cast<int>(at));
        order_.Insert(at, row);
        endInsertRows();
    }
}

void TelemetryModel::SetOutOfLimitsOnly(bool on) {
    if (on == filterWanted_) return;
    filterWanted_ = on;
    StopSort();
    if (table_ == nullptr) return;
    if (ShowsWanted()) return;
    // Table order needs no worker: it is shown at once, and SortFinished is sent as after a sort.
    if (!on && !wanted_) {
        Reorder(std::nullopt, false, {}, 0);
        emit SortFinished(true);
        return;
    }
    StartSort();
}

bool TelemetryModel::ShowsWanted() const {
    return wanted_ == shown_ && filterWanted_ == filtered_;
}

// The rows from `from` up to, but not including, `to`, in rising order, which the unsorted cases
// here and in RowsAppended rely on.
std::vector<std::uint32_t> TelemetryModel::Picked(std::size_t from, std::size_t to,
                                                  bool filtered) const {
    std::vector<std::uint32_t> rows;
    for (std::size_t row = from; row < to; ++row) {
        if (!filtered || WorstState(table_->Row(row), limits_) != LimitState::Green) {
            rows.push_back(static_cast<std::uint32_t>(row));
        }
    }
    return rows;
}

// Completes `order`, which must already hold what is to be shown of the rows below `covered`, with
// the rows from there to shownRows_.
void TelemetryModel::Arrange(std::vector<std::uint32_t>& order, std::optional<SortChoice> choice,
                             bool filtered, std::size_t covered) const {
    const std::vector<std::uint32_t> added = Picked(covered, shownRows_, filtered);
    if (choice) {
        InsertRows(*table_, added, *choice, order);
    } else {
        order.insert(order.end(), added.begin(), added.end());
    }
}

void TelemetryModel::CancelSort() {
    if (!sortPending_) return;
    // Unlike StopSort this neither waits nor clears sortPending_, so OnSorted still runs and
    // reports the sort as not done. The flag counts even when the worker had finished before the
    // cancel reached it.
    sortCancelled_ = true;
    sorting_.cancel();
}

void TelemetryModel::sort(int column, Qt::SortOrder order) {
    std::optional<SortChoice> choice;
    if (column >= 0) {
        choice = SortChoice{static_cast<std::size_t>(column), order == Qt::DescendingOrder};
    }
    if (choice == wanted_) return;
    SetWanted(choice);
    StopSort();
    if (table_ == nullptr) return;
    if (!choice && !filterWanted_) {
        Reorder(std::nullopt, false, {}, 0);
        emit SortFinished(true);
        return;
    }
    StartSort();
}

// The rows to show, in their order, made on a worker: the frames out of
// limits when only they are asked for, sorted when a sort is.
void TelemetryModel::StartSort() {
    // Thrown by `tell` to leave the sorting functions from within when the sort is cancelled;
    // caught in the worker, so it ends without a result.
    struct Stopped {};
    const TelemetryTable* table = table_;
    // The row count, the choice and the limits are copied for the worker, so that changes made
    // meanwhile on the model do not reach it. Without a filter a choice must be set, as the worker
    // then dereferences it; the callers see to that.
    const std::size_t rows = shownRows_;
    const std::optional<SortChoice> choice = wanted_;
    const std::optional<LimitsTable> picking =
        filterWanted_ ? std::optional<LimitsTable>(limits_) : std::nullopt;
    sorting_.setFuture(QtConcurrent::run(
        [table, rows, choice, picking](QPromise<std::vector<std::uint32_t>>& promise) {
            promise.setProgressRange(0, 100);
            const auto tell = [&promise](double done) {
                if (promise.isCanceled()) throw Stopped{};
                promise.setProgressValue(static_cast<int>(100 * done));
            };
            try {
                if (!picking) {
                    promise.addResult(SortedRows(*table, rows, *choice, tell));
                    return;
                }
                std::vector<std::uint32_t> picked = OutOfLimitsRows(*table, rows, *picking, tell);
                // Filtered first, so that only the rows left have to be sorted.
                if (choice) picked = SortedRows(*table, picked, *choice, tell);
                promise.addResult(std::move(picked));
            } catch (const Stopped&) {
            } catch (const std::bad_alloc&) {
                // No memory for the keys: the order shown stays.
            }
        }));
    // Setting these after the start is early enough: the watcher delivers its signals through the
    // event loop, so OnSorted cannot run before this returns.
    sortPending_ = true;
    sortCancelled_ = false;
    emit SortStarted();
}

void TelemetryModel::StopSort() {
    // Its result, when it comes, is for no one.
    sortPending_ = false;
    if (!sorting_.isRunning()) return;
    sorting_.cancel();
    // Blocks until the worker has ended, which after a cancel is at its next call of `tell`.
    sorting_.waitForFinished();
}

void TelemetryModel::OnSorted() {
    // A finished signal may still arrive from a sort that StopSort gave up.
    if (!sortPending_) return;
    sortPending_ = false;
    QFuture<std::vector<std::uint32_t>> future = sorting_.future();
    // No result without a cancel means that memory ran out in the worker.
    if (sortCancelled_ || future.isCanceled() || future.resultCount() == 0) {
        // Back to the sort on view; otherwise `sort` would take a second request for the same
        // column as already met and return.
        SetWanted(shown_);
        emit SortFinished(false);
        return;
    }
    Reorder(wanted_, filterWanted_, future.takeResult(), shownRows_);
    emit SortFinished(true);
}

void TelemetryModel::Reorder(std::optional<SortChoice> choice, bool filtered,
                             std::vector<std::uint32_t> rows, std::size_t covered) {
    // The new order first: whether the views see the same rows moved, or
    // other rows, depends on it.
    if (choice || filtered) {
        Arrange(rows, choice, filtered, covered);
    } else {
        rows.clear();
    }
    const auto count = (choice || filtered) ? rows.size() : shownRows_;
    // The same number of rows under the same filter is shown as a change of layout, which keeps
    // selections; anything else is a reset. Sorting 500 rows leaves 500, while filtering them down
    // to 12 resets the views.
    if (filtered != filtered_ || count != static_cast<std::size_t>(rowCount())) {
        beginResetModel();
        shown_ = choice;
        filtered_ = filtered;
        order_ = ViewRows(rows);
        endResetModel();
        return;
    }
    emit layoutAboutToBeChanged();
    const QModelIndexList before = persistentIndexList();
    std::vector<std::size_t> tableRows;
    // Persistent indexes are turned into table rows while order_ is still the old one, then looked
    // up in the new order below.
    for (const QModelIndex& index : before) tableRows.push_back(TableRow(index.row()));
    shown_ = choice;
    filtered_ = filtered;
    order_ = ViewRows(rows);
    QModelIndexList after;
    for (std::size_t i = 0; i < tableRows.size(); ++i) {
        // A row no longer shown gives -1 and so an invalid index, which drops it from the
        // selection. This can happen when new limits pick other rows but equally many.
        after.append(index(ViewRow(tableRows[i]), before[static_cast<int>(i)].column()));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

// Keeps the column's name beside its number, since SetTable looks the sort up again in a table
// that may number its columns otherwise.
void TelemetryModel::SetWanted(std::optional<SortChoice> choice) {
    wanted_ = choice;
    wantedSort_.reset();
    if (choice && table_ != nullptr && choice->column < table_->Columns().size()) {
        wantedSort_ = NamedSort{table_->Columns()[choice->column].name, choice->descending};
    }
}

int TelemetryModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || table_ == nullptr) return 0;
    return static_cast<int>(Mapped() ? order_.size() : shownRows_);
}

int TelemetryModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid() || table_ == nullptr) return 0;
    return static_cast<int>(table_->Columns().size());
}

QVariant TelemetryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || table_ == nullptr) return {};
    const auto column = static_cast<std::size_t>(index.column());
    if (role == Qt::DisplayRole) return CellText(TableRow(index.row()), column);
    if (role == Qt::BackgroundRole || role == Qt::DecorationRole || role == Qt::ToolTipRole) {
        const LimitState state = StateAt(TableRow(index.row()), column);
        if (state == LimitState::Green) return {};
        if (role == Qt::BackgroundRole) return LimitColour(state);
        if (role == Qt::DecorationRole) return LimitMark(state);
        const Limits& limits = limits_.Of(*table_->Columns()[column].field);
        // A state other than green comes only from a Field column with a number in the cell, so
        // the field and the value can be read here without a check.
        const double value = table_->CellAt(TableRow(index.row()), column).Value();
        return tr("%1: %2").arg(LimitStateName(state),
                                QString::fromStdString(BoundPassed(limits, value)));
    }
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
    // Row headers go to the base class, which numbers them from 1 by their place in the view, not
    // by table row.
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

std::size_t TelemetryModel::TableRow(int viewRow) const {
    const auto row = static_cast<std::size_t>(viewRow);
    return Mapped() ? order_[row] : row;
}

// The reverse of TableRow, or -1 for a row that is not shown. With rows 2, 5 and 9 shown unsorted,
// row 5 is found at place 1; row 6 would stand at place 2, where 9 is, so it gives -1.
int TelemetryModel::ViewRow(std::size_t tableRow) const {
    if (!Mapped()) return static_cast<int>(tableRow);
    const auto row = static_cast<std::uint32_t>(tableRow);
    // Unsorted, the rows shown are in table order.
    const std::size_t place =
        shown_ ? PlaceAmong(*table_, order_, row, *shown_)
               : order_.PartitionPoint([row](std::uint32_t other) { return other < row; });
    return place < order_.size() && order_[place] == row ? static_cast<int>(place) : -1;
}

QString TelemetryModel::CellText(std::size_t tableRow, std::size_t column) const {
    return QString::fromStdString(velkor::CellText(table_->CellAt(tableRow, column)));
}

void TelemetryModel::SetLimits(const LimitsTable& limits) {
    limits_ = limits;
    // Any cell may change its colour, mark or tool tip with the limits, so all of them are
    // announced.
    if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    // Other frames are out of limits now: picked again.
    if (table_ != nullptr && filterWanted_) {
        StopSort();
        StartSort();
    }
}

LimitState TelemetryModel::StateAt(std::size_t tableRow, std::size_t column) const {
    const TelemetryColumn& at = table_->Columns()[column];
    // Columns without limits and cells without a number count as green, so they are neither
    // coloured nor marked.
    if (at.kind != ColumnKind::Field || !limits_.Of(*at.field).Any()) return LimitState::Green;
    const Cell cell = table_->CellAt(tableRow, column);
    if (cell.kind != CellKind::Number) return LimitState::Green;
    return StateOf(limits_.Of(*at.field), cell.Value());
}

}  // namespace velkor::telemetry
