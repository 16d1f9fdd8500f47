// SPDX-License-Identifier: GPL-3.0-or-later
#include "eventlist.h"

#include "limitstyle.h"
#include "texts.h"

namespace velkor::telemetry {

void EventModel::SetEvents(const std::vector<HealthEvent>* events) {
    beginResetModel();
    events_ = events;
    // The row count is held apart from the vector's size, so that events added to the vector stay
    // unseen by views until EventsAppended announces them.
    shown_ = events_ != nullptr ? static_cast<int>(events_->size()) : 0;
    endResetModel();
}

void EventModel::EventsAppended() {
    const int count = events_ != nullptr ? static_cast<int>(events_->size()) : 0;
    if (count <= shown_) return;
    // Called while shown_ still has the old count, as Qt requires of an insertion. With 5 rows
    // shown and 8 events now, rows 5 to 7 are announced.
    beginInsertRows({}, shown_, count - 1);
    shown_ = count;
    endInsertRows();
}

int EventModel::rowCount(const QModelIndex& parent) const {
    // A list has no rows beneath an item, so a valid parent gets 0.
    return parent.isValid() ? 0 : shown_;
}

QVariant EventModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= shown_) return {};
    const HealthEvent& event = Event(index.row());
    // Limit events are marked as the cells are; green needs no mark.
    const bool limit = event.kind == EventKind::Limit && event.state != LimitState::Green;
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return EventText(event);
    if (role == Qt::DecorationRole && limit) return LimitMark(event.state);
    if (role == Qt::BackgroundRole && limit) return LimitColour(event.state);
    return {};
}

QString EventText(const HealthEvent& event) {
    // An event without a time gets a dash, so the line keeps its three parts.
    const QString time = event.time != kNoTime ? UtcTimeText(event.time) : QStringLiteral("-");
    return QObject::tr("%1  #%2  %3")
        .arg(time)
        .arg(event.frame)
        .arg(QString::fromStdString(DescribeEvent(event)));
}

EventList::EventList(QWidget* parent) : QListView(parent), model_(this) {
    setModel(&model_);
    setUniformItemSizes(true);  // one line each: a long list lays out at once
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    const auto choose = [this](const QModelIndex& index) {
        if (!index.isValid()) return;
        // Frames count from 1 and table rows from 0: frame 24 is row 23.
        emit RowChosen(static_cast<std::size_t>(model_.Event(index.row()).frame - 1));
    };
    connect(this, &QListView::clicked, this, choose);
    // Activation also covers choosing an event from the keyboard.
    connect(this, &QListView::activated, this, choose);
}

}  // namespace velkor::telemetry
