// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Events list: the satellite's health events of the table shown, as the
// core derives them (a value entering or leaving its limits, a reboot, the
// frame counter or the clock going wrong), newest at the end. Choosing one
// shows its frame in the table and on the plots.

#include <QAbstractListModel>
#include <QListView>
#include <vector>

#include "events.h"

namespace velkor::telemetry {

class EventModel : public QAbstractListModel {
    Q_OBJECT

  public:
    using QAbstractListModel::QAbstractListModel;
    // Shows `events` (nullptr: none), which must outlive their showing.
    void SetEvents(const std::vector<HealthEvent>* events);
    // The list gained events at its end.
    void EventsAppended();
    const HealthEvent& Event(int row) const { return (*events_)[static_cast<std::size_t>(row)]; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  private:
    const std::vector<HealthEvent>* events_ = nullptr;
    int shown_ = 0;
};

// "2024-09-04 00:06:30  #24  radiation_usv_h red: 3.04 above 2.5 (was green)":
// the reception time, the frame's row and what happened.
QString EventText(const HealthEvent& event);

class EventList : public QListView {
    Q_OBJECT

  public:
    explicit EventList(QWidget* parent = nullptr);
    EventModel& Model() { return model_; }

  signals:
    // An event was chosen: its frame's row in the table.
    void RowChosen(std::size_t tableRow);

  private:
    EventModel model_;
};

}  // namespace velkor::telemetry
