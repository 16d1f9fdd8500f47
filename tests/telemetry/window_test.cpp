// SPDX-License-Identifier: GPL-3.0-or-later
// The telemetry window on the sample pass and on small captures made here:
// its table against velkor-dump's CSV, its plots, exports, merging, sorting,
// selection in both directions, and a capture that cannot be read.

#include <sys/stat.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QSemaphore>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <fstream>
#include <memory>
#include <random>

#include "csv_reader.h"
#include "dumpcsv.h"
#include "mergepipeline.h"
#include "rowname.h"
#include "satframes.h"
#include "tablecolumns.h"
#include "telemetrywindow.h"

namespace velkor::test {

using telemetry::TelemetryWindow;

namespace {

// Row 0 of the result is the header line, so row r of an unsorted table is found at r + 1.
std::vector<Row> Parsed(const QByteArray& csv) {
    return ParseCsv(csv.toStdString());
}

// Waits until every capture asked for is read and shown.
void Open(TelemetryWindow& window, const QStringList& paths) {
    // The spy is made before the request so that no signal is missed. wait() counts signals from
    // its own start, so this relies on loading to finish after OpenCaptures() has returned; it
    // gives up after 30 seconds.
    QSignalSpy finished(&window, &TelemetryWindow::LoadsFinished);
    window.OpenCaptures(paths);
    QVERIFY(finished.wait(30000));
}

// Sorts the table as a click on a header does, and waits until the view shows it.
void SortBy(TelemetryWindow& window, int column, Qt::SortOrder order) {
    QSignalSpy finished(&window.Model(), &telemetry::TelemetryModel::SortFinished);
    // sortByColumn() moves the header's sort indicator and asks the model to sort. The rows are in
    // their new order only once SortFinished arrives, so a test that reads them must come through
    // here or wait likewise.
    window.View().sortByColumn(column, order);
    QVERIFY(finished.wait(30000));
}

QString Write(const QTemporaryDir& folder, const QString& name, const ByteVector& bytes) {
    const QString path = folder.filePath(name);
    // The stream is a temporary, flushed and closed at the end of this statement, so the file is
    // complete when its path is returned. An existing file of that name is overwritten, and no
    // bytes give an empty file.
    std::ofstream(path.toStdString(), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
}

// Beacon `n` of a pass, received `t` seconds after 4 September 2024 00:00 UTC,
// OBC temperature n / 10 °C.
ByteVector Heard(std::uint16_t n, std::int64_t t) {
    // The satellite's clock follows `n` and the reception stamp follows `t`, independently.
    // Heard(6, 590) has satellite time 1725408060, a stamp of 1725408590000 milliseconds and a
    // temperature of 0.6 °C. The stamp comes before the beacon it dates.
    Beacon beacon;
    beacon.frameNumber = n;
    beacon.satelliteTime = 1725408000u + 10u * n;
    beacon.words[0] = n;
    return Join(
        {StampFrame(static_cast<std::uint64_t>(1725408000 + t) * 1000), BeaconFrame(beacon)});
}

}  // namespace

// Each test gets a new window and cleared settings from init(), so the tests do not depend on
// their order. Most open the sample or captures built by Heard() and compare the window with
// velkor-dump's output or with known numbers. The folder is shared by the whole run: names such as
// pass.kss are written anew by several tests.
class WindowTest : public QObject {
    Q_OBJECT

  private:
    // Held by pointer so that it can be rebuilt for each test, and destroyed in the middle of one
    // to see what outlives it.
    std::unique_ptr<TelemetryWindow> window_;
    QTemporaryDir folder_;

    // The button is recognised by its label, so a changed text makes this return null. Hidden
    // buttons are found too, which lets a test fetch it before any loading starts.
    QPushButton* CancelButton() const {
        for (QPushButton* button : window_->findChildren<QPushButton*>()) {
            if (button->text() == "Cancel") return button;
        }
        return nullptr;
    }

  private slots:
    void initTestCase() {
        telemetry::UseUtc();
        QStandardPaths::setTestModeEnabled(true);
    }

    // Runs before each test and before each row of a data-driven one. The settings are cleared
    // ahead of the window's construction, since a window restores column places and hidden columns
    // from an earlier one. Waiting for exposure gives the plots and headers a real size.
    void init() {
        QSettings().clear();
        window_ = std::make_unique<TelemetryWindow>();
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    }

    // Does no harm when a test has already destroyed the window itself.
    void cleanup() { window_.reset(); }

    void TitleAndSizeFitASmallScreen() {
        QVERIFY(window_->windowTitle().startsWith("VELKOR telemetry"));
        QVERIFY(window_->frameGeometry().width() <= 1024);
        QVERIFY(window_->frameGeometry().height() <= 768);
        QVERIFY(window_->maximumWidth() > 1024);  // it can be resized and maximised
    }

