// SPDX-License-Identifier: GPL-3.0-or-later
#include "columnlayout.h"

#include <QElapsedTimer>
#include <QHeaderView>
#include <QMenu>
#include <QScopedValueRollback>
#include <QTableView>
#include <algorithm>
#include <numeric>

#include "columntitles.h"
#include "settings.h"

namespace velkor::telemetry {

namespace {

// Where a column goes by default: what a person reads first, first.
int DefaultRank(const TelemetryColumn& column) {
    // The lower rank stands further left; columns of equal rank keep the table's order, since
    // Apply sorts them stably.
    switch (column.kind) {
        case ColumnKind::Frame:
            return 0;
        case ColumnKind::RxTime:
            return 1;
        case ColumnKind::MessageType:
            return 2;
        case ColumnKind::Field:
            return column.field->kind == FieldKind::HeaderByte ||
                           column.field->kind == FieldKind::CallSign
                       ? 4
                       : 3;
        case ColumnKind::Captures:
            return 5;
        case ColumnKind::FrameHex:
            return 6;
    }
    // Reached only by a value that is none of the enumerators, which then goes last beside the
    // frame's bytes.
    return 6;
}

}  // namespace

ColumnLayout::ColumnLayout(QHeaderView* header) : QObject(header), header_(header) {
    header_->setSectionsMovable(true);
    header_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header_, &QHeaderView::sectionMoved, this, [this] {
        // Apply moves sections too, and each move signals here; saving then would overwrite the
        // stored order with a half-arranged one.
        if (!applying_) Save();
    });
    connect(header_, &QHeaderView::customContextMenuRequested, this, &ColumnLayout::ShowMenu);
}

void ColumnLayout::KeepWidths() {
    // With differing counts the header's indexes do not match the names in columns_, and widths
    // would be kept under the wrong columns.
    if (header_->count() != static_cast<int>(columns_.size())) return;
    for (int c = 0; c < header_->count(); ++c) {
        // A column not measured yet has no width of its own to keep.
        if (std::ranges::find(unmeasured_, c) != unmeasured_.end()) continue;
        // A hidden section has size 0, so a hidden column keeps the width noted for it earlier.
        if (const int width = header_->sectionSize(c); width > 0) {
            widths_[columns_[static_cast<std::size_t>(c)].name] = width;
        }
    }
}

void ColumnLayout::Apply(const std::vector<TelemetryColumn>& columns) {
    const QScopedValueRollback quiet(applying_, true);
    columns_ = columns;
    unmeasured_.clear();
    for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
        // Looked up by name, because the same column can have another index in the next table.
        const auto width =
            widths_.find(std::string_view(columns[static_cast<std::size_t>(c)].name));
        if (width == widths_.end()) {
            unmeasured_.push_back(c);
        } else {
            header_->resizeSection(c, width->second);
        }
    }
    const Settings settings;
    const QStringList saved = settings.ColumnOrder();
    const QStringList hidden = settings.HiddenColumns();
    // The saved order first; columns it does not name by their default rank.
    std::vector<int> order(columns.size());
    std::iota(order.begin(), order.end(), 0);
    // Pairs compare by their first part, so saved columns precede the others. With "b, a" saved
    // and columns a, b, c, the ranks are a (0,1), b (0,0) and c (1, its default rank), which gives
    // b, a, c.
    const auto rank = [&](int c) {
        const auto at = saved.indexOf(QString::fromLatin1(columns[c].name));
        return std::pair(at < 0 ? 1 : 0, at < 0 ? DefaultRank(columns[c]) : static_cast<int>(at));
    };
    std::ranges::stable_sort(order, {}, rank);
    for (int visual = 0; visual < static_cast<int>(order.size()); ++visual) {
        // Places are filled from the left, so the section moved comes from this place or right of
        // it and those already placed stay put. Its visual index is asked for each time because
        // earlier moves shift it.
        header_->moveSection(header_->visualIndex(order[visual]), visual);
        // Set for shown columns as well, so that one hidden before appears again when the settings
        // no longer name it.
        header_->setSectionHidden(
            order[visual], hidden.contains(QString::fromLatin1(columns[order[visual]].name)));
    }
}

bool ColumnLayout::MeasureSome(QTableView& view, std::chrono::milliseconds budget) {
    QElapsedTimer spent;
    spent.start();
    auto next = unmeasured_.begin();
    // The time is checked between columns, so a slow column can overrun the budget, and a budget
    // of zero measures nothing.
    for (; next != unmeasured_.end() && spent.elapsed() < budget.count(); ++next) {
        view.resizeColumnToContents(*next);
    }
    // Only the measured front of the list goes; the next call continues with the rest.
    unmeasured_.erase(unmeasured_.begin(), next);
    return unmeasured_.empty();
}

void ColumnLayout::Reset() {
    // Must come before Apply, which reads the order and the hidden columns from the settings.
    Settings().ForgetColumnLayout();
    Apply(columns_);
}

void ColumnLayout::SetShown(int column, bool shown) {
    // The last column shown stays: a table of no columns cannot be undone from its header.
    if (!shown && header_->count() - header_->hiddenSectionCount() <= 1) return;
    header_->setSectionHidden(column, !shown);
    // Hiding a section does not emit sectionMoved, so the change is saved here.
    Save();
}

void ColumnLayout::AddMenuTo(QHeaderView* other) {
    other->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(other, &QHeaderView::customContextMenuRequested, this, [this, other](const QPoint& at) {
        // ShowMenu takes a point in header_'s coordinates, so one from the other header is
        // converted by way of the screen.
        ShowMenu(header_->mapFromGlobal(other->mapToGlobal(at)));
    });
}

void ColumnLayout::Save() const {
    QStringList order, hidden;
    // Walked from left to right as displayed, hidden columns included, so that a column shown
    // again returns to its old place.
    for (int visual = 0; visual < header_->count(); ++visual) {
        const int logical = header_->logicalIndex(visual);
        if (logical < 0 || logical >= static_cast<int>(columns_.size())) continue;
        const QString name = QString::fromLatin1(columns_[logical].name);
        order.append(name);
        if (header_->isSectionHidden(logical)) hidden.append(name);
    }
    Settings settings;
    settings.SetColumnOrder(order);
    settings.SetHiddenColumns(hidden);
}

void ColumnLayout::ShowMenu(const QPoint& at) {
    QMenu menu;
    for (int visual = 0; visual < header_->count(); ++visual) {
        const int logical = header_->logicalIndex(visual);
        if (logical < 0 || logical >= static_cast<int>(columns_.size())) continue;
        QAction* action = menu.addAction(ColumnTitle(columns_[logical]));
        action->setCheckable(true);
        // Set before the connection below, so that ticking the box here does not call SetShown.
        action->setChecked(!header_->isSectionHidden(logical));
        connect(action, &QAction::toggled, this,
                [this, logical](bool shown) { SetShown(logical, shown); });
    }
    menu.addSeparator();
    menu.addAction(tr("Default columns"), this, &ColumnLayout::Reset);
    // Blocks until the menu closes, which lets the menu live on the stack.
    menu.exec(header_->mapToGlobal(at));
}

}  // namespace velkor::telemetry
