// SPDX-License-Identifier: GPL-3.0-or-later
#include "frozencolumns.h"

#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <algorithm>

namespace velkor::telemetry {

FrozenColumns::FrozenColumns(QTableView* table, std::function<bool(int column)> frozen)
    : QTableView(table), table_(table), frozen_(std::move(frozen)) {
    Attach();
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionBehavior(table_->selectionBehavior());
    setSelectionMode(table_->selectionMode());
    setAlternatingRowColors(table_->alternatingRowColors());
    setWordWrap(table_->wordWrap());
    setVerticalScrollMode(table_->verticalScrollMode());
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(table_->verticalHeader()->defaultSectionSize());
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setSortIndicatorShown(true);
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);

    QHeaderView* header = table_->horizontalHeader();
    connect(header, &QHeaderView::sectionResized, this, &FrozenColumns::Update);
    connect(header, &QHeaderView::sectionMoved, this, &FrozenColumns::Update);
    connect(header, &QHeaderView::sectionCountChanged, this, &FrozenColumns::Update);
    connect(header, &QHeaderView::geometriesChanged, this, &FrozenColumns::FitGeometry);
    connect(header, &QHeaderView::sortIndicatorChanged, this,
            [this](int column, Qt::SortOrder order) {
                horizontalHeader()->setSortIndicator(column, order);
            });
    // A view takes tens of milliseconds to show a table of a million rows:
    // this one takes a new table a moment after the table does, so that the
    // two do not hold the window together. Meanwhile the table's own leading
    // columns show.
    attaching_.setSingleShot(true);
    attaching_.setInterval(1);
    connect(&attaching_, &QTimer::timeout, this, &FrozenColumns::Attach);
    connect(table_->model(), &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        hide();
        setModel(nullptr);
    });
    connect(table_->model(), &QAbstractItemModel::modelReset, &attaching_,
            qOverload<>(&QTimer::start));
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &FrozenColumns::SortByClicked);
    // A frozen column made wider here is as wide in the table.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int column, int, int width) {
                if (width > 0 && std::ranges::find(columns_, column) != columns_.end())
                    table_->setColumnWidth(column, width);
            });

    // Up and down together, also while the table gains rows.
    QScrollBar* mine = verticalScrollBar();
    QScrollBar* theirs = table_->verticalScrollBar();
    connect(theirs, &QScrollBar::valueChanged, mine, &QScrollBar::setValue);
    connect(mine, &QScrollBar::valueChanged, theirs, &QScrollBar::setValue);
    connect(mine, &QScrollBar::rangeChanged, this,
            [mine, theirs] { mine->setValue(theirs->value()); });

    connect(table_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &FrozenColumns::Uncover);
    // By the pixel, so that a column can begin at the kept columns' edge
    // (by the column, the table's columns begin at its own edge, under them).
    table_->setHorizontalScrollMode(ScrollPerPixel);
    connect(table_->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            &FrozenColumns::AlignSideways);
    connect(table_->horizontalScrollBar(), &QScrollBar::rangeChanged, this,
            &FrozenColumns::LengthenSideways);

    // The rows' height changes also when the table's scroll bar comes or goes.
    table_->viewport()->installEventFilter(this);
    Update();
}

void FrozenColumns::Attach() {
    QItemSelectionModel* before = selectionModel();
    setModel(table_->model());
    QItemSelectionModel* made = selectionModel();
    setSelectionModel(table_->selectionModel());
    // Both were this view's own: the table's selection is the one shown here.
    if (before != table_->selectionModel()) delete before;
    delete made;
    const QHeaderView* header = table_->horizontalHeader();
    horizontalHeader()->setSortIndicator(header->sortIndicatorSection(),
                                         header->sortIndicatorOrder());
    Update();
}

bool FrozenColumns::eventFilter(QObject* watched, QEvent* event) {
    // The resize is only observed: the event still goes on to the base class.
    if (watched == table_->viewport() && event->type() == QEvent::Resize) FitGeometry();
    return QTableView::eventFilter(watched, event);
}

