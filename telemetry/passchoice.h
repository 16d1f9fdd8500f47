// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The list a pass is chosen from: all passes first, then the days, newest
// first, each followed by its passes, newest first, with their start, end,
// frames and stations. A day's item begins with its date, so that a date
// typed on the list finds its day. An item's text is made when the list
// shows it, so that the tens of thousands of passes of years of captures
// cost nothing until looked at.

#include <QAbstractListModel>
#include <optional>

#include "passes.h"

namespace velkor::telemetry {

// What an item of the list shows when chosen: the time from `start` to
// `end` (seconds since 1970), and the row of its first frame.
struct PassSpan {
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::size_t firstRow = 0;
};

class PassChoiceModel : public QAbstractListModel {
  public:
    using QAbstractListModel::QAbstractListModel;

    // Lists `passes` (nullptr: none), which must outlive their listing.
    void SetPasses(const PassList* passes);
    // The passes gained passes at their end, or the last one grew.
    void PassesExtended();
    // What the item at `row` shows; nothing for all passes.
    std::optional<PassSpan> SpanAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  private:
    // Of the days and passes listed: the passes of day `day`, and the row
    // of its item.
    std::size_t PassesOf(std::size_t day) const;
    int DayRow(std::size_t day) const;
    // The day of the item at `row` (row 0 is all passes), and which of its
    // passes it is (nothing: the day itself).
    std::pair<std::size_t, std::optional<std::size_t>> ItemAt(int row) const;
    int PassRow(std::size_t pass) const;
    // Lists `days` days and `passes` passes, telling the views the rows
    // that come with them (all at the top, the newest first).
    void ListUpTo(std::size_t days, std::size_t passes);

    const PassList* passes_ = nullptr;
    std::size_t listedDays_ = 0;
    std::size_t listedPasses_ = 0;
};

}  // namespace velkor::telemetry
