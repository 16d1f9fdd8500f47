// SPDX-License-Identifier: GPL-3.0-or-later
#include "passchoice.h"

#include <QDateTime>

namespace velkor::telemetry {

namespace {

QString PassText(const Pass& pass) {
    const QDateTime start = QDateTime::fromSecsSinceEpoch(pass.start, Qt::UTC);
    const QDateTime end = QDateTime::fromSecsSinceEpoch(pass.end, Qt::UTC);
    const QString frames =
        pass.frames == 1 ? QObject::tr("1 frame") : QObject::tr("%1 frames").arg(pass.frames);
    return QObject::tr("%1 to %2, %3")
        .arg(start.toString("yyyy-MM-dd HH:mm:ss"),
             end.toString(end.date() == start.date() ? "HH:mm:ss" : "yyyy-MM-dd HH:mm:ss"), frames);
}

}  // namespace

void PassChoiceModel::SetPasses(const PassList* passes) {
    beginResetModel();
    passes_ = passes;
    listed_ = passes_ == nullptr ? 0 : static_cast<int>(passes_->Passes().size());
    endResetModel();
}

void PassChoiceModel::PassesExtended() {
    if (passes_ == nullptr) return;
    const int now = static_cast<int>(passes_->Passes().size());
    // The item of all passes counts them, and the last pass listed may have grown.
    emit dataChanged(index(0), index(0));
    if (listed_ > 0) emit dataChanged(index(listed_), index(listed_));
    if (now == listed_) return;
    beginInsertRows({}, listed_ + 1, now);
    listed_ = now;
    endInsertRows();
}

int PassChoiceModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || passes_ == nullptr ? 0 : listed_ + 1;
}

QVariant PassChoiceModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || index.row() >= rowCount() || index.row() < 0) return {};
    if (index.row() > 0) {
        return PassText(passes_->Passes()[static_cast<std::size_t>(index.row() - 1)]);
    }
    return listed_ == 1 ? QObject::tr("The one pass") : QObject::tr("All %1 passes").arg(listed_);
}

}  // namespace velkor::telemetry
