// SPDX-License-Identifier: GPL-3.0-or-later
#include "passchoice.h"

#include <QDateTime>
#include <algorithm>

#include "texts.h"

namespace velkor::telemetry {

namespace {

// Shows a PassList, which is kept oldest first, as one flat list running newest first, by counting
// rows from the end. What is listed is held as two counts, of days and of passes, which may lag
// behind a growing PassList; the row arithmetic goes by them, so that rows match what the views
// were told. SetPasses starts a listing, PassesExtended catches up, and texts and spans are worked
// out from a row when asked for.
QDateTime Utc(std::int64_t seconds) {
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

QString PassText(const Pass& pass) {
    const QDateTime start = Utc(pass.start), end = Utc(pass.end);
    // The end carries its date only when the pass runs past midnight (UTC).
    return QObject::tr("%1 to %2, %3, %4")
        .arg(start.toString("HH:mm:ss"),
             end.toString(end.date() == start.date() ? "HH:mm:ss" : "yyyy-MM-dd HH:mm:ss"),
             CountText(pass.frames, QObject::tr("frame"), QObject::tr("frames")),
             CountText(pass.Stations(), QObject::tr("station"), QObject::tr("stations")));
}

}  // namespace

void PassChoiceModel::SetPasses(const PassList* passes) {
    beginResetModel();
    passes_ = passes;
    listedDays_ = passes_ == nullptr ? 0 : passes_->Days().size();
    listedPasses_ = passes_ == nullptr ? 0 : passes_->Passes().size();
    endResetModel();
}

// Takes two steps, as one insertion reports adjacent rows only. With one day of 3 passes listed,
// growth to 5 and a second day of 2 inserts 2 rows below the day's item, then 3 above it.
void PassChoiceModel::PassesExtended() {
    if (passes_ == nullptr) return;
    const std::size_t grown = listedPasses_;  // the pass listed last may have grown
    // The newest day listed gains its new passes first, then the new days come.
    if (listedDays_ > 0) {
        const PassDay& newest = passes_->Days()[listedDays_ - 1];
        ListUpTo(listedDays_, newest.firstPass + newest.passes);
    }
    ListUpTo(passes_->Days().size(), passes_->Passes().size());
    emit dataChanged(index(0), index(0));
    if (grown > 0) {
        // Looked up after the insertions, which may have moved the row. The day's item sums the
        // frames, so it changes too.
        const int row = PassRow(grown - 1);
        emit dataChanged(index(row), index(row));
        const int day = DayRow(ItemAt(row).first);
        emit dataChanged(index(day), index(day));
    }
}

void PassChoiceModel::ListUpTo(std::size_t days, std::size_t passes) {
    if (days == listedDays_ && passes == listedPasses_) return;
    // New passes of the newest day listed follow its item; new days come first.
    const bool newDays = days > listedDays_;
    const int first = newDays ? 1 : 2;
    const int count = static_cast<int>((days - listedDays_) + (passes - listedPasses_));
    beginInsertRows({}, first, first + count - 1);
    // Set between the two calls, as the views expect the row count to change there.
    listedDays_ = days;
    listedPasses_ = passes;
    endInsertRows();
}

// Leaves out passes not listed yet. The day must be a listed one, or the unsigned subtraction
// could wrap.
std::size_t PassChoiceModel::PassesOf(std::size_t day) const {
    const PassDay& d = passes_->Days()[day];
    return std::min(d.passes, listedPasses_ - d.firstPass);
}

int PassChoiceModel::DayRow(std::size_t day) const {
    // Below all passes, the newer days with their passes.
    const std::size_t newerDays = listedDays_ - 1 - day;
    // With 5 passes on day 0 and 2 on day 1, day 1 is at row 1 and day 0 at 1 + 1 + 2 = 4.
    const std::size_t newerPasses =
        listedPasses_ - (passes_->Days()[day].firstPass + PassesOf(day));
    return static_cast<int>(1 + newerDays + newerPasses);
}

// Needs a row from 1 to rowCount() - 1: for row 0 the search ends past the last day.
std::pair<std::size_t, std::optional<std::size_t>> PassChoiceModel::ItemAt(int row) const {
    // Days further down the list are older: the first whose item is at or above `row`.
    std::size_t low = 0, high = listedDays_;
    while (low < high) {
        const std::size_t middle = (low + high) / 2;
        if (DayRow(middle) > row) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    const std::size_t day = low;
    const int offset = row - DayRow(day);
    if (offset == 0) return {day, std::nullopt};
    const PassDay& d = passes_->Days()[day];
    // With 5 and 2 passes again, row 3 is 2 below day 1's item: 5 + 2 - 2 is pass 5.
    return {day, d.firstPass + PassesOf(day) - static_cast<std::size_t>(offset)};
}

// The reverse of ItemAt: the last day whose first pass is at or before `pass` holds it.
int PassChoiceModel::PassRow(std::size_t pass) const {
    const auto& days = passes_->Days();
    const auto after = std::ranges::upper_bound(days, pass, {}, &PassDay::firstPass);
    const auto day = static_cast<std::size_t>(after - days.begin()) - 1;
    return DayRow(day) + static_cast<int>(days[day].firstPass + PassesOf(day) - pass);
}

std::optional<PassSpan> PassChoiceModel::SpanAt(int row) const {
    if (passes_ == nullptr || row <= 0 || row >= rowCount()) return std::nullopt;
    const auto [day, pass] = ItemAt(row);
    const auto& passes = passes_->Passes();
    if (pass) return PassSpan{passes[*pass].start, passes[*pass].end, passes[*pass].firstRow};
    const PassDay& d = passes_->Days()[day];
    // A day has at least one pass. The loop looks at them all, since a clock that went back can
    // make a later pass start earlier.
    PassSpan span{passes[d.firstPass].start, passes[d.firstPass].end, passes[d.firstPass].firstRow};
    for (std::size_t p = d.firstPass; p < d.firstPass + PassesOf(day); ++p) {
        span.start = std::min(span.start, passes[p].start);
        span.end = std::max(span.end, passes[p].end);
    }
    return span;
}

int PassChoiceModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || passes_ == nullptr) return 0;
    return static_cast<int>(1 + listedDays_ + listedPasses_);
}

QVariant PassChoiceModel::data(const QModelIndex& index, int role) const {
    // Without a PassList rowCount() is 0, so nothing below meets a null `passes_`.
    if (role != Qt::DisplayRole || index.row() >= rowCount() || index.row() < 0) return {};
    if (index.row() == 0) {
        return listedPasses_ == 1 ? QObject::tr("The one pass")
                                  : QObject::tr("All %1 passes").arg(listedPasses_);
    }
    const auto [day, pass] = ItemAt(index.row());
    if (pass) return "    " + PassText(passes_->Passes()[*pass]);
    const PassDay& d = passes_->Days()[day];
    std::size_t frames = 0;
    for (std::size_t p = d.firstPass; p < d.firstPass + PassesOf(day); ++p) {
        frames += passes_->Passes()[p].frames;
    }
    return QObject::tr("%1: %2, %3")
        .arg(Utc(d.day).toString("yyyy-MM-dd"),
             CountText(PassesOf(day), QObject::tr("pass"), QObject::tr("passes")),
             CountText(frames, QObject::tr("frame"), QObject::tr("frames")));
}

}  // namespace velkor::telemetry
