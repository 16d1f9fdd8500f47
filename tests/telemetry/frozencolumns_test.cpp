// SPDX-License-Identifier: GPL-3.0-or-later
// The telemetry table's frame and reception time kept in view while the
// table scrolls sideways: which columns stay as the user moves and hides
// them, each row beside itself however far the table is scrolled, and a
// click on a kept cell or header acting on the table.

#include "frozencolumns.h"

#include <QFile>
#include <QHeaderView>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "rowname.h"
#include "tablecolumns.h"
#include "telemetrywindow.h"

namespace velkor::test {

using telemetry::FrozenColumns;
using telemetry::TelemetryWindow;

// Drives a real TelemetryWindow over a sample capture and compares the view laid over its table's
// left edge with the table itself. Before each test init builds a new window and waits until the
// capture is loaded, and cleanup destroys it, so no scroll position, moved section or sorting
// carries over. The helpers turn column names into logical indexes and back, which keeps the tests
// independent of where a column stands. The tests then change one of the two views and read the
// effect from the other, or compare positions and sizes in both.
class FrozenColumnsTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<TelemetryWindow> window_;

    // Looked up afresh on each call, so no pointer outlives the window it came from.
    FrozenColumns& Frozen() { return *window_->View().findChild<FrozenColumns*>(); }

    // Gives the logical column, which stays the same when a header section is moved; the place on
    // screen comes from visualIndex.
    int Column(const QString& name) {
        return static_cast<int>(ColumnNamed(*window_->Table(), name.toStdString()));
    }

    // Keeps the order Columns() gives, so comparing the list checks the order of the kept columns
    // too.
    QStringList FrozenNames() {
        QStringList names;
        for (const int column : Frozen().Columns()) {
            names.append(window_->Table()->Columns()[static_cast<std::size_t>(column)].name);
        }
        return names;
    }

    // The table scrolled to its right and bottom ends.
    void ScrollToTheEnd() {
        QTableView& table = window_->View();
        // A table that fits its viewport would not scroll, and the comparisons made after this
        // would prove nothing.
        QVERIFY(table.horizontalScrollBar()->maximum() > 0);
        QVERIFY(table.verticalScrollBar()->maximum() > 0);
        table.horizontalScrollBar()->setValue(table.horizontalScrollBar()->maximum());
        table.verticalScrollBar()->setValue(table.verticalScrollBar()->maximum());
        // Lets events posted by the scrolling run before a caller measures positions.
        QCoreApplication::processEvents();
    }

  private slots:
    void initTestCase() {
        telemetry::UseUtc();
        QStandardPaths::setTestModeEnabled(true);
    }

    void init() {
        // Cleared before the window is made, so settings stored by an earlier test or run cannot
        // change its layout.
        QSettings().clear();
        window_ = std::make_unique<TelemetryWindow>();
        window_->resize(1024, 768);
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        // The spy must exist before the load starts; wait() then succeeds on a signal that arrives
        // while it runs the event loop.
        QSignalSpy finished(window_.get(), &TelemetryWindow::LoadsFinished);
        window_->OpenCaptures({VELKOR_SAMPLE});
        QVERIFY(finished.wait(30000));
    }

    void cleanup() { window_.reset(); }

    void TheLeadingFrameAndTimeColumnsStay_data() {
        QTest::addColumn<QString>("moved");  // a column moved ...
        QTest::addColumn<int>("to");         // ... to this place (-1: the last)
        QTest::addColumn<QString>("hidden");
        QTest::addColumn<QStringList>("kept");
        // An empty `moved` or `hidden` skips that step, and `to` is then not used.
        QTest::newRow("as laid out") << "" << 0 << "" << QStringList{"frame", "rx_time_utc"};
        QTest::newRow("frame moved to the back")
            << "frame" << -1 << "" << QStringList{"rx_time_utc"};
        QTest::newRow("time moved before frame")
            << "rx_time_utc" << 0 << "" << QStringList{"rx_time_utc", "frame"};
        // Frame and time still stand side by side here, but behind another column, so neither is
        // kept: a kept column must belong to the leading run.
        QTest::newRow("message type moved to the front")
            << "message_type" << 0 << "" << QStringList{};
        QTest::newRow("time hidden") << "" << 0 << "rx_time_utc" << QStringList{"frame"};
    }

