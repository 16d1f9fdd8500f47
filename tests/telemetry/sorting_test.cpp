// SPDX-License-Identifier: GPL-3.0-or-later
// Sorting the telemetry table: the order of the rows by a column, rows of a
// live source inserted into a sorted view, and the model, whose sort runs on
// a worker while the view keeps the order it shows.

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTest>
#include <optional>
#include <string>

#include "livesource.h"
#include "roworder.h"
#include "satframes.h"
#include "tablecolumns.h"
#include "tablemodel.h"

namespace velkor::test {

using telemetry::InsertRows;
using telemetry::LiveSource;
using telemetry::OutOfLimitsRows;
using telemetry::SortChoice;
using telemetry::SortedRows;
using telemetry::TelemetryModel;
using Order = std::vector<std::uint32_t>;

namespace {

// Feeds synthetic beacons through a LiveSource into a TelemetryTable and checks the order of its
// rows, first with the plain functions SortedRows and InsertRows, then through TelemetryModel.
// Orders are lists of table row numbers, so a view can be compared directly with a sort made from
// scratch. New frames take a fixed path: the source receives them, the table is updated, and only
// then is the order or the model told. Model sorts end with a SortFinished signal that the tests
// wait for, while appended rows must be in place as soon as the call returns. The time here is
// noon UTC, in seconds.
constexpr std::int64_t kT = 1725451200;  // a pass on 4 September 2024

// A beacon as received: its OBC temperature in tenths of a degree (none: a
// beacon of another message type, which holds no telemetry), its call sign.
struct Heard {
    // Also decides the message type in Receive(): 1 with a value, 2 without.
    std::optional<std::int16_t> temperature;
    std::string callSign = "VELKOR";
};

// Builds the beacon, escapes it as KISS and hands it to the source with its time in milliseconds.
// The QVERIFY returns from this helper only; a failure is recorded, but the calling test runs on.
void Receive(LiveSource& source, const Heard& heard, std::int64_t second) {
    Beacon beacon;
    beacon.callSign = heard.callSign;
    beacon.messageType = heard.temperature ? 1 : 2;
    // The cast keeps the bits of a negative value: -30 is sent as 65506. The 0 for a missing
    // temperature goes out under message type 2.
    beacon.words[0] = static_cast<std::uint16_t>(heard.temperature.value_or(0));
    QVERIFY(source.Add(0x00, KissEscape(BeaconBytes(beacon)), second * 1000));
}

// Frames received one a second.
void ReceiveAll(LiveSource& source, const std::vector<Heard>& frames) {
    // The second is taken from the frames already held, so times go on rising over several calls:
    // with 30 frames in the source, the next is stamped kT + 30.
    for (const Heard& heard : frames) Receive(source, heard, kT + source.FrameCount());
}

// Temperatures and call signs with ties, empty cells and negative values.
const std::vector<Heard> kFive = {{50, "B"}, {-30, "A"}, {50, "C"}, {std::nullopt}, {120, "AB"}};

// A longer pass: a few distinct temperatures over and over, every seventh
// beacon of another message type.
std::vector<Heard> Pass(int frames) {
    std::vector<Heard> pass;
    for (int n = 0; n < frames; ++n) {
        // Gives 11 distinct values from -40 to 60, that is -4.0 to 6.0 degrees, in a scattered
        // order: n = 0, 1, 2 give -40, 0, 40. The repeats make ties, which test that equal cells
        // keep table order.
        const auto temperature = static_cast<std::int16_t>((n * 37) % 11 * 10 - 40);
        pass.push_back({n % 7 == 3 ? std::nullopt : std::optional(temperature),
                        std::string(1, static_cast<char>('A' + n % 5))});
    }
    return pass;
}

// A pass of thousands of beacons, some colder than the OBC's limits (below
// -10 degrees), every seventh of another message type.
std::vector<Heard> LongPass(int frames) {
    std::vector<Heard> pass;
    for (int n = 0; n < frames; ++n) {
        // Gives 23 distinct values from -150 to 70. Five of them, -150 to -110, lie below the
        // limit: n = 0 gives -15.0 degrees and is out, n = 1 gives -1.0 and is within.
        const auto temperature = static_cast<std::int16_t>((n * 37) % 23 * 10 - 150);
        pass.push_back({n % 7 == 3 ? std::nullopt : std::optional(temperature)});
    }
    return pass;
}

// Looks the column up by name, so the tests do not depend on column positions.
SortChoice By(const TelemetryTable& table, const char* column, bool descending) {
    return {ColumnNamed(table, column), descending};
}

// Reads the view from top to bottom as table rows, the same form SortedRows returns.
Order ShownOrder(const TelemetryModel& model) {
    Order rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        rows.push_back(static_cast<std::uint32_t>(model.TableRow(row)));
    }
    return rows;
}

}  // namespace