    void TableHoldsTheCellsOfVelkorDumpsCsv() {
        Open(*window_, {VELKOR_SAMPLE});
        const std::vector<Row> csv = Parsed(DumpCsv({VELKOR_SAMPLE}));
        auto& model = window_->Model();
        // The CSV has one line more than the table: its header.
        QCOMPARE(static_cast<std::size_t>(model.rowCount()) + 1, csv.size());
        QCOMPARE(static_cast<std::size_t>(model.columnCount()), csv[0].size());
        // The CSV's names where the header is pointed at.
        for (int c = 0; c < model.columnCount(); ++c) {
            QCOMPARE(model.headerData(c, Qt::Horizontal, Qt::ToolTipRole).toString().toStdString(),
                     csv[0][c]);
        }
        // Cells are compared by logical column, which keeps the CSV's order whatever order the
        // header displays. Nothing has been sorted, so table row r is CSV row r + 1.
        for (int r = 0; r < model.rowCount(); ++r) {
            for (int c = 0; c < model.columnCount(); ++c) {
                QCOMPARE(model.data(model.index(r, c)).toString().toStdString(), csv[r + 1][c]);
            }
        }
        QVERIFY(window_->windowTitle().startsWith("VELKOR telemetry"));
        QVERIFY(window_->SummaryText().contains("satellite frames <b>36</b>"));
    }

