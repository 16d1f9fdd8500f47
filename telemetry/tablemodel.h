// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The telemetry table as a Qt model: one row per satellite frame, the columns
// of velkor-dump's CSV, every cell made when the view asks for it. Sorting
// orders a list of row numbers, never copies of the rows.

#include <QAbstractTableModel>
#include <vector>

#include "telemetrytable.h"

namespace velkor::telemetry {

class TelemetryModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    using QAbstractTableModel::QAbstractTableModel;

    // Shows `table` (nullptr: nothing), which must outlive its showing.
    void SetTable(const TelemetryTable* table);
    // The table gained rows at its end (a live source).
    void RowsAppended();
    const TelemetryTable* Table() const { return table_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // Row of the table shown in view row `viewRow`, and the other way round.
    std::size_t TableRow(int viewRow) const;
    int ViewRow(std::size_t tableRow) const;

    // The text of a cell, as the CSV holds it (unquoted).
    QString CellText(std::size_t tableRow, std::size_t column) const;

  private:
    void Order();

    const TelemetryTable* table_ = nullptr;
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    std::vector<std::uint32_t> order_;     // view row -> table row; empty: table order
    std::vector<std::uint32_t> position_;  // table row -> view row, when sorted
    std::size_t shownRows_ = 0;
};

}  // namespace velkor::telemetry