class SortingTest : public QObject {
    Q_OBJECT

  private slots:
    // The expected orders are worked out by hand from kFive, whose temperatures are 50, -30, 50,
    // none and 120.
    void RowsAreOrderedByTheirCells_data() {
        QTest::addColumn<QString>("column");
        QTest::addColumn<bool>("descending");
        QTest::addColumn<Order>("rows");
        QTest::newRow("temperature ascending: equal cells in table order, empty last")
            << "obc_temp_c" << false << Order{1, 0, 2, 4, 3};
        // Not the ascending order reversed: rows 0 and 2 tie at 50 and stay in table order in both
        // directions.
        QTest::newRow("temperature descending: empty cells still last")
            << "obc_temp_c" << true << Order{4, 0, 2, 1, 3};
        QTest::newRow("call sign ascending, byte by byte")
            << "call_sign" << false << Order{1, 4, 0, 2, 3};
        // Row 3 was sent as "VELKOR", which would come first here. It stays last because a beacon
        // of its type holds no telemetry and leaves the cell empty.
        QTest::newRow("call sign descending") << "call_sign" << true << Order{2, 0, 4, 1, 3};
        // Row 3 takes its place by time here, since a reception has a time whatever its beacon
        // holds.
        QTest::newRow("reception time descending") << "rx_time_utc" << true << Order{4, 3, 2, 1, 0};
        // The four beacons of type 1 tie and keep table order; row 3, sent with type 2, comes
        // after them.
        QTest::newRow("message type ascending") << "message_type" << false << Order{0, 1, 2, 4, 3};
    }

    void RowsAreOrderedByTheirCells() {
        QFETCH(QString, column);
        QFETCH(bool, descending);
        QFETCH(Order, rows);
        // The table is given the source's address, so the source is declared first and is
        // destroyed last.
        LiveSource source;
        ReceiveAll(source, kFive);
        const TelemetryTable table({&source});
        QCOMPARE(SortedRows(table, table.RowCount(),
                            By(table, column.toLatin1().constData(), descending)),
                 rows);
    }

    // The columns before and after count the rows in the table when it is first sorted and once
    // all have arrived.
    void RowsAddedLaterAreInsertedWhereASortPutsThem_data() {
        QTest::addColumn<QString>("column");
        QTest::addColumn<bool>("descending");
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");
        QTest::newRow("one row into many, by temperature") << "obc_temp_c" << false << 60 << 61;
        QTest::newRow("many rows into few, descending") << "obc_temp_c" << true << 5 << 80;
        // Only five call signs occur, so the 15 added rows tie with rows already shown and must go
        // behind them.
        QTest::newRow("rows equal to shown ones, by call sign") << "call_sign" << false << 40 << 55;
        QTest::newRow("into an empty view") << "call_sign" << true << 0 << 12;
        QTest::newRow("newest first: every row at the top") << "rx_time_utc" << true << 30 << 40;
        // Both slices meet at the end of the pass, so the insertion must leave the order
        // untouched.
        QTest::newRow("nothing added") << "obc_temp_c" << false << 20 << 20;
    }

    void RowsAddedLaterAreInsertedWhereASortPutsThem() {
        QFETCH(QString, column);
        QFETCH(bool, descending);
        QFETCH(int, before);
        QFETCH(int, after);
        const std::vector<Heard> pass = Pass(after);
        LiveSource source;
        ReceiveAll(source, {pass.begin(), pass.begin() + before});
        TelemetryTable table({&source});
        const SortChoice choice = By(table, column.toLatin1().constData(), descending);
        // Holds only the first rows; InsertRows extends this same list in place.
        Order order = SortedRows(table, table.RowCount(), choice);
        ReceiveAll(source, {pass.begin() + before, pass.end()});
        // Has to come before InsertRows, so that the row count passed there covers the new frames.
        table.Update();
        InsertRows(table, table.RowCount(), choice, order);
        // A full sort of all rows is the measure: inserting must give the same result, ties
        // included.
        QCOMPARE(order, SortedRows(table, table.RowCount(), choice));
    }