void FrozenColumns::Update() {
    if (model() != table_->model()) return;  // until it takes the table's new rows
    const QHeaderView* header = table_->horizontalHeader();
    columns_.clear();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        // Zero wide also while it is being hidden, before it reads as hidden.
        if (header->isSectionHidden(column) || header->sectionSize(column) == 0) continue;
        if (!frozen_(column)) break;
        columns_.push_back(column);
    }
    for (int column = 0; column < header->count(); ++column) {
        const bool kept = std::ranges::find(columns_, column) != columns_.end();
        setColumnHidden(column, !kept);
        if (kept) setColumnWidth(column, table_->columnWidth(column));
    }
    QHeaderView* mine = horizontalHeader();
    for (int visual = 0; visual < static_cast<int>(columns_.size()); ++visual) {
        mine->moveSection(mine->visualIndex(columns_[static_cast<std::size_t>(visual)]), visual);
    }
    setVisible(!columns_.empty());
    FitGeometry();
}

void FrozenColumns::FitGeometry() {
    int width = 0;
    // Widths come from the table, which has the final say. Columns of 80 and 150 make 230, but in
    // a viewport of 200 the view is cut to 200.
    for (const int column : columns_) width += table_->columnWidth(column);
    const QWidget* rows = table_->viewport();
    const QHeaderView* header = table_->horizontalHeader();
    // The header as tall as the table's, so that the rows line up.
    horizontalHeader()->setFixedHeight(header->height());
    // The view is a child of the table, so these are the table's coordinates: it starts where the
    // rows do, to the right of any row header, and at the top of the column header.
    setGeometry(rows->x(), header->y(), std::min(width, rows->width()),
                header->height() + rows->height());
    raise();
}

void FrozenColumns::SortByClicked(int column) {
    if (!table_->isSortingEnabled()) return;
    // As the table's own header turns it: the same column the other way, a new one ascending.
    QHeaderView* header = table_->horizontalHeader();
    // Asks the table's header and not the one clicked, whose own indicator the click may already
    // have turned.
    const bool again = header->sortIndicatorSection() == column &&
                       header->sortIndicatorOrder() == Qt::AscendingOrder;
    // With sorting enabled, the table sorts when its indicator changes, and the new indicator is
    // then copied back to this view's header.
    header->setSortIndicator(column, again ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void FrozenColumns::Uncover(const QModelIndex& current) {
    if (!current.isValid() || isHidden() ||
        std::ranges::find(columns_, current.column()) != columns_.end())
        return;
    QScrollBar* sideways = table_->horizontalScrollBar();
    // Both are measured from the left edge of the table's viewport. With 230 pixels kept and the
    // cell starting at 180, 50 are covered, and the table scrolls back by 50.
    const int covered = width() - table_->visualRect(current).left();
    if (covered <= 0) return;
    if (table_->horizontalScrollMode() == ScrollPerPixel) {
        sideways->setValue(sideways->value() - covered);
        return;
    }
    // By the column: as many columns back as it takes.
    while (table_->visualRect(current).left() < width() &&
           sideways->value() > sideways->minimum()) {
        // Columns differ in width, so the cell's place is asked for again after each step. The
        // minimum ends the loop when there is nothing left to scroll back.
        sideways->setValue(sideways->value() - 1);
    }
}

void FrozenColumns::AlignSideways(int value) {
    if (aligning_) return;
    const int aligned = isHidden() || value == 0 ? value : AlignedOffset(value, value > sideways_);
    sideways_ = aligned;
    if (aligned == value) return;
    const QScopedValueRollback guard(aligning_, true);
    table_->horizontalScrollBar()->setValue(aligned);
}

int FrozenColumns::AlignedOffset(int value, bool forward) const {
    const QHeaderView* header = table_->horizontalHeader();
    const int end = table_->horizontalScrollBar()->maximum();
    int before = 0;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        if (header->isSectionHidden(column)) continue;
        const int offset = header->sectionPosition(column) - width();
        if (offset == value) return value;
        if (offset > value) return forward ? std::min(offset, end) : before;
        before = std::max(before, offset);
    }
    return forward ? end : before;
}

void FrozenColumns::LengthenSideways() {
    QScrollBar* sideways = table_->horizontalScrollBar();
    if (aligning_ || isHidden() || sideways->maximum() == 0) return;
    // The first offset past the table's own end at which a column begins at
    // the edge: the columns right of it all show, with room after them.
    const QHeaderView* header = table_->horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        if (header->isSectionHidden(column)) continue;
        const int offset = header->sectionPosition(column) - width();
        if (offset < sideways->maximum()) continue;
        const QScopedValueRollback guard(aligning_, true);
        sideways->setMaximum(offset);
        return;
    }
}

}  // namespace velkor::telemetry