    void ExportedCsvIsVelkorDumpsByteForByte() {
        Open(*window_, {VELKOR_SAMPLE});
        const QString path = folder_.filePath("table.csv");
        QVERIFY(window_->ExportCsv(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Comparing raw bytes covers line ends and quoting too, which a comparison of parsed cells
        // would let pass.
        QCOMPARE(file.readAll(), DumpCsv({VELKOR_SAMPLE}));
    }

    void ColumnsReadAsAPersonReadsThemInTheOrderAPersonReads() {
        Open(*window_, {VELKOR_SAMPLE});
        const QHeaderView& header = *window_->View().horizontalHeader();
        const auto& model = window_->Model();
        // Turns a position on screen into the model's column. The two differ because the header is
        // arranged for reading while the model keeps the CSV's order.
        const auto title = [&](int visual) {
            return model.headerData(header.logicalIndex(visual), Qt::Horizontal).toString();
        };
        QCOMPARE(title(0), QString("Frame"));
        QCOMPARE(title(1), QString("Reception time (UTC)"));
        QCOMPARE(title(2), QString("Message type"));
        QCOMPARE(title(3), QString("Frame number"));
        QStringList all;
        // Collected from left to right, so a smaller index in `all` means further left on screen.
        for (int visual = 0; visual < header.count(); ++visual) all.append(title(visual));
        QVERIFY(all.indexOf("OBC temperature (°C)") < all.indexOf("Destination SSID (hex)"));
        QVERIFY(all.indexOf("Radiation (µSv/h)") < all.indexOf("Call sign"));
        QCOMPARE(all.last(), QString("Frame bytes (hex)"));
        // The telemetry starts within the first 1024 pixels.
        const int obc = header.logicalIndex(all.indexOf("OBC temperature (°C)"));
        QVERIFY(header.sectionViewportPosition(obc) < 1024);
    }

    void HiddenAndMovedColumnsAreRememberedAndTheExportKeepsTheCsv() {
        Open(*window_, {VELKOR_SAMPLE});
        QHeaderView& header = *window_->View().horizontalHeader();
        // Logical columns, which moving and hiding leave unchanged. They stay valid for the second
        // window because it opens the same capture.
        const int bus = static_cast<int>(ColumnNamed(*window_->Table(), "bus_voltage_v"));
        const int call = static_cast<int>(ColumnNamed(*window_->Table(), "call_sign"));
        // moveSection() takes visual positions for both source and target, unlike SetShown()
        // below, which is given the logical column.
        header.moveSection(header.visualIndex(bus), 1);
        window_->Columns().SetShown(call, false);
        // The first window is gone before the second is built, so what the second shows can come
        // only from what was stored.
        window_.reset();

        TelemetryWindow again;
        Open(again, {VELKOR_SAMPLE});
        const QHeaderView& shown = *again.View().horizontalHeader();
        QCOMPARE(shown.visualIndex(bus), 1);
        QVERIFY(shown.isSectionHidden(call));
        const QString path = folder_.filePath("moved.csv");
        QVERIFY(again.ExportCsv(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), DumpCsv({VELKOR_SAMPLE}));
        again.Columns().Reset();
        QVERIFY(!shown.isSectionHidden(call));
        // Positions 0 to 3 belong to the frame, its reception time, message type and frame number,
        // so after a reset the voltage has to lie beyond them.
        QVERIFY(shown.visualIndex(bus) > 3);
    }

    void SelectedRowsCopyAsCsv() {
        Open(*window_, {VELKOR_SAMPLE});
        const QList<QByteArray> lines = DumpCsv({VELKOR_SAMPLE}).split('\n');
        QTableView& view = window_->View();
        view.selectionModel()->select(
            QItemSelection(view.model()->index(4, 0), view.model()->index(2, 0)),
            QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QCOMPARE(window_->SelectionAsCsv().toUtf8(),
                 lines[0] + '\n' + lines[3] + '\n' + lines[4] + '\n' + lines[5] + '\n');
    }

    void PlotSeriesHoldTheValuesAtTheirReceptionTimes() {
        Open(*window_, {VELKOR_SAMPLE});
        window_->Plots().PlotFields({"obc_temp_c", "bus_voltage_v"});
        const std::vector<Row> csv = Parsed(DumpCsv({VELKOR_SAMPLE}));
        // Looks a CSV column up by its name in the header row, so the test does not depend on
        // where the column stands.
        const auto at = [&](const std::string& name) {
            return std::ranges::find(csv[0], name) - csv[0].begin();
        };
        telemetry::PlotView& view = window_->Plots().View();
        QCOMPARE(view.ChartCount(), std::size_t{1});
        QCOMPARE(view.Fields().size(), std::size_t{2});
        const std::string names[] = {"obc_temp_c", "bus_voltage_v"};
        for (std::size_t f = 0; f < 2; ++f) {
            const std::string& name = names[f];
            const RowName field(QString::fromStdString(name));
            QList<QPointF> expected;
            for (std::size_t r = 1; r < csv.size(); ++r) {
                // A frame without this value has an empty cell and gives no point, so the point
                // index falls behind the row index from there on.
                if (csv[r][at(name)].empty()) continue;
                const QDateTime time = QDateTime::fromString(
                    QString::fromStdString(csv[r][at("rx_time_utc")]), Qt::ISODate);
                expected.append(QPointF(static_cast<double>(time.toSecsSinceEpoch()),
                                        std::stod(csv[r][at(name)])));
            }
            QList<QPointF> drawn;
            // The view returns a field as separate lines, broken at gaps. They are chained here
            // because this test checks values and times, not the breaks.
            const auto draw = [&] {
                drawn.clear();
                for (const QList<QPointF>& line : view.LinesOf(f)) drawn += line;
                return drawn.size();
            };
            // draw() is called anew at each attempt, so `drawn` ends up holding the lines of the
            // attempt that matched, and the loop below reads those.
            QTRY_COMPARE(draw(), expected.size());  // once laid out at its width
            for (qsizetype i = 0; i < drawn.size(); ++i) {
                const RowName point(QString("point %1").arg(i));
                // The CSV shows the whole second; the plot keeps the milliseconds.
                QVERIFY2(drawn[i].x() >= expected[i].x() && drawn[i].x() < expected[i].x() + 1,
                         qPrintable(QString::number(drawn[i].x(), 'f', 3)));
                QVERIFY(qAbs(drawn[i].y() - expected[i].y()) < 1e-4);
            }
        }
        // Volts and degrees have an axis each, on either side.
        QCOMPARE(view.ChartRect(0)->axes(QCPAxis::atLeft | QCPAxis::atRight).size(), 2);
        QCOMPARE(view.ChartRect(0)->axis(QCPAxis::atLeft)->label(), QString("°C"));
        QCOMPARE(view.ChartRect(0)->axis(QCPAxis::atRight)->label(), QString("V"));
        // Stacking gives each field a chart of its own, so the two fields that shared one chart
        // now take two.
        window_->Plots().SetStacked(true);
        QCOMPARE(view.ChartCount(), std::size_t{2});
    }

    void PassesAreNotJoinedByALine() {
        ByteVector capture;
        for (std::uint16_t n = 1; n <= 5; ++n) capture = Join({capture, Heard(n, 10 * n)});
        // The first five beacons arrive at 10 to 50 s, these at 12000 to 12040 s. The long silence
        // between must break the line into two of five points each.
        for (std::uint16_t n = 600; n <= 604; ++n)
            capture = Join({capture, Heard(n, 6000 + 10 * n)});
        Open(*window_, {Write(folder_, "two-passes.kss", capture)});
        window_->Plots().PlotFields({"obc_temp_c"});
        const telemetry::PlotView& view = window_->Plots().View();
        QTRY_COMPARE(view.LinesOf(0).size(), 2);
        QCOMPARE(view.LinesOf(0)[0].size(), 5);
        QCOMPARE(view.LinesOf(0)[1].size(), 5);
    }

    void NoLineJoinsPassesAnHourApartAtAnyZoom() {
        // 100 passes of 40 beacons 10 s apart, an hour apart: more passes
        // than a chart once drew apart, and more points than its columns.
        ByteVector capture;
        for (std::uint16_t pass = 0; pass < 100; ++pass) {
            for (std::uint16_t i = 0; i < 40; ++i) {
                // The last beacon is number 99 * 40 + 39 = 3999, which fits the 16-bit frame
                // number. A pass lasts 390 s, leaving 3210 s of silence before the next.
                capture = Join({capture, Heard(static_cast<std::uint16_t>(pass * 40 + i),
                                               3600 * pass + 10 * i)});
            }
        }
        Open(*window_, {Write(folder_, "hundred-passes.kss", capture)});
        window_->Plots().PlotFields({"obc_temp_c"});
        telemetry::PlotView& view = window_->Plots().View();
        QTRY_VERIFY(!view.LinesOf(0).isEmpty());
        const double start = 1725408000;
        // Passes start at whole multiples of 3600 s and are much shorter than that, so the integer
        // part names the pass: a beacon at 7230 s gives 2.
        const auto passOf = [start](double x) { return static_cast<int>((x - start) / 3600); };
        for (const double hours : {100.0, 60.0, 20.0, 5.0, 1.0, 0.1}) {
            const RowName row(QString("%1 hours in view").arg(hours));
            // Each view starts in the silence after the first pass. At 0.1 hours it spans 1800 to
            // 2160 s, while the neighbouring beacons are at 390 and 3600 s, and the series must
            // still return a line there.
            view.SetTimeRange(start + 1800, start + 1800 + 3600 * hours);
            const QList<QList<QPointF>> lines = view.LinesOf(0);
            // Without this check, an empty result would let the loops below pass without comparing
            // anything.
            QVERIFY(!lines.isEmpty());
            for (const QList<QPointF>& line : lines) {
                // Each point is held against the first of its own line, so one segment reaching
                // into another pass fails at whatever zoom it appears.
                for (const QPointF& point : line) QCOMPARE(passOf(point.x()), passOf(line[0].x()));
            }
        }
    }

    void ChoosingAPassShowsItInThePlotsAndTheTable() {
        // Two passes of five beacons, 98 minutes apart; a gap of 9 minutes within the first.
        ByteVector capture;
        for (std::uint16_t n = 1; n <= 5; ++n) capture = Join({capture, Heard(n, 10 * n)});
        // Received at 590 s, 540 s after the fifth beacon: this gap must not start a new pass,
        // while the one up to 12000 s must.
        capture = Join({capture, Heard(6, 50 + 540)});
        for (std::uint16_t n = 600; n <= 604; ++n)
            capture = Join({capture, Heard(n, 6000 + 10 * n)});
        Open(*window_, {Write(folder_, "two-passes.kss", capture)});
        const auto& passes = window_->Plots().Passes().Passes();
        QCOMPARE(passes.size(), std::size_t{2});
        constexpr std::int64_t kDay = 1725408000;
        // The passes themselves are listed oldest first, the reverse of the choice box. Entry 2 of
        // the box is therefore passes[1].
        QCOMPARE(passes[0].start, kDay + 10);
        QCOMPARE(passes[0].end, kDay + 590);
        QCOMPARE(passes[0].frames, std::size_t{6});
        QCOMPARE(passes[1].start, kDay + 12000);
        QCOMPARE(passes[1].frames, std::size_t{5});
        QComboBox& choice = window_->Plots().PassChoice();
        QCOMPARE(choice.count(), 4);  // all passes, the day, and each pass, the newest first
        QCOMPARE(choice.itemText(1), QString("2024-09-04: 2 passes, 11 frames"));
        QCOMPARE(choice.itemText(2), QString("    03:20:00 to 03:20:40, 5 frames, 1 station"));

        // Sorting first makes view rows differ from table rows. With the highest temperature on
        // top, beacon 600 stands in view row 4 but in table row 6, after the six frames of the
        // first pass.
        SortBy(*window_, static_cast<int>(ColumnNamed(*window_->Table(), "obc_temp_c")),
               Qt::DescendingOrder);
        choice.setCurrentIndex(2);
        // Setting the index from code does not emit activated(), which Qt sends only for a choice
        // by the user, so the test emits it itself.
        emit choice.activated(2);
        const auto [x0, x1] = window_->Plots().View().TimeRange();
        // The bounds leave the plot free to add a margin: the view must hold 12000 to 12040 s
        // whole but show nothing of the pass that ended at 590 s.
        QVERIFY(x0 > kDay + 590 && x0 <= kDay + 12000);
        QVERIFY(x1 >= kDay + 12040 && x1 < kDay + 13000);
        const QModelIndex current = window_->View().selectionModel()->currentIndex();
        QCOMPARE(window_->Model().TableRow(current.row()), std::size_t{6});
    }

    void ADateTypedOnThePassListFindsItsDay() {
        // A pass on each of three days, and two captures of the middle one.
        ByteVector first, second;
        for (std::uint16_t n = 1; n <= 3; ++n) first = Join({first, Heard(n, 600 + 10 * n)});
        for (std::uint16_t n = 101; n <= 103; ++n) {
            // The same bytes go into both captures. After merging they are still one pass of three
            // frames, now counted with two stations.
            const ByteVector heard = Heard(n, 86400 + 600 + 10 * (n - 100));
            first = Join({first, heard});
            second = Join({second, heard});
        }
        for (std::uint16_t n = 201; n <= 203; ++n) {
            first = Join({first, Heard(n, 2 * 86400 + 10 * (n - 200))});
        }
        Open(*window_, {Write(folder_, "days.kss", first), Write(folder_, "again.kss", second)});
        QComboBox& choice = window_->Plots().PassChoice();
        QStringList items;
        for (int row = 0; row < choice.count(); ++row) items.append(choice.itemText(row));
        const QStringList expected{"All 3 passes",
                                   "2024-09-06: 1 pass, 3 frames",
                                   "    00:00:10 to 00:00:30, 3 frames, 1 station",
                                   "2024-09-05: 1 pass, 3 frames",
                                   "    00:10:10 to 00:10:30, 3 frames, 2 stations",
                                   "2024-09-04: 1 pass, 3 frames",
                                   "    00:10:10 to 00:10:30, 3 frames, 1 station"};
        QCOMPARE(items, expected);
        choice.setFocus();
        // The lines for single passes begin with spaces, so a typed date can match only the line
        // of a day. Row 3 is that of 5 September.
        QTest::keyClicks(&choice, "2024-09-05");
        QCOMPARE(choice.currentIndex(), 3);
        const auto [x0, x1] = window_->Plots().View().TimeRange();
        constexpr double kDay = 1725408000;
        QVERIFY(x0 > kDay + 600 && x0 <= kDay + 86400 + 610);
        // The view ends before the next midnight, which keeps out the pass that starts ten seconds
        // after it.
        QVERIFY(x1 >= kDay + 86400 + 630 && x1 < kDay + 2 * 86400);
    }

    void ACaptureGivenTwiceShowsEachFrameOnce() {
        Open(*window_, {VELKOR_SAMPLE, VELKOR_SAMPLE});
        const TelemetryTable& table = *window_->Table();
        // 36 rows and not 72: identical frames from the two readings share a row, and the
        // `captures` column counts both.
        QCOMPARE(table.RowCount(), std::size_t{36});
        const std::size_t captures = ColumnNamed(table, "captures");
        for (std::size_t row = 0; row < table.RowCount(); ++row) {
            const RowName name(QString("row %1").arg(row + 1));
            QCOMPARE(window_->Model().CellText(row, captures), QString("2"));
        }
        QVERIFY(window_->SummaryText().contains("heard by several captures <b>36</b>"));
    }

    void ABadCaptureIsReportedAndTheOthersStay() {
        // Two whole frames, then the start of a third that is never closed by a delimiter. What
        // was read before the break is kept.
        const QString cut =
            Write(folder_, "cut.kss", Join({Heard(1, 0), Heard(2, 10), {0xC0, 0x00, 0x86}}));
        Open(*window_, {folder_.filePath("missing.kss"), VELKOR_SAMPLE, cut});
        QVERIFY2(window_->StatusText().contains("missing.kss: File not found."),
                 qPrintable(window_->StatusText()));
        QVERIFY2(window_->StatusText().contains("cut.kss: Read beyond end of file."),
                 qPrintable(window_->StatusText()));
        // The sample's 36 frames and the two whole ones of cut.kss; the missing file adds none.
        QCOMPARE(window_->Table()->RowCount(), std::size_t{38});
    }

    // Supplies only the name to open and the status text expected; the files themselves are made
    // in the test, anew for each row.
    void BadCapturesAreNamedForWhatTheyAre_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::newRow("random bytes") << "noise.kss"
                                      << "noise.kss: holds no KISS frames.";
        QTest::newRow("a folder") << "folder.kss"
                                  << "folder.kss: is a folder.";
        QTest::newRow("an empty file") << "empty.kss"
                                       << "empty.kss: is empty.";
        QTest::newRow("no file") << "missing.kss"
                                 << "missing.kss: File not found.";
    }

    void BadCapturesAreNamedForWhatTheyAre() {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QTemporaryDir folder;
        // A fixed seed gives the same noise on every run, so a failure can be repeated.
        std::mt19937 random(17);
        ByteVector noise(4096);
        // Random bytes but for the frame delimiter: no frame ever starts.
        for (auto& byte : noise) byte = static_cast<std::uint8_t>(random() % 0xC0);
        Write(folder, "noise.kss", noise);
        Write(folder, "empty.kss", {});
        // A directory bearing a capture's suffix, so the name alone does not give it away.
        QVERIFY(QDir(folder.path()).mkdir("folder.kss"));
        Open(*window_, {VELKOR_SAMPLE, folder.filePath(name)});
        // Compared whole and not with contains(): the bad capture's message must be the only one
        // shown.
        QVERIFY2(window_->StatusText() == text, qPrintable(window_->StatusText()));
        // The sample alone is loaded: the bad one is not counted as a capture.
        QCOMPARE(window_->Table()->SourceCount(), std::size_t{1});
        QCOMPARE(window_->windowTitle(), QString("VELKOR telemetry - velkor-pass.kss"));
    }

    void SortingOrdersRowsWithoutLosingTheSelection() {
        Open(*window_, {VELKOR_SAMPLE});
        auto& model = window_->Model();
        const int column = static_cast<int>(ColumnNamed(*window_->Table(), "obc_temp_c"));
        // Nothing is sorted yet, so view row 0 is also table row 0, the row looked for at the end.
        window_->View().selectRow(0);
        SortBy(*window_, column, Qt::DescendingOrder);
        double last = 1e9;
        // Once an empty cell has been seen, a later number fails the test. Empty cells belong at
        // the end in descending order too, not where their text would sort.
        bool emptySeen = false;
        for (int r = 0; r < model.rowCount(); ++r) {
            const QString text = model.data(model.index(r, column)).toString();
            if (text.isEmpty()) {
                emptySeen = true;
                continue;
            }
            QVERIFY2(!emptySeen, "empty cells come last");
            QVERIFY(text.toDouble() <= last);
            last = text.toDouble();
        }
        const QModelIndex current = window_->View().selectionModel()->currentIndex();
        // The selection has to follow the frame and not the place on screen: the current view row,
        // whichever it now is, must lead back to table row 0.
        QCOMPARE(model.TableRow(current.row()), std::size_t{0});
    }

    void ASingleClickNearALineSelectsTheNearestPointsRow() {
        Open(*window_, {VELKOR_SAMPLE});
        window_->Plots().PlotFields({"obc_temp_c"});
        telemetry::PlotView& view = window_->Plots().View();
        // The series is indexed by point, and RowOf() leads from a point to its table row. The two
        // numbers need not agree, because a frame without a temperature has no point.
        const telemetry::FieldSeries& series = *view.Fields()[0].series;
        QTRY_VERIFY(!view.LinesOf(0).isEmpty());
        // Draws at once, so that the pixel positions asked for below belong to the present layout.
        view.replot();
        const auto currentRow = [&] {
            const QModelIndex current = window_->View().selectionModel()->currentIndex();
            // With no current row the result is the largest size_t, which matches no real row, so
            // a click that selects nothing fails the comparison.
            return current.isValid() ? window_->Model().TableRow(current.row()) : ~std::size_t{0};
        };
        // Right on point 5, and three pixels off the line beside point 9.
        struct Case {
            std::size_t point;
            QPointF offset;
        };
        for (const Case& c : {Case{5, {0, 0}}, Case{9, {1, 3}}}) {
            const RowName row(QString("point %1").arg(c.point));
            // The position is computed in fractions of a pixel and rounded, as a mouse event
            // carries whole pixels.
            const QPoint at = (view.PixelOf(0, c.point) + c.offset).toPoint();
            QTest::mouseClick(&view, Qt::LeftButton, {}, at);
            QCOMPARE(currentRow(), series.RowOf(c.point));
            // The field named once, its value with the unit.
            const QString value = QString::number(series.Y(c.point), 'f', 1);
            QVERIFY2(view.ReadoutAt(at).endsWith("\nOBC temperature: " + value + " °C"),
                     qPrintable(view.ReadoutAt(at)));
        }
        // Far from the line: nothing changes, and nothing is read out.
        const QPoint away = view.PixelOf(0, 5).toPoint() + QPoint(0, 60);
        QTest::mouseClick(&view, Qt::LeftButton, {}, away);
        QCOMPARE(currentRow(), series.RowOf(9));
        QVERIFY(view.ReadoutAt(away).isEmpty());

        // The other way: selecting a row marks its point.
        window_->View().selectRow(window_->Model().ViewRow(series.RowOf(8)));
        QCOMPARE(view.MarkOf(0), std::optional(QPointF(series.X(8), series.Y(8))));
    }

    void OpenRecentListsTheLastCaptureFirst() {
        Open(*window_, {VELKOR_SAMPLE});
        const QStringList recent = QSettings().value("recent").toStringList();
        QVERIFY(!recent.isEmpty());
        // The list stores absolute paths, so the sample's path is made absolute before comparing.
        QCOMPARE(recent.first(), QFileInfo(VELKOR_SAMPLE).absoluteFilePath());
    }

    void ACaptureDroppedOntoTheWindowIsOpenedAndAWebLinkIsNot() {
        QMimeData data;
        // One local file and one web address in the same drop: the first must load, and the second
        // be passed over without a message.
        data.setUrls({QUrl::fromLocalFile(VELKOR_SAMPLE), QUrl("https://localhost/a.kss")});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        // sendEvent() delivers at once, so the answer can be read on the next line. The enter
        // event goes first, as in a real drag, where a drop follows only an accepted one.
        QApplication::sendEvent(window_.get(), &enter);
        QVERIFY(enter.isAccepted());
        // Made before the drop is sent, since the drop is what starts the reading.
        QSignalSpy finished(window_.get(), &TelemetryWindow::LoadsFinished);
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window_.get(), &drop);
        QVERIFY(finished.wait(30000));
        QCOMPARE(window_->Table()->SourceCount(), std::size_t{1});
        QCOMPARE(static_cast<std::size_t>(window_->Model().rowCount()) + 1,
                 Parsed(DumpCsv({VELKOR_SAMPLE})).size());
        QCOMPARE(window_->StatusText(), QString());
    }

    void CancelStopsTheReadingAndLoadsNothing() {
        // The reading is held after the first frame of the first capture until
        // Cancel has been clicked.
        const QString path = Write(folder_, "pass.kss", Join({Heard(1, 0), Heard(2, 10)}));
        // Shared ownership keeps the semaphores and the flag alive for as long as the hook has its
        // copies, even if the test returns early.
        const auto reached = std::make_shared<QSemaphore>();
        const auto clicked = std::make_shared<QSemaphore>();
        const auto held = std::make_shared<std::atomic<bool>>(false);
        window_->Loader().SetFrameHook([reached, clicked, held] {
            // exchange() returns the old value: false for the first frame, which is held, and true
            // for all later ones. The hook stays in place, so the second Open at the end runs
            // through it without stopping.
            if (held->exchange(true)) return;
            reached->release();
            clicked->acquire();
        });
        QPushButton* cancel = CancelButton();
        QVERIFY(cancel != nullptr);
        QSignalSpy finished(window_.get(), &TelemetryWindow::LoadsFinished);
        window_->OpenCaptures({path, VELKOR_SAMPLE});
        QVERIFY(cancel->isVisible());
        // Blocks this thread without processing events, so the hook must run on another one. From
        // here the reader is known to be halfway through the first capture.
        QVERIFY(reached->tryAcquire(1, 30000));
        // The click comes before the release. The other way round, the reader could finish both
        // captures before it learned of the cancel.
        cancel->click();
        clicked->release();
        QVERIFY(finished.wait(30000));
        // No table had been shown before, and a cancelled reading leaves none, not even one with
        // the first frame.
        QVERIFY(window_->Table() == nullptr);
        QVERIFY2(window_->StatusText().contains("Loading cancelled."),
                 qPrintable(window_->StatusText()));
        QVERIFY(!cancel->isVisible());
        Open(*window_, {VELKOR_SAMPLE});  // a later Open reads again
        QCOMPARE(window_->Table()->RowCount(), std::size_t{36});
    }

    void ASortStaysOnItsColumnWhenASecondCaptureAddsOne() {
        Open(*window_, {VELKOR_SAMPLE});
        // The bytes are the last column now, and their index grows by one when `captures` is put
        // in before them. A sort remembered by number would then point at the wrong column.
        SortBy(*window_, static_cast<int>(ColumnNamed(*window_->Table(), "frame_hex")),
               Qt::DescendingOrder);
        // The second capture brings the `captures` column in before the frame's bytes.
        Open(*window_, {Write(folder_, "pass.kss", Join({Heard(1, 0), Heard(2, 10)}))});
        const TelemetryTable& table = *window_->Table();
        const auto hex = ColumnNamed(table, "frame_hex");
        QCOMPARE(hex, ColumnNamed(table, "captures") + 1);
        const auto shown = window_->Model().ShownOrder();
        QVERIFY(shown.has_value());
        QCOMPARE(shown->column, hex);
        QVERIFY(shown->descending);
        auto& model = window_->Model();
        // Compares neighbours in view order. That shows the two new frames were sorted in among
        // the old ones, not appended below them.
        for (int r = 1; r < model.rowCount(); ++r) {
            const RowName name(QString("row %1").arg(r));
            QVERIFY(model.CellText(model.TableRow(r - 1), hex) >=
                    model.CellText(model.TableRow(r), hex));
        }
        const QHeaderView& header = *window_->View().horizontalHeader();
        // The header keeps its own record of the sorted section, so the arrow is checked apart
        // from the model's order.
        QCOMPARE(header.sortIndicatorSection(), static_cast<int>(hex));
        QCOMPARE(header.sortIndicatorOrder(), Qt::DescendingOrder);
    }

    void ColumnsKeepTheirWidthsAndANewColumnIsMeasured() {
        Open(*window_, {VELKOR_SAMPLE});
        QHeaderView& header = *window_->View().horizontalHeader();
        const int obc = static_cast<int>(ColumnNamed(*window_->Table(), "obc_temp_c"));
        const int hex = static_cast<int>(ColumnNamed(*window_->Table(), "frame_hex"));
        // Shows that the widths come from the cells: a frame in hex is far longer than a
        // temperature.
        QVERIFY2(header.sectionSize(hex) > 3 * header.sectionSize(obc),
                 "measured to the frame's bytes");
        header.resizeSection(obc, 211);  // as the user drags it
        Open(*window_, {Write(folder_, "pass.kss", Join({Heard(1, 0), Heard(2, 10)}))});
        const TelemetryTable& table = *window_->Table();
        // The column is looked up again in the merged table, since an added column can shift the
        // indexes taken before.
        QCOMPARE(header.sectionSize(static_cast<int>(ColumnNamed(table, "obc_temp_c"))), 211);
        const int captures = static_cast<int>(ColumnNamed(table, "captures"));
        // The new column has no earlier width to keep, so it must be at least wide enough for its
        // title.
        QVERIFY(header.sectionSize(captures) >= header.sectionSizeHint(captures));
    }

    void CancelWhileMergingKeepsTheTableShown() {
        Open(*window_, {VELKOR_SAMPLE});
        const TelemetryTable* shown = window_->Table();
        QPushButton* cancel = CancelButton();
        // Cancel is clicked once the second capture is read, as the merge begins.
        connect(&window_->Loader(), &telemetry::CaptureLoader::Finished, window_.get(),
                [cancel] { cancel->click(); });
        Open(*window_, {Write(folder_, "pass.kss", Join({Heard(1, 0), Heard(2, 10)}))});
        // The same object, not an equal copy: a cancelled merge must not replace the table on
        // show.
        QCOMPARE(window_->Table(), shown);
        QCOMPARE(window_->Table()->SourceCount(), std::size_t{1});
        QVERIFY2(window_->StatusText().contains("Loading cancelled."),
                 qPrintable(window_->StatusText()));
        QVERIFY(!cancel->isVisible());
        QCOMPARE(window_->windowTitle(), QString("VELKOR telemetry - velkor-pass.kss"));
    }

    void CancelWhileSortingKeepsTheOrderShownAndItsHeader() {
        Open(*window_, {VELKOR_SAMPLE});
        const int temperature = static_cast<int>(ColumnNamed(*window_->Table(), "obc_temp_c"));
        SortBy(*window_, temperature, Qt::DescendingOrder);
        std::vector<std::size_t> rows;
        for (int r = 0; r < window_->Model().rowCount(); ++r) {
            rows.push_back(window_->Model().TableRow(r));
        }
        // SortBy() is not used here because the click has to fall between the request and the end
        // of the sort.
        QSignalSpy finished(&window_->Model(), &telemetry::TelemetryModel::SortFinished);
        window_->View().sortByColumn(0, Qt::DescendingOrder);
        // The button appears before sortByColumn() returns, so it can be clicked while the sort is
        // still pending.
        QVERIFY(CancelButton()->isVisible());
        CancelButton()->click();
        QVERIFY(finished.wait(30000));
        // The signal is sent for a cancelled sort too; its argument is false when the new order
        // was not taken over.
        QCOMPARE(finished.takeFirst().at(0).toBool(), false);
        for (int r = 0; r < window_->Model().rowCount(); ++r) {
            QCOMPARE(window_->Model().TableRow(r), rows[static_cast<std::size_t>(r)]);
        }
        const QHeaderView& header = *window_->View().horizontalHeader();
        // sortByColumn() had already moved the indicator to column 0, so it has to be set back to
        // match the rows.
        QCOMPARE(header.sortIndicatorSection(), temperature);
        QCOMPARE(header.sortIndicatorOrder(), Qt::DescendingOrder);
        QVERIFY(!CancelButton()->isVisible());
    }

    void PlotExportsAreAValidPngAndSvg() {
        Open(*window_, {VELKOR_SAMPLE});
        const QString png = folder_.filePath("plot.png"), svg = folder_.filePath("plot.svg");
        // The second argument selects the format: false writes a PNG, true an SVG. No field is
        // chosen first, so this exports the plot as the window shows it after loading.
        QVERIFY(window_->ExportPlot(png, false));
        QVERIFY(window_->ExportPlot(svg, true));
        const QImage image(png);
        QVERIFY(!image.isNull());
        QVERIFY(image.width() > 300 && image.height() > 200);
        QSvgRenderer renderer(svg);
        QVERIFY(renderer.isValid());
        QVERIFY(renderer.defaultSize().width() > 300);
    }

    void AFailedExportSaysTheSystemsReason_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("problem");
        // /dev/full is a Linux device that opens normally and fails each write for lack of space.
        // The folder `none` is never created, so there the opening itself fails. Together they
        // cover both stages of an export.
        const QString full = "/dev/full", missing = folder_.filePath("none/telemetry.csv");
        for (const QString what : {"csv", "png", "svg"}) {
            QTest::newRow(qPrintable(what + " onto a full disk"))
                << what << full << "full: No space left on device.";
            // The plots are given the .csv name as well: the format follows the argument of the
            // export call, not the suffix.
            QTest::newRow(qPrintable(what + " into a missing folder"))
                << what << missing << "telemetry.csv: No such file or directory.";
        }
    }