    void TheViewKeepsItsOrderUntilTheSortIsDone() {
        LiveSource source;
        ReceiveAll(source, kFive);
        const TelemetryTable table({&source});
        TelemetryModel model;
        // Checks the model's signals and indexes for consistency while the test changes it.
        QAbstractItemModelTester tester(&model);
        model.SetTable(&table);
        const int temperature = static_cast<int>(ColumnNamed(table, "obc_temp_c"));
        // A persistent index stands for a selected cell. It is taken in table order, where view
        // row 2 is table row 2, and must stay with that row when the view is reordered.
        const QPersistentModelIndex selected = model.index(2, temperature);
        // Set up before the sort starts, so that its end cannot be missed.
        QSignalSpy finished(&model, &TelemetryModel::SortFinished);

        model.sort(temperature, Qt::DescendingOrder);
        QVERIFY(model.IsSorting());
        // Read before the event loop runs again: the sort is under way, yet the view still has
        // table order.
        QCOMPARE(ShownOrder(model), (Order{0, 1, 2, 3, 4}));
        QVERIFY(finished.wait(10000));
        // The signal's argument is true for a sort carried out and false for one cancelled. Taking
        // the entry out leaves the spy empty for the next sort.
        QCOMPARE(finished.takeFirst().at(0).toBool(), true);
        QCOMPARE(ShownOrder(model), (Order{4, 0, 2, 1, 3}));
        QCOMPARE(model.TableRow(selected.row()), std::size_t{2});
        QCOMPARE(model.ShownOrder(), std::optional(SortChoice{std::size_t(temperature), true}));

        // Cancelled: the order shown stays, and so does the order asked for.
        model.sort(temperature, Qt::AscendingOrder);
        model.CancelSort();
        // A cancelled sort reports its end too, so a listener is not left waiting.
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.takeFirst().at(0).toBool(), false);
        QVERIFY(!model.IsSorting());
        QCOMPARE(ShownOrder(model), (Order{4, 0, 2, 1, 3}));
        // The ascending request is dropped and the wanted order falls back to temperature
        // descending, the one shown.
        QCOMPARE(model.WantedOrder(), model.ShownOrder());

