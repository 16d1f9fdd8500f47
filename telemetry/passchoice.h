// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The list a pass is chosen from: all passes first, then each pass. An
// item's text is made when the list shows it, so that the tens of thousands
// of passes of years of captures cost nothing until looked at.

#include <QAbstractListModel>

#include "passes.h"

namespace velkor::telemetry {

class PassChoiceModel : public QAbstractListModel {
  public:
    using QAbstractListModel::QAbstractListModel;

    // Lists `passes` (nullptr: none), which must outlive their listing.
    void SetPasses(const PassList* passes);
    // The passes gained passes at their end, or the last one grew.
    void PassesExtended();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  private:
    const PassList* passes_ = nullptr;
    int listed_ = 0;  // passes the list holds
};

}  // namespace velkor::telemetry