    void TheLeadingFrameAndTimeColumnsStay() {
        QFETCH(QString, moved);
        QFETCH(int, to);
        QFETCH(QString, hidden);
        QFETCH(QStringList, kept);
        QHeaderView& header = *window_->View().horizontalHeader();
        if (!moved.isEmpty()) {
            // moveSection takes places on screen, so the logical column goes through visualIndex
            // first; -1 becomes count() - 1, the last place.
            header.moveSection(header.visualIndex(Column(moved)), to < 0 ? header.count() - 1 : to);
        }
        if (!hidden.isEmpty()) header.setSectionHidden(Column(hidden), true);
        QCOMPARE(FrozenNames(), kept);
        QCOMPARE(Frozen().isVisible(), !kept.isEmpty());
        int width = 0;
        for (const QString& name : kept) width += window_->View().columnWidth(Column(name));
        // The kept view is exactly as wide as its columns together. With none kept it is hidden
        // and its width is not checked.
        if (!kept.isEmpty()) QCOMPARE(Frozen().width(), width);
    }

    void EachRowStaysBesideItselfWhileScrolling() {
        QTableView& table = window_->View();
        ScrollToTheEnd();
        // The kept columns cover the table's left edge, under its header.
        QCOMPARE(Frozen().mapTo(&table, QPoint(0, 0)), table.horizontalHeader()->pos());
        // Unequal header or viewport heights would put the same row at different heights in the
        // two views.
        QCOMPARE(Frozen().horizontalHeader()->height(), table.horizontalHeader()->height());
        QCOMPARE(Frozen().viewport()->height(), table.viewport()->height());
        // Steps of 7 pixels probe each wholly visible row that is at least 7 pixels high. Below
        // the last row both views must answer -1.
        for (int y = 0; y < table.viewport()->height(); y += 7) {
            const RowName at(QString("%1 pixels down").arg(y));
            QCOMPARE(Frozen().rowAt(y), table.rowAt(y));
        }
        const int last = table.model()->rowCount() - 1;
        const QModelIndex cell = table.model()->index(last, Column("frame"));
        // rowAt may agree while rows are some pixels apart, so the tops are compared too. One
        // index serves both views because they share a model.
        QCOMPARE(Frozen().visualRect(cell).top(), table.visualRect(cell).top());
        // Scrolled from where they are kept, up the table again.
        Frozen().verticalScrollBar()->setValue(0);
        QCOMPARE(table.verticalScrollBar()->value(), 0);
    }

    void ACurrentCellIsNotLeftUnderTheKeptColumns() {
        QTableView& table = window_->View();
        ScrollToTheEnd();
        // The cell right of the kept ones, as the Left key or Home reaches it.
        const QModelIndex cell = table.model()->index(2, Column("message_type"));
        // From the right end the table has to scroll back for this cell. Bringing it just to the
        // viewport's left edge, at 0, would leave it under the kept columns.
        table.setCurrentIndex(cell);
        QCoreApplication::processEvents();
        QVERIFY2(table.visualRect(cell).left() >= Frozen().width(),
                 qPrintable(QString::number(table.visualRect(cell).left())));
        QVERIFY(table.visualRect(cell).right() < table.viewport()->width());
    }

