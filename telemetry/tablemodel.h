// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The telemetry table as a Qt model: one row per satellite frame, the columns
// of velkor-dump's CSV, every cell made when the view asks for it. Sorting
// orders a list of row numbers, never copies of the rows, on a worker
// thread: the view keeps the order it shows, and stays usable, until the new
// one is ready.

#include <QAbstractTableModel>
#include <QFutureWatcher>
#include <optional>
#include <vector>

#include "fieldlimits.h"
#include "roworder.h"
#include "telemetrytable.h"
#include "viewrows.h"

namespace velkor::telemetry {

// Rows of a table in the order of a column, made beside the table on a
// worker (a table of no order: table order).
struct TableOrder {
    std::optional<SortChoice> choice;
    std::vector<std::uint32_t> rows;  // view row -> table row
};

class TelemetryModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    explicit TelemetryModel(QObject* parent = nullptr);
    // Stops a sort under way and waits for it: it reads the table.
    ~TelemetryModel() override;

    // Shows `table` (nullptr: nothing), which must outlive its showing, in
    // `order` when that is the order last asked for, otherwise sorted anew.
    void SetTable(const TelemetryTable* table, TableOrder order = {});
    // The table gained rows at its end (a live source); in a sorted view
    // they are inserted where they belong. Not while sorting: the table must
    // not change under the worker.
    void RowsAppended();
    const TelemetryTable* Table() const { return table_; }

    // The order last asked for, which the worker may still be making.
    std::optional<SortChoice> WantedOrder() const { return wanted_; }
    // The same by its column's name, for a table still to come.
    std::optional<NamedSort> WantedSort() const { return wantedSort_; }
    // The order shown.
    std::optional<SortChoice> ShownOrder() const { return shown_; }
    bool IsSorting() const { return sortPending_; }
    // Stops the sort under way; the view keeps the order it shows. The
    // worker stops soon after: SortFinished(false) says it has.
    void CancelSort();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    // Starts sorting on the worker and returns at once (column -1: table
    // order, at once).
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // Row of the table shown in view row `viewRow`, and the other way round
    // (a binary search of the rows shown, by their cells when sorted).
    std::size_t TableRow(int viewRow) const;
    // -1 for a row not shown (only frames out of limits are).
    int ViewRow(std::size_t tableRow) const;

    // The text of a cell, as the CSV holds it (unquoted).
    QString CellText(std::size_t tableRow, std::size_t column) const;

    // Only the frames with a value out of its limits are shown (picked on
    // the worker, as a sort is; live rows join when they are out of limits).
    // SortFinished tells when they are shown.
    void SetOutOfLimitsOnly(bool on);
    bool OutOfLimitsOnly() const { return filterWanted_; }

    // The limits cells are judged by (the built-in ones until set); the
    // model keeps a copy.
    void SetLimits(const LimitsTable& limits);
    // A cell's state by its field's limits: green for cells of no field
    // with limits, and for empty ones.
    LimitState StateAt(std::size_t tableRow, std::size_t column) const;

  signals:
    // A sort began on the worker.
    void SortStarted();
    // Share of the sort done, in percent.
    void SortProgress(int percent);
    // The sort asked for is shown, or was cancelled (the order shown stays).
    void SortFinished(bool shown);

  private:
    void StartSort();
    void StopSort();
    void OnSorted();
    // Shows `rows` in the order of `choice` (the rows a live source added
    // since are inserted), keeping the selection on its rows.
    // `rows` hold the rows before `covered`; the rows from there on are
    // picked and put in.
    void Reorder(std::optional<SortChoice> choice, bool filtered, std::vector<std::uint32_t> rows,
                 std::size_t covered);
    void Arrange(std::vector<std::uint32_t>& order, std::optional<SortChoice> choice, bool filtered,
                 std::size_t covered) const;
    // Rows `from` to `to`, those out of limits when `filtered`.
    std::vector<std::uint32_t> Picked(std::size_t from, std::size_t to, bool filtered) const;
    // The rows are shown as asked: order and filter.
    bool ShowsWanted() const;
    // View rows map onto table rows through order_.
    bool Mapped() const { return shown_ || filtered_; }
    void SetWanted(std::optional<SortChoice> choice);

    const TelemetryTable* table_ = nullptr;
    LimitsTable limits_;
    std::optional<SortChoice> wanted_;
    std::optional<NamedSort> wantedSort_;  // wanted_, whatever the table
    std::optional<SortChoice> shown_;
    bool filtered_ = false;      // only frames out of limits are shown
    bool filterWanted_ = false;  // ... are asked for
    ViewRows order_;             // view row -> table row, when mapped
    std::size_t shownRows_ = 0;
    QFutureWatcher<std::vector<std::uint32_t>> sorting_;
    bool sortPending_ = false;    // a sort asked for is neither shown nor cancelled
    bool sortCancelled_ = false;  // ... and the user cancelled it
};

}  // namespace velkor::telemetry