    void AFailedExportSaysTheSystemsReason() {
        QFETCH(QString, what);
        QFETCH(QString, path);
        QFETCH(QString, problem);
        Open(*window_, {VELKOR_SAMPLE});
        // Puts a known field in the plot, so the image exports have something to draw before they
        // fail.
        window_->Plots().PlotFields({"obc_temp_c"});
        const bool written =
            what == "csv" ? window_->ExportCsv(path) : window_->ExportPlot(path, what == "svg");
        QVERIFY(!written);
        QCOMPARE(window_->StatusText(), problem);
        // A device is written to, never replaced by a file.
        struct stat device {};
        QVERIFY(::stat("/dev/full", &device) == 0 && S_ISCHR(device.st_mode));
    }

    void AFailedMergeNamesItsCause() {
        QCOMPARE(telemetry::MergeProblem(std::bad_alloc()), QString("Out of memory."));
        // More captures than a table merges: the table's own failure.
        const CaptureFrames none;
        const CaptureSource empty(none);
        // All 70000 entries point to the same empty source. The refusal depends on their number
        // alone, so the test needs no frames and little memory.
        const std::vector<const FrameSource*> sources(70000, &empty);
        try {
            const TelemetryTable table(sources);
            // Reached only if the constructor accepts them all; the exception is the expected way
            // out.
            QFAIL("a table of 70000 captures");
        } catch (const std::exception& failure) {
            QCOMPARE(telemetry::MergeProblem(failure),
                     QString("The captures could not be merged: more sources than a telemetry "
                             "table merges."));
        }
    }
};

}  // namespace velkor::test

// Supplies main() with an application object for the widgets; the .moc include below is needed for
// the class defined in this .cpp file.
QTEST_MAIN(velkor::test::WindowTest)
#include "window_test.moc"