    void NoHeaderHalfHidesUnderTheKeptColumnsWhileScrollingSideways() {
        // A second capture brings the column "captures", next to the last.
        const QTemporaryDir folder;
        const QString copy = folder.filePath("copy.kss");
        QVERIFY(QFile::copy(VELKOR_SAMPLE, copy));
        QSignalSpy finished(window_.get(), &TelemetryWindow::LoadsFinished);
        window_->OpenCaptures({copy});
        QVERIFY(finished.wait(30000));
        QTableView& table = window_->View();
        const QHeaderView& header = *table.horizontalHeader();
        QScrollBar& sideways = *table.horizontalScrollBar();
        QVERIFY(sideways.maximum() > 0);
        // Measured after the second load; sections are judged against this line in viewport
        // coordinates.
        const int edge = Frozen().width();
        // A failed check returns from this lambda alone: the stepping goes on, and the test still
        // counts as failed.
        const auto check = [&] {
            QCoreApplication::processEvents();
            for (int column = 0; column < header.count(); ++column) {
                // The kept columns' own sections lie under the kept view by design, so they are
                // not judged.
                if (Frozen().Columns().end() != std::ranges::find(Frozen().Columns(), column))
                    continue;
                const int left = header.sectionViewportPosition(column);
                const int right = left + header.sectionSize(column);
                // One wider than the room right of the edge shows its end so.
                if (header.sectionSize(column) > table.viewport()->width() - edge) continue;
                // With an edge at 200, a section from 200 to 280 or from 100 to 200 passes, while
                // one from 180 to 260 is cut and fails.
                QVERIFY2(left >= edge || right <= edge,
                         qPrintable(
                             QString("%1 at %2 to %3")
                                 .arg(header.model()->headerData(column, Qt::Horizontal).toString())
                                 .arg(left)
                                 .arg(right)));
            }
        };
        bool capturesSeen = false;
        // The limit of 200 steps ends the loop if a step no longer moves the table; the comparison
        // with maximum() then fails.
        for (int step = 0; sideways.value() < sideways.maximum() && step < 200; ++step) {
            const RowName at(QString("%1 steps right").arg(step + 1));
            // triggerAction emits actionTriggered as a click on the scroll bar's arrow does, which
            // setValue would not.
            sideways.triggerAction(QAbstractSlider::SliderSingleStepAdd);
            check();
            // Whole steps could jump over a column near the end, so this one must come clear of
            // the edge at least once.
            capturesSeen =
                capturesSeen || header.sectionViewportPosition(Column("captures")) >= edge;
        }
        QCOMPARE(sideways.value(), sideways.maximum());
        QVERIFY(capturesSeen);
        // At the right end the last column shows whole.
        const int last = header.logicalIndex(header.count() - 1);
        QVERIFY(header.sectionViewportPosition(last) + header.sectionSize(last) <=
                table.viewport()->width());
        for (int step = 0; sideways.value() > 0 && step < 200; ++step) {
            const RowName at(QString("%1 steps back").arg(step + 1));
            sideways.triggerAction(QAbstractSlider::SliderSingleStepSub);
            check();
        }
        QCOMPARE(sideways.value(), 0);
    }

    void AClickOnAKeptCellSelectsItsRowAndOnItsHeaderSorts() {
        QTableView& table = window_->View();
        ScrollToTheEnd();
        const int row = table.model()->rowCount() - 3;
        // Taken in the kept view's coordinates, since the click goes to its viewport; the row is
        // in sight because the table is at its bottom.
        const QRect cell = Frozen().visualRect(table.model()->index(row, Column("rx_time_utc")));
        QTest::mouseClick(Frozen().viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(table.currentIndex().row(), row);
        // The whole row must be selected in the table, beyond the kept cell that was clicked.
        QVERIFY(table.selectionModel()->isRowSelected(row, {}));

        const int time = Column("rx_time_utc");
        const QHeaderView& header = *Frozen().horizontalHeader();
        const QPoint onTime(header.sectionViewportPosition(time) + 5, header.height() / 2);
        // The order matters: the first click sorts ascending and the second, on the same section,
        // turns it round. Both headers must show the same indicator after each.
        for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            const RowName click(order == Qt::AscendingOrder ? "first click" : "second click");
            QTest::mouseClick(Frozen().horizontalHeader()->viewport(), Qt::LeftButton, {}, onTime);
            QCOMPARE(table.horizontalHeader()->sortIndicatorSection(), time);
            QCOMPARE(table.horizontalHeader()->sortIndicatorOrder(), order);
            QCOMPARE(header.sortIndicatorSection(), time);
            QCOMPARE(header.sortIndicatorOrder(), order);
        }
    }
};

}  // namespace velkor::test

// Makes the application object and runs the private slots. The moc include below is needed because
// the Q_OBJECT class is defined in a .cpp.
QTEST_MAIN(velkor::test::FrozenColumnsTest)
#include "frozencolumns_test.moc"
