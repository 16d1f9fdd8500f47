// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which columns the table shows, and in which order, remembered between runs
// by their CSV names (settings `table/order` and `table/hidden`). By default:
// frame, reception time, message type, the telemetry values, then the AX.25
// header bytes and the frame's bytes last. The header's context menu hides
// and shows columns; dragging a header moves its column. Exports keep the
// CSV's own order whatever is shown. A column keeps its width from one table
// to the next; only columns new to the view are measured.

#include <QObject>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "telemetry.h"

class QHeaderView;
class QPoint;
class QTableView;

namespace velkor::telemetry {

class ColumnLayout : public QObject {
    Q_OBJECT

  public:
    explicit ColumnLayout(QHeaderView* header);

    // Notes the widths of the columns shown, before the view takes another
    // table (which sets every width back to the default).
    void KeepWidths();
    // Lays out the columns of a table newly shown, those shown before at
    // their widths.
    void Apply(const std::vector<TelemetryColumn>& columns);
    // Measures the columns Apply found no width for to the width of their
    // cells in `view`, for about `budget`; true when none is left.
    bool MeasureSome(QTableView& view, std::chrono::milliseconds budget);
    // Back to the default order with every column shown.
    void Reset();
    // Shows or hides a column (by its index in the table).
    void SetShown(int column, bool shown);
    // Another header over the same columns (the frozen ones) opens the same menu.
    void AddMenuTo(QHeaderView* other);

  private:
    void Save() const;
    void ShowMenu(const QPoint& at);

    QHeaderView* header_;
    std::vector<TelemetryColumn> columns_;
    std::map<std::string, int, std::less<>> widths_;  // by CSV name
    std::vector<int> unmeasured_;                     // of the columns shown, in order
    bool applying_ = false;
};

}  // namespace velkor::telemetry