        // Back to table order: at once, nothing to wait for.
        model.sort(-1);
        QVERIFY(!model.IsSorting());
        QCOMPARE(ShownOrder(model), (Order{0, 1, 2, 3, 4}));
        QCOMPARE(model.TableRow(selected.row()), std::size_t{2});
    }

    void LiveRowsJoinASortedViewWhereTheyBelong() {
        const std::vector<Heard> pass = Pass(50);
        LiveSource source;
        ReceiveAll(source, {pass.begin(), pass.begin() + 30});
        TelemetryTable table({&source});
        TelemetryModel model;
        QAbstractItemModelTester tester(&model);
        model.SetTable(&table);
        const int temperature = static_cast<int>(ColumnNamed(table, "obc_temp_c"));
        QSignalSpy finished(&model, &TelemetryModel::SortFinished);
        model.sort(temperature, Qt::AscendingOrder);
        QVERIFY(finished.wait(10000));
        const QPersistentModelIndex selected = model.index(7, 0);
        // View row 7 may move when rows join above it, so the table row behind it is kept for
        // comparison.
        const std::size_t selectedRow = model.TableRow(7);

        // A burst of frames, then one more.
        for (const auto& [first, last] : {std::pair{30, 49}, std::pair{49, 50}}) {
            // First 19 frames (30 to 48), then the single frame 49.
            ReceiveAll(source, {pass.begin() + first, pass.begin() + last});
            table.Update();
            // Called after the table's update, since the model learns of the new rows from the
            // table. No wait follows: the rows must be in their places at once.
            model.RowsAppended();
            QCOMPARE(model.rowCount(), last);
            const SortChoice choice{static_cast<std::size_t>(temperature), false};
            QCOMPARE(ShownOrder(model), SortedRows(table, table.RowCount(), choice));
            QCOMPARE(model.TableRow(selected.row()), selectedRow);
            for (int row = 0; row < model.rowCount(); ++row) {
                // The two mappings must undo each other for each row, also for those pushed down
                // by the insertion.
                QCOMPARE(model.ViewRow(model.TableRow(row)), row);
            }
        }
        QVERIFY(!model.IsSorting());  // no sort of every row
    }

    // The column is a code of this test, not a table column: 0 is the temperature and 1 the
    // reception time.
    void ThousandsOfLiveRowsKeepTheOrderFilterAndSelection_data() {
        QTest::addColumn<int>("column");  // -1: table order
        QTest::addColumn<bool>("descending");
        QTest::addColumn<bool>("outOfLimitsOnly");
        QTest::newRow("by temperature") << 0 << false << false;
        QTest::newRow("by temperature, descending") << 0 << true << false;
        QTest::newRow("by reception time, newest first") << 1 << true << false;
        QTest::newRow("out of limits only, table order") << -1 << false << true;
        QTest::newRow("out of limits only, by temperature") << 0 << false << true;
    }

    // Enough rows that they fill many blocks of the view's order and the
    // rows joining split some of them.
    void ThousandsOfLiveRowsKeepTheOrderFilterAndSelection() {
        QFETCH(int, column);
        QFETCH(bool, descending);
        QFETCH(bool, outOfLimitsOnly);
        // The first 6000 frames are shown at the start and 6011 more join below, so the pass is
        // longer than needed.
        const std::vector<Heard> pass = LongPass(16000);
        LiveSource source;
        ReceiveAll(source, {pass.begin(), pass.begin() + 6000});
        TelemetryTable table({&source});
        // No model tester: it walks every row on every change.
        TelemetryModel model;
        model.SetTable(&table);
        // Without a value no sort is asked for. The data rows do that only together with the
        // filter, which the later use of *choice relies on.
        const std::optional<SortChoice> choice =
            column < 0
                ? std::nullopt
                : std::optional(By(table, column == 0 ? "obc_temp_c" : "rx_time_utc", descending));
        QSignalSpy finished(&model, &TelemetryModel::SortFinished);
        if (outOfLimitsOnly) model.SetOutOfLimitsOnly(true);
        if (choice) {
            model.sort(static_cast<int>(choice->column),
                       descending ? Qt::DescendingOrder : Qt::AscendingOrder);
        }
        // Also reached when only the filter was set: applying it ends with the same signal.
        QVERIFY(finished.wait(10000));
        // A few rows selected, one of them current, as a user leaves them.
        QItemSelectionModel selection(&model);
        // Keeps table rows, not view rows, because the view rows change as others join.
        std::vector<std::size_t> selected;
        for (const int row : {0, 17, model.rowCount() / 2, model.rowCount() - 1}) {
            selection.select(model.index(row, 0),
                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
            selected.push_back(model.TableRow(row));
        }
        // NoUpdate moves the current index without touching the selection made above.
        selection.setCurrentIndex(model.index(17, 0), QItemSelectionModel::NoUpdate);
        const std::size_t current = selected[1];

        // One row, a burst of nine told at once, thousands told one by one,
        // one more.
        int received = 6000;
        // Each pair is the number of frames and how many arrive per call to the model. The first
        // must be a multiple of the second, or the model would still lack rows when it is checked.
        for (const auto& [rows, perCall] : {std::pair{1, 1}, {9, 9}, {6000, 1}, {1, 1}}) {
            for (int row = 1; row <= rows; ++row) {
                ReceiveAll(source, {pass.begin() + received, pass.begin() + received + 1});
                ++received;
                table.Update();
                // In the burst the table grows nine times before the model hears of it once, so
                // the model must take in several rows per call.
                if (row % perCall == 0) model.RowsAppended();
            }
            // Worked out from scratch after each batch: the filter gives the matching rows in
            // table order, and a chosen sort is then applied to just those.
            Order expected = outOfLimitsOnly
                                 ? OutOfLimitsRows(table, table.RowCount(), LimitsTable())
                                 : SortedRows(table, table.RowCount(), *choice);
            if (outOfLimitsOnly && choice) expected = SortedRows(table, expected, *choice);
            QCOMPARE(ShownOrder(model), expected);
            int shown = 0;
            for (std::size_t row = 0; row < table.RowCount(); ++row) {
                const int view = model.ViewRow(row);
                // A negative view row marks a row the filter hides.
                if (view < 0) continue;
                QCOMPARE(model.TableRow(view), row);
                ++shown;
            }
            QCOMPARE(shown, model.rowCount());  // the hidden rows have no view row
            std::vector<std::size_t> stillSelected;
            for (const QModelIndex& index : selection.selectedRows()) {
                stillSelected.push_back(model.TableRow(index.row()));
            }
            // Selected rows come back in no promised order, so both lists are sorted before they
            // are compared.
            std::ranges::sort(stillSelected);
            Order wanted(selected.begin(), selected.end());
            std::ranges::sort(wanted);
            QCOMPARE(Order(stillSelected.begin(), stillSelected.end()), wanted);
            QCOMPARE(model.TableRow(selection.currentIndex().row()), current);
        }
        // Thousands of rows have joined without leaving a sort running.
        QVERIFY(!model.IsSorting());
    }
};

}  // namespace velkor::test

// Supplies main(). The moc output is included after it because the Q_OBJECT class is defined in
// this source file and must be known first.
QTEST_MAIN(velkor::test::SortingTest)
#include "sorting_test.moc"
