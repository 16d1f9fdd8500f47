// SPDX-License-Identifier: GPL-3.0-or-later
// The telemetry window judging the values: cells coloured and marked by
// their limits, the summary's fields out of limits, and the Events list,
// which must tell what velkor-dump --events tells of the same captures.

#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <functional>

#include "eventlist.h"
#include "plotarea.h"
#include "satframes.h"
#include "tablecolumns.h"
#include "telemetrywindow.h"

namespace velkor::test {

using telemetry::TelemetryWindow;

namespace {

// Builds two small captures with known troubles, loads them into a TelemetryWindow and checks what
// its table, summary, event list and charts make of them. TroubledPass makes the bytes, Write puts
// them into a temporary folder, and init opens both files in a new window before each test.
// DumpEvents runs the command-line program on the same files, so the event list is compared with
// an independent run. The rows, event numbers and values expected in the tests follow from the
// pattern in TroubledPass, so a change there has to be carried through all of them.
constexpr std::uint64_t kPassMillis = 1725408022000;  // 2024-09-04T00:00:22Z

QString Write(const QTemporaryDir& folder, const QString& name, const ByteVector& bytes) {
    const QString path = folder.filePath(name);
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before its path is returned. An existing file of that name is replaced, as happens when init
    // runs again.
    std::ofstream(path.toStdString(), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
}

// Six beacons ten seconds apart: the battery cold in the second and third,
// radiation high in the fourth, a reboot in the fifth.
ByteVector TroubledPass(int startSecond) {
    ByteVector bytes;
    for (int i = 0; i < 6; ++i) {
        // The start second shifts the whole pass: with 100, the fourth beacon (i = 3) falls on
        // second 130 and gets frame number 513.
        const int second = startSecond + 10 * i;
        Beacon beacon;
        beacon.frameNumber = static_cast<std::uint16_t>(500 + second / 10);
        beacon.satelliteTime = static_cast<std::uint32_t>(kPassMillis / 1000 + second);
        // Index 1 is the battery temperature, index 5 the radiation and the last the boot counter,
        // which rises from 100 to 101 at i = 4. The 8100 is the bus voltage, shown as 8.100 V.
        beacon.words = {200,
                        150,
                        100,
                        180,
                        200,
                        10,
                        8100,
                        200,
                        2600,
                        2400,
                        5000,
                        400,
                        static_cast<std::uint16_t>(i >= 4 ? 101 : 100)};
        // The words are unsigned, so a negative value is stored as its 16-bit two's complement:
        // -47 becomes 65489. The tests expect yellow for this beacon and red for the next.
        if (i == 1) beacon.words[1] = static_cast<std::uint16_t>(-47);
        if (i == 2) beacon.words[1] = static_cast<std::uint16_t>(-120);
        if (i == 3) beacon.words[5] = 304;
        // Stamp and beacon get the same moment, the stamp in milliseconds and the beacon in whole
        // seconds.
        bytes = Join({bytes, StampFrame(kPassMillis + 1000 * static_cast<std::uint64_t>(second)),
                      BeaconFrame(beacon)});
    }
    return bytes;
}

// Returns one entry per line of output. If the program cannot start the list is empty, which the
// caller's size check catches.
QStringList DumpEvents(const QStringList& captures) {
    QProcess dump;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Keeps the output from depending on the locale of the machine that runs the test.
    environment.insert("LC_ALL", "C");
    environment.insert("XDG_CONFIG_HOME", "/nonexistent");  // no limits of the user's
    dump.setProcessEnvironment(environment);
    dump.start(VELKOR_DUMP_PATH, QStringList{"--events"} + captures);
    dump.waitForFinished(30000);
    return QString::fromUtf8(dump.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

// The table holds twelve frames: rows 0 to 5 from the first pass, 6 to 11 from the second. Values
// are out of limits in rows 1, 2, 3 and 7, 8, 9; the boot counter rises in rows 4 and 10.
class Health : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        telemetry::UseUtc();
        // Has to come before init makes the first window, so that QStandardPaths already answers
        // with its test locations.
        QStandardPaths::setTestModeEnabled(true);
    }

    void init() {
        // Each test with the window's own defaults (stacked charts, fields).
        QSettings().clear();
        window_ = std::make_unique<TelemetryWindow>();
        first_ = Write(folder_, "first.kss", TroubledPass(0));
        // A second pass, 100 s later, with the same troubles.
        second_ = Write(folder_, "second.kss", TroubledPass(100));
        // Connected before the load starts, so that its end cannot be missed.
        QSignalSpy finished(window_.get(), &TelemetryWindow::LoadsFinished);
        window_->OpenCaptures({first_, second_});
        QVERIFY(finished.wait(30000));
    }
    void cleanup() { window_.reset(); }

    void TheEventsListTellsWhatVelkorDumpTells() {
        const QStringList dumped = DumpEvents({first_, second_});
        // Checked first because the loop below indexes `dumped` by the model's rows.
        QCOMPARE(dumped.size(), 12);
        const auto& model = window_->Events().Model();
        QCOMPARE(model.rowCount(), dumped.size());
        for (int row = 0; row < model.rowCount(); ++row) {
            const HealthEvent& event = model.Event(row);
            // velkor-dump: "TIME frame N: WHAT"; the list: "TIME  #N  WHAT".
            const QString what = QString::fromStdString(DescribeEvent(event));
            // The comparison leaves out the time at the start of the line.
            QVERIFY2(dumped[row].endsWith(QString(" frame %1: %2").arg(event.frame).arg(what)),
                     qPrintable(dumped[row]));
            QVERIFY(model.data(model.index(row)).toString().endsWith(what));
        }
    }

    void CellsOutOfLimitsAreColouredAndMarked() {
        auto& model = window_->Model();
        const int battery = static_cast<int>(ColumnNamed(*window_->Table(), "battery_temp_c"));
        const struct {
            int row;
            LimitState state;
        } cases[] = {{0, LimitState::Green}, {1, LimitState::Yellow}, {2, LimitState::Red}};
        for (const auto& c : cases) {
            const QModelIndex cell = model.index(c.row, battery);
            // StateAt takes a row of the table while index() takes a row of the view; TableRow
            // translates between them.
            QCOMPARE(model.StateAt(model.TableRow(c.row), static_cast<std::size_t>(battery)),
                     c.state);
            const bool marked = c.state != LimitState::Green;
            QCOMPARE(model.data(cell, Qt::BackgroundRole).isValid(), marked);
            QCOMPARE(model.data(cell, Qt::DecorationRole).isValid(), marked);
        }
        QCOMPARE(model.data(model.index(2, battery), Qt::ToolTipRole).toString(),
                 QString("red: below -10"));
        // A column without limits is never coloured.
        const int frame = static_cast<int>(ColumnNamed(*window_->Table(), "frame_number"));
        // Row 2 has a red battery, so this also shows that colour belongs to the cell and not to
        // its row.
        QVERIFY(!model.data(model.index(2, frame), Qt::BackgroundRole).isValid());
    }

    void TheSummaryMarksTheFieldsOutOfLimitsAndNewLimitsJudgeAgain() {
        QVERIFY(!window_->SummaryText().contains("Out of limits"));
        LimitsTable tight;
        // The third value is the upper yellow limit, the fourth the upper red, and "-" sets none.
        // 8.100 is above 8.05, hence red; 101 is above 100 with no red limit set, hence yellow.
        tight.Apply("bus_voltage_v = - - 8 8.05\nboot_counter = - - 100 -\n", "tight.conf");
        QSignalSpy finished(window_.get(), &TelemetryWindow::LoadsFinished);
        window_->SetLimits(tight);
        // The new judgement ends with LoadsFinished too; the summary and events are read after it.
        QVERIFY(finished.wait(30000));
        const QString summary = window_->SummaryText();
        QVERIFY2(
            summary.contains("Out of limits: \u25A0 Bus voltage <b>8.100</b> V above 8.05 "
                             "(red) &middot; \u25B2 Boot counter <b>101</b> above 100 (yellow)"),
            qPrintable(summary));
        // The events were derived again: the bus voltage is red from the first frame.
        const HealthEvent& first = window_->Events().Model().Event(0);
        QCOMPARE(QString::fromStdString(DescribeEvent(first)),
                 QString("bus_voltage_v red: 8.100 above 8.05 (was green)"));
    }

    void ChoosingAnEventShowsItsFrame() {
        auto& list = window_->Events();
        const auto& model = list.Model();
        const QModelIndex reboot = model.index(5);
        QCOMPARE(model.Event(5).kind, EventKind::Reboot);
        // Emitting the view's signal stands in for the user activating the entry.
        emit list.activated(reboot);
        const QModelIndexList selected = window_->View().selectionModel()->selectedRows();
        QCOMPARE(selected.size(), 1);
        // Event frames count from 1 and table rows from 0: the reboot in the fifth beacon is frame
        // 5, row 4.
        QCOMPARE(window_->Model().TableRow(selected[0].row()),
                 static_cast<std::size_t>(model.Event(5).frame - 1));
    }

    void OnlyFramesOutOfLimitsAreShownWhenAskedSortedOrNot() {
        auto& model = window_->Model();
        const auto shownRows = [&model] {
            std::vector<std::size_t> rows;
            for (int row = 0; row < model.rowCount(); ++row) rows.push_back(model.TableRow(row));
            return rows;
        };
        // Filtering and sorting both end with SortFinished, so one helper serves both; the spy is
        // connected before the request is made.
        const auto wait = [&model](const std::function<void()>& ask) {
            QSignalSpy finished(&model, &telemetry::TelemetryModel::SortFinished);
            ask();
            QVERIFY(finished.wait(30000));
        };
        wait([&] { model.SetOutOfLimitsOnly(true); });
        // The reboot rows 4 and 10 are missing: a reboot is an event, but no value there is out of
        // limits.
        QCOMPARE(shownRows(), (std::vector<std::size_t>{1, 2, 3, 7, 8, 9}));
        // A frame that is filtered out has no view row and gives -1; table row 7 is the fourth one
        // shown, hence 3.
        QCOMPARE(model.ViewRow(0), -1);
        QCOMPARE(model.ViewRow(7), 3);
        // Sorted by the battery, coldest first; still only those frames.
        const int battery = static_cast<int>(ColumnNamed(*window_->Table(), "battery_temp_c"));
        wait([&] { window_->View().sortByColumn(battery, Qt::AscendingOrder); });
        // The battery words are -120 in rows 2 and 8, -47 in 1 and 7, and 150 in 3 and 9; equal
        // values stay in table order.
        QCOMPARE(shownRows(), (std::vector<std::size_t>{2, 8, 1, 7, 3, 9}));
        // Choosing an event of a frame not shown changes nothing.
        window_->View().selectRow(0);
        emit window_->Events().activated(window_->Events().Model().index(5));  // the reboot
        // The reboot's row 4 is filtered out, so the selection made just before must still stand.
        QCOMPARE(window_->View().selectionModel()->selectedRows().size(), 1);
        QCOMPARE(window_->View().selectionModel()->selectedRows()[0].row(), 0);
        wait([&] { model.SetOutOfLimitsOnly(false); });
        QCOMPARE(model.rowCount(), 12);
        QCOMPARE(model.TableRow(0), std::size_t{2});  // still sorted by the battery
    }

    void AChartOfOneFieldShowsItsLimitsAsBands() {
        auto& plots = window_->Plots();
        auto* view = plots.findChild<QCustomPlot*>();
        QVERIFY(view != nullptr);
        plots.PlotFields({"battery_temp_c"});
        QCOMPARE(view->itemCount(), 4);  // red and yellow, low and high
        plots.PlotFields({"radiation_usv_h"});
        QCOMPARE(view->itemCount(), 2);  // yellow and red above
        auto* band = qobject_cast<QCPItemRect*>(view->item(1));
        QVERIFY(band != nullptr);
        // The second band begins at its limit, so its lower edge must lie at 2.5.
        QCOMPARE(band->bottomRight->coords().y(), 2.5);
        // Two fields on one chart: whose limits would a band be? None.
        plots.PlotFields({"radiation_usv_h", "battery_temp_c"});
        QCOMPARE(view->itemCount(), 0);
        plots.SetStacked(true);
        // Stacked, each field has a chart of its own and the bands return: two for the radiation
        // and four for the battery.
        QCOMPARE(view->itemCount(), 6);
    }

  private:
    // One folder serves the whole run. It is declared before window_, so it is destroyed after it
    // and the files outlive the window that opened them.
    QTemporaryDir folder_;
    QString first_;
    QString second_;
    std::unique_ptr<TelemetryWindow> window_;
};

}  // namespace
}  // namespace velkor::test

QTEST_MAIN(velkor::test::Health)
#include "health_test.moc"
