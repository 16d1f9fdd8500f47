// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The table's leading columns kept in view while it scrolls sideways: a
// second view of the same model and selection lies over the table's left
// edge and shows those columns alone, as wide as they are in the table,
// scrolled up and down with it. Which columns: the table's first shown ones
// that `frozen` names, so a column dragged away from the front scrolls again.

#include <QTableView>
#include <QTimer>
#include <functional>
#include <vector>

namespace velkor::telemetry {

class FrozenColumns : public QTableView {
    Q_OBJECT

  public:
    FrozenColumns(QTableView* table, std::function<bool(int column)> frozen);

    // The table's columns kept in view, left to right (empty: none).
    const std::vector<int>& Columns() const { return columns_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Shows the table's model and selection.
    void Attach();
    // Columns, widths and place anew, after the table's columns changed.
    void Update();
    void FitGeometry();
    // A click on a header here sorts the table, as one on its own header does.
    void SortByClicked(int column);
    // The table scrolled to its current cell: not left under the kept columns.
    void Uncover(const QModelIndex& current);
    // Scrolled sideways, the table stops where a column begins at the kept
    // columns' edge, never with one half under them.
    void AlignSideways(int value);
    // The offset at which the column at the kept columns' edge begins there
    // next, from `value` on towards `forward` or back (the end when none does).
    int AlignedOffset(int value, bool forward) const;
    // Room to scroll on until the last columns begin at the kept columns' edge.
    void LengthenSideways();

    QTableView* table_;
    std::function<bool(int)> frozen_;
    std::vector<int> columns_;
    QTimer attaching_;  // a new table, shown here a moment after the table shows it
    int sideways_ = 0;  // the table's sideways offset last aligned
    bool aligning_ = false;
};

}  // namespace velkor::telemetry
