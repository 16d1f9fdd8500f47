// SPDX-License-Identifier: GPL-3.0-or-later
// The plots of the telemetry window as a user meets them: time ticks on round
// times with the date where it is needed, a layout that holds at 1024 x 768
// whatever is plotted, the panel and the View menu as one state, choices
// remembered, and the satellite's time when the captures hold no other.

#include <QMenuBar>
#include <QScrollArea>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <fstream>
#include <functional>

#include "rowname.h"
#include "satframes.h"
#include "telemetrywindow.h"
#include "timeticker.h"
#include "valueticker.h"

namespace velkor::test {

using telemetry::TelemetryWindow;

namespace {

double Key(const QString& isoUtc) {
    return static_cast<double>(
               QDateTime::fromString(isoUtc, Qt::ISODateWithMs).toMSecsSinceEpoch()) /
           1000;
}

// The inverse of Key. Rounding to the millisecond is needed because a key such as 1725445230.15 is
// not exact in a double and could be cut to .149.
QDateTime Utc(double key) {
    return QDateTime::fromMSecsSinceEpoch(std::llround(key * 1000), Qt::UTC);
}

// The spy is connected before the loading starts, and wait runs the event loop until the signal
// comes or 30 s are over. A failed check here returns from this helper, not from the test that
// called it.
void Open(TelemetryWindow& window, const QStringList& paths) {
    QSignalSpy finished(&window, &TelemetryWindow::LoadsFinished);
    window.OpenCaptures(paths);
    QVERIFY(finished.wait(30000));
}

// Strips the mnemonic marks, so the callers give plain text. Only the direct entries of the named
// menu are searched, not those of submenus, and a missing menu or entry gives nullptr, which the
// caller must check before use.
QAction* MenuAction(QMainWindow& window, const QString& menu, const QString& text) {
    for (QAction* top : window.menuBar()->actions()) {
        if (top->text().remove('&') != menu) continue;
        for (QAction* action : top->menu()->actions()) {
            if (action->text().remove('&') == text) return action;
        }
    }
    return nullptr;
}

// Takes the first button with this text, at whatever depth in the window; nullptr if there is
// none.
QToolButton* PanelButton(QWidget& window, const QString& text) {
    for (QToolButton* button : window.findChildren<QToolButton*>()) {
        if (button->text().remove('&') == text) return button;
    }
    return nullptr;
}

// The stream is a temporary that closes at the end of the statement, so the bytes are flushed
// before the path is handed to a loader. The file goes when folder is destroyed, hence folder must
// outlive the loading.
QString WriteCapture(const QTemporaryDir& folder, const QString& name, const ByteVector& bytes) {
    const QString path = folder.filePath(name);
    std::ofstream(path.toStdString(), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
}

}  // namespace

// Each test gets its own TelemetryWindow on empty settings and drives it through Plots(), its
// PlotView, the menu or the panel buttons. Where a test reads ticks, heights or pixel positions,
// it calls replot first, because the plot works out its layout and ticks while it draws.
class PlotsTest : public QObject {
    Q_OBJECT

  private:
    // Made by init and dropped by cleanup. A test may reset it earlier to play the end of a run,
    // but must not touch it afterwards.
    std::unique_ptr<TelemetryWindow> window_;

  private slots:
    // Runs once, ahead of the first init. The test mode points the standard paths away from the
    // user's own folders, so it has to be on before a window is built.
    void initTestCase() {
        telemetry::UseUtc();
        QStandardPaths::setTestModeEnabled(true);
    }

    void init() {
        // Cleared before the window is built: plotted fields and stacking are restored from the
        // settings, so a test would otherwise start with the choices of the one before it.
        QSettings().clear();
        window_ = std::make_unique<TelemetryWindow>();
        window_->show();
        // Later tests measure sizes and visible regions, which mean little until the window is on
        // screen.
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    }

    // Qt Test calls this after each test, also a failed one. If the test has reset the pointer
    // itself, this does nothing.
    void cleanup() { window_.reset(); }

    void TicksFallOnRoundTimesWithTheDateWhereNeeded_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        // A year has no fixed number of seconds, so 0 makes the test compare calendar dates
        // instead.
        QTest::addColumn<double>("step");        // seconds; 0: one year
        QTest::addColumn<QStringList>("dated");  // the labels that show a date
        // Ticks at 30.200, .400, .600, .800 and 31.000: five, and only the first carries the date.
        QTest::newRow("a second, in milliseconds")
            << "2024-09-04T10:20:30.150Z"
            << "2024-09-04T10:20:31.050Z" << 0.2 << QStringList{"10:20:30.200\n2024-09-04"};
        // Six ticks from 23:59:40 to 00:00:30. The date stands at the first tick and again at the
        // first tick of the new day.
        QTest::newRow("a minute across midnight")
            << "2024-09-04T23:59:33Z"
            << "2024-09-05T00:00:31Z" << 10.0
            << QStringList{"23:59:40\n2024-09-04", "00:00:00\n2024-09-05"};
        QTest::newRow("a pass") << "2024-09-04T00:03:17.500Z"
                                << "2024-09-04T00:13:17.500Z" << 120.0
                                << QStringList{"00:04\n2024-09-04"};
        // Steps of three hours give eight ticks, 09:00 to 06:00; the one at midnight shows the new
        // date.
        QTest::newRow("a day") << "2024-09-04T06:10:00Z"
                               << "2024-09-05T06:10:00Z" << 10800.0
                               << QStringList{"09:00\n2024-09-04", "00:00\n2024-09-05"};
        // The first 1 January after March 2020 is that of 2021, and the range ends before 2026:
        // five ticks, each labelled by its year alone.
        QTest::newRow("five years")
            << "2020-03-15T12:00:00Z"
            << "2025-03-15T12:00:00Z" << 0.0 << QStringList{"2021", "2022", "2023", "2024", "2025"};
    }

    void TicksFallOnRoundTimesWithTheDateWhereNeeded() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(double, step);
        QFETCH(QStringList, dated);
        telemetry::TimeTicker ticker;
        QVector<double> ticks;
        QVector<QString> labels;
        const QCPRange range(Key(from), Key(to));
        // The null argument asks for no subticks; ticks and labels must come back as lists of
        // equal length, matched by index.
        ticker.generate(range, QLocale::c(), 'g', 6, ticks, nullptr, &labels);
        QVERIFY2(ticks.size() >= 4 && ticks.size() <= 9, qPrintable(QString::number(ticks.size())));
        QCOMPARE(labels.size(), ticks.size());
        QStringList withDate;
        for (qsizetype i = 0; i < ticks.size(); ++i) {
            QVERIFY(range.contains(ticks[i]));
            // The check is done in whole milliseconds because a remainder of doubles would trip
            // over 0.2: 1725445230200 % 200 is 0.
            if (step > 0) {
                // A whole multiple of the step since 1970, and the next one a step on.
                QVERIFY2(std::llround(ticks[i] * 1000) % std::llround(step * 1000) == 0,
                         qPrintable(Utc(ticks[i]).toString(Qt::ISODateWithMs)));
                // The tolerance covers the spacing of doubles near 1.7e9, about 2.4e-7, which
                // shows when two neighbouring ticks are subtracted.
                if (i > 0) QVERIFY(std::abs(ticks[i] - ticks[i - 1] - step) < 1e-6);
            } else {
                QCOMPARE(Utc(ticks[i]).date(), QDate(2021 + static_cast<int>(i), 1, 1));
                QCOMPARE(Utc(ticks[i]).time(), QTime(0, 0));
            }
            // Four digits in a row mark a year. A time alone has three at most, in its
            // milliseconds.
            if (labels[i].contains(QRegularExpression("\\d{4}"))) withDate.append(labels[i]);
        }
        QCOMPARE(withDate, dated);
        // No label is repeated.
        QCOMPARE(QSet<QString>(labels.begin(), labels.end()).size(), labels.size());
    }

    void ValueStepsAreRoundAndLeaveRoomForTheLabels_data() {
        QTest::addColumn<double>("range");
        QTest::addColumn<int>("pixels");
        QTest::addColumn<double>("step");
        // 10 leaves 40 px between ticks; the next finer round step, 5, would leave only 20.
        QTest::newRow("a tall chart") << 100.0 << 400 << 10.0;
        // 50 leaves 37.5 px, while 20 would crowd the labels at 15 px.
        QTest::newRow("a short stacked chart") << 100.0 << 75 << 50.0;
        QTest::newRow("a volt on a short chart") << 0.83 << 80 << 0.5;
        // One step spans the whole range, 28 px. This sits on a boundary: a rounding error in the
        // calculation would show here as 5 or 20.
        QTest::newRow("a round step exactly") << 10.0 << 28 << 10.0;
        QTest::newRow("a tenth of a milliampere") << 0.0007 << 300 << 0.0001;
        QTest::newRow("thousands of counts") << 37000.0 << 120 << 10000.0;
        // Equal values give a range of 0, for which there is no power of ten to find; a usable
        // step of 1 is expected, not zero or infinity.
        QTest::newRow("no range") << 0.0 << 100 << 1.0;
    }

    void ValueStepsAreRoundAndLeaveRoomForTheLabels() {
        QFETCH(double, range);
        QFETCH(int, pixels);
        QFETCH(double, step);
        // QCOMPARE allows doubles a tiny relative difference, so a computed 0.0001 need not match
        // to the last bit.
        QCOMPARE(telemetry::ValueTicker::StepFor(range, pixels), step);
    }

    void AShortChartWidensItsValuesToThreeRoundTicks_data() {
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        QTest::addColumn<int>("pixels");
        QTest::addColumn<double>("from");  // the range made (NaN: as padded)
        QTest::addColumn<double>("to");
        const double padded = std::nan("");
        // Padded, the range is 22.536 to 23.464 and holds a single multiple of 0.5, which is 23.0.
        // Widened to 22.5 and 23.5 it has three, 37.5 px apart.
        QTest::newRow("a degree that showed one tick") << 22.6 << 23.4 << 75 << 22.5 << 23.5;
        // The lower end may move inwards: padding alone would give -0.2, but 0 still holds the
        // lowest value, 0.04. Ticks then fall at 0, 2 and 4.
        QTest::newRow("three volts from zero") << 0.04 << 3.04 << 75 << 0.0 << 4.0;
        QTest::newRow("hundreds of counts") << 137.0 << 234.0 << 75 << 100.0 << 300.0;
        QTest::newRow("three ticks already") << 10.0 << 110.0 << 200 << padded << padded;
        // Three ticks across 50 px would be 25 px apart at best, so the padded range is left
        // alone.
        QTest::newRow("no room for three") << 22.6 << 23.4 << 50 << padded << padded;
    }

    void AShortChartWidensItsValuesToThreeRoundTicks() {
        QFETCH(double, low);
        QFETCH(double, high);
        QFETCH(int, pixels);
        QFETCH(double, from);
        QFETCH(double, to);
        // The same padding goes into the call and into the expected values: for 22.6 to 23.4 it is
        // 0.064 at each end.
        const double pad = (high - low) * 0.08;
        const auto [lower, upper] = telemetry::ValueTicker::WithThreeTicks(low, high, pad, pixels);
        // NaN equals nothing, itself included, so the rows without widening have to be told by
        // isnan.
        if (std::isnan(from)) {
            QCOMPARE(lower, low - pad);
            QCOMPARE(upper, high + pad);
            return;
        }
        // The ends may differ slightly from the round values; the tick count below shows on which
        // side they must lie.
        QVERIFY(std::abs(lower - from) < 1e-3 && std::abs(upper - to) < 1e-3);
        // The ticker's own step over it: three ticks, far enough apart.
        const double step = telemetry::ValueTicker::StepFor(upper - lower, pixels);
        // Counts the multiples of step inside the range: for 22.5 to 23.5 and 0.5 that is 47 - 45
        // + 1 = 3. An end even slightly inside its round value would drop a tick, giving 2.
        const double ticks = std::floor(upper / step) - std::ceil(lower / step) + 1;
        QVERIFY2(ticks >= 3, qPrintable(QString::number(step)));
        QVERIFY(pixels * step / (upper - lower) >= telemetry::ValueTicker::kMinTickPixels);
    }

    void StackedChartsTickTheirValuesOnRoundNumbersWithRoomBetween_data() {
        QTest::addColumn<int>("height");  // of the window
        QTest::newRow("768 px") << 768;
        QTest::newRow("740 px") << 740;
    }

    // Draws six stacked fields at two zooms and checks the ticks as the axes really hold them, so
    // StepFor and the widening are tested together with the real chart heights.
    void StackedChartsTickTheirValuesOnRoundNumbersWithRoomBetween() {
        QFETCH(int, height);
        window_->resize(1024, height);
        Open(*window_, {VELKOR_SAMPLE});
        window_->Plots().SetStacked(true);
        window_->Plots().PlotFields({"obc_temp_c", "battery_temp_c", "bus_voltage_v",
                                     "bus_current_ma", "radiation_usv_h", "boot_count"});
        telemetry::PlotView& view = window_->Plots().View();
        // An odd stretch of the pass, as a zoom leaves it.
        const auto [x0, x1] = view.TimeRange();
        // Both ranges start 11.3 % into the pass; one runs to its end, the other stops at 37 %.
        // The values in view differ, and with them the range each chart must put ticks on.
        for (const double end : {x1, x0 + (x1 - x0) * 0.37}) {
            view.SetTimeRange(x0 + (x1 - x0) * 0.113, end);
            // Without it the tick vectors and coordToPixel would still describe the range before.
            view.replot();
            for (std::size_t c = 0; c < view.ChartCount(); ++c) {
                QCPAxis* axis = view.ChartRect(c)->axis(QCPAxis::atLeft);
                const QString where =
                    QString("chart %1, %2 px: ").arg(c).arg(view.ChartRect(c)->height()) +
                    axis->tickVectorLabels().join(' ');
                const QVector<double> ticks = axis->tickVector();
                QVERIFY2(!ticks.isEmpty(), qPrintable(where));
                // Three at least, so that a chart reads as a scale.
                QVERIFY2(ticks.size() >= 3, qPrintable(where));
                for (qsizetype i = 1; i < ticks.size(); ++i) {
                    const double pixels =
                        std::abs(axis->coordToPixel(ticks[i]) - axis->coordToPixel(ticks[i - 1]));
                    // Half a pixel of slack, since the axis range and pixel positions are
                    // fractions.
                    QVERIFY2(pixels >= telemetry::ValueTicker::kMinTickPixels - 0.5,
                             qPrintable(where));
                }
                // 1, 2 or 5 times a power of ten, each tick a whole multiple of it.
                const double step = ticks.size() > 1 ? ticks[1] - ticks[0] : 0;
                if (step > 0) {
                    // Divides the power of ten out of the step: 0.5 has the exponent -1 and gives
                    // 5, 20 has 1 and gives 2.
                    const double mantissa = step / std::pow(10.0, std::floor(std::log10(step)));
                    QVERIFY2(std::abs(mantissa - 1) < 1e-6 || std::abs(mantissa - 2) < 1e-6 ||
                                 std::abs(mantissa - 5) < 1e-6,
                             qPrintable(where));
                }
                for (const double tick : ticks) {
                    if (step > 0) {
                        QVERIFY2(std::abs(tick / step - std::round(tick / step)) < 1e-6,
                                 qPrintable(where));
                    }
                    QVERIFY2(axis->range().contains(tick), qPrintable(where));
                }
            }
        }
    }

    // The time range is one state: stacking the charts, laying them on one
    // again, or plotting other fields keeps it; Reset zoom shows everything
    // in every view.
    void EveryViewKeepsTheTimeRangeChosen() {
        // The steps run one after another on the same window, each from the state the last one
        // left, and the range must come through unchanged.
        window_->resize(1024, 768);
        Open(*window_, {VELKOR_SAMPLE});
        telemetry::PlotArea& plots = window_->Plots();
        telemetry::PlotView& view = plots.View();
        const auto [x0, x1] = view.TimeRange();
        // Set well inside the capture, from 21 % to 64 % of it, so that a view falling back to the
        // full range is noticed.
        const std::pair chosen(x0 + (x1 - x0) * 0.21, x0 + (x1 - x0) * 0.64);
        plots.ShowTime(chosen.first, chosen.second);
        const std::vector<std::pair<QString, std::function<void()>>> steps{
            {"stacked", [&] { plots.SetStacked(true); }},
            {"other fields stacked",
             [&] {
                 plots.PlotFields({"bus_voltage_v", "obc_temp_c"});
             }},
            {"on one chart again", [&] { plots.SetStacked(false); }},
            {"stacked from the menu", [&] { plots.StackedAction()->trigger(); }},
        };
        for (const auto& [name, step] : steps) {
            const RowName row(name);
            step();
            // The pairs are compared exactly, without the tolerance QCOMPARE gives single doubles:
            // the range has to be kept, not computed anew.
            QCOMPARE(view.TimeRange(), chosen);
            for (std::size_t c = 0; c < view.ChartCount(); ++c) {
                // Each stacked chart has a time axis of its own, so the view's range alone would
                // not show one that was left behind.
                const QCPRange time = view.ChartRect(c)->axis(QCPAxis::atBottom)->range();
                QCOMPARE(std::pair(time.lower, time.upper), chosen);
            }
        }
        plots.ResetZoom();
        const auto all = view.TimeRange();
        // The last step left the charts stacked, so this checks that the full range also outlives
        // a change of layout.
        plots.SetStacked(false);
        QCOMPARE(view.TimeRange(), all);
        QVERIFY(all.first < chosen.first && all.second > chosen.second);
    }

    // Nothing plotted, before a capture and after Close all: the empty chart
    // still spans the plot area.
    void AnEmptyChartSpansThePlotArea() {
        window_->resize(1024, 768);
        telemetry::PlotView& view = window_->Plots().View();
        // The order matters: the first round needs a window that has loaded nothing, and the
        // second loads a capture and closes it again.
        for (const bool loaded : {false, true}) {
            const RowName row(loaded ? "after Close all" : "before a capture");
            if (loaded) {
                Open(*window_, {VELKOR_SAMPLE});
                window_->CloseAll();
            }
            // Resizing is finished by the event loop, so the width is polled rather than read
            // once.
            QTRY_VERIFY(view.width() > 600);
            view.replot();
            QCOMPARE(view.ChartCount(), std::size_t{1});
            QVERIFY2(view.ChartRect(0)->width() > view.width() / 2,
                     qPrintable(
                         QString("%1 of %2 px").arg(view.ChartRect(0)->width()).arg(view.width())));
        }
    }

    void EveryFieldStackedLeavesTheWindowItsSizeAndTheTableEightRows() {
        window_->resize(1024, 768);
        // Waits for the window system to grant the size. The later comparisons need this as their
        // starting point.
        QTRY_COMPARE(window_->size(), QSize(1024, 768));
        Open(*window_, {VELKOR_SAMPLE});
        QStringList every;
        const auto& columns = window_->Table()->Columns();
        for (const TelemetryColumn& column : columns) {
            // The kind is tested first because field is followed as a pointer, and only columns of
            // kind Field are relied on to have one.
            if (column.kind == ColumnKind::Field && IsMeasurement(*column.field))
                every.append(column.name);
        }
        // Pins the number of measurements in the table; a field added to the beacon changes this
        // and the count of colours below.
        QCOMPARE(every.size(), 14);
        int n = 0;
        // Goes through both layouts twice, so that a window that grows on one switch and does not
        // shrink on the next is caught.
        for (const bool stacked : {false, true, false, true}) {
            const RowName row(
                QString("step %1: %2").arg(++n).arg(stacked ? "stacked" : "one chart"));
            window_->Plots().SetStacked(stacked);
            window_->Plots().PlotFields(every);
            // Lets pending layout events run; a window pushed larger by its contents would only
            // show it after them.
            QTest::qWait(50);
            QCOMPARE(window_->size(), QSize(1024, 768));
            QTableView& table = window_->View();
            // The viewport leaves out the header, so this is room for eight full rows of data.
            QVERIFY2(table.viewport()->height() >= 8 * table.verticalHeader()->defaultSectionSize(),
                     qPrintable(QString::number(table.viewport()->height())));
            // The visible region is the part not cut off by the scroll area, unlike the height of
            // the widget, which may be far larger.
            QVERIFY(window_->Plots().View().visibleRegion().boundingRect().height() > 100);
        }
        // Fourteen stacked charts do not fit: they scroll, each readable on
        // its own, with its times under it.
        auto* scroll = window_->Plots().findChild<QScrollArea*>();
        QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
        telemetry::PlotView& view = window_->Plots().View();
        view.replot();
        for (std::size_t c = 0; c < view.ChartCount(); ++c) {
            QCPAxisRect* chart = view.ChartRect(c);
            QCPAxis* time = chart->axis(QCPAxis::atBottom);
            const QString where = QString("chart %1, %2 px: ").arg(c).arg(chart->height()) +
                                  time->tickVectorLabels().join(' ');
            // 75 px is also the height for which the value ticker's rows above expect three ticks
            // to fit.
            QVERIFY2(chart->height() >= 75, qPrintable(where));
            QVERIFY2(time->tickLabels() && !time->tickVectorLabels().isEmpty(), qPrintable(where));
        }
        // Fourteen fields, fourteen colours.
        QSet<QRgb> colours;
        // A set keeps equal colours once, so two fields sharing one would bring the size below 14.
        for (const auto& field : view.Fields()) colours.insert(field.color.rgb());
        QCOMPARE(colours.size(), 14);
    }

    // Works each control and looks at its counterpart, in both directions: menu to button and
    // button to menu, with the view checked as well so that the two do not merely agree with each
    // other.
    void TheMenuAndThePanelAreOneState() {
        Open(*window_, {VELKOR_SAMPLE});
        window_->Plots().PlotFields({"obc_temp_c", "bus_voltage_v", "battery_temp_c"});
        QAction* stackedMenu = MenuAction(*window_, "View", "Stacked charts");
        QAction* satelliteMenu = MenuAction(*window_, "View", "Plot against satellite time");
        QAction* receptionMenu = MenuAction(*window_, "View", "Plot against reception time");
        QToolButton* stackedButton = PanelButton(*window_, "Stacked charts");
        QToolButton* satelliteButton = PanelButton(*window_, "Satellite time");
        // Guards the calls below: a renamed entry gives a null pointer, which must fail here and
        // not crash.
        QVERIFY(stackedMenu && satelliteMenu && receptionMenu && stackedButton && satelliteButton);

        stackedMenu->trigger();
        QVERIFY(stackedButton->isChecked());
        // Three fields, so three charts when stacked and one when not.
        QCOMPARE(window_->Plots().View().ChartCount(), std::size_t{3});
        stackedButton->click();
        QVERIFY(!stackedMenu->isChecked());
        QCOMPARE(window_->Plots().View().ChartCount(), std::size_t{1});

        satelliteButton->click();
        QVERIFY(satelliteMenu->isChecked());
        QVERIFY(!receptionMenu->isChecked());
        QCOMPARE(window_->Plots().View().TimeTitle(), QString("Satellite time (UTC)"));
        // Back through the menu: choosing reception time has to release the panel's satellite
        // button too.
        receptionMenu->trigger();
        QVERIFY(!satelliteButton->isChecked());
        QCOMPARE(window_->Plots().View().TimeTitle(), QString("Reception time (UTC)"));
    }

    void FieldsAndStackingAreRememberedAcrossRuns() {
        Open(*window_, {VELKOR_SAMPLE});
        window_->Plots().PlotFields({"bus_voltage_v", "radiation_usv_h"});
        // The settings were cleared in init, so the action starts unchecked and one trigger turns
        // stacking on.
        window_->Plots().StackedAction()->trigger();
        // Ends the first run. The settings are read only after this, so it does not matter whether
        // a choice is stored at once or on closing.
        window_.reset();
        QCOMPARE(QSettings().value("plot/fields").toStringList(),
                 (QStringList{"bus_voltage_v", "radiation_usv_h"}));
        QCOMPARE(QSettings().value("plot/stacked").toBool(), true);

        // Stands for the next run: it gets no call to plot or stack, so what it shows can come
        // only from the settings.
        TelemetryWindow again;
        Open(again, {VELKOR_SAMPLE});
        QVERIFY(again.Plots().Stacked());
        QCOMPARE(again.Plots().View().ChartCount(), std::size_t{2});
        // In the order of the beacon, named as a person reads them.
        QCOMPARE(again.Plots().View().Fields()[0].title, QString("Radiation (µSv/h)"));
        QCOMPARE(again.Plots().View().Fields()[1].title, QString("Bus voltage (V)"));
    }

    void ACaptureWithoutReceptionTimesIsPlottedAgainstSatelliteTimeAndSaysSo() {
        QTemporaryDir folder;
        ByteVector capture;
        for (std::uint16_t n = 1; n <= 6; ++n) {
            Beacon beacon;
            beacon.frameNumber = n;
            // One beacon every 10 s on the satellite's clock; n starts at 1, hence the first point
            // at 1725408010.
            beacon.satelliteTime = 1725408000u + 10u * n;
            beacon.words[0] = static_cast<std::uint16_t>(100 + n);
            // Beacons only, with no stamp frame between them, which is what leaves the capture
            // without reception times.
            capture = Join({capture, BeaconFrame(beacon)});
        }
        Open(*window_, {WriteCapture(folder, "unstamped.kss", capture)});
        window_->Plots().PlotFields({"obc_temp_c"});
        const telemetry::PlotView& view = window_->Plots().View();
        QVERIFY(view.TimeTitle().contains("Satellite time"));
        QVERIFY(view.TimeTitle().contains("no reception times"));
        // Frames without a reception time must still be rows of the table, all six.
        QCOMPARE(window_->Table()->RowCount(), std::size_t{6});
        QTRY_COMPARE(view.LinesOf(0).size(), 1);
        QCOMPARE(view.LinesOf(0)[0].size(), 6);
        QCOMPARE(view.LinesOf(0)[0][0].x(), 1725408010.0);
    }

    void ReceptionTimesKeepTheirMillisecondsOnTheAxisAndWhenPointedAt() {
        // Five frames a second, as a live capture stamps them.
        QTemporaryDir folder;
        ByteVector capture;
        for (std::uint16_t n = 0; n < 10; ++n) {
            Beacon beacon;
            beacon.words[0] = static_cast<std::uint16_t>(100 + 10 * (n % 2));
            // The stamp goes directly before the beacon it belongs to and counts milliseconds, so
            // beacon n is received 200 * n ms after midnight.
            capture = Join({capture, StampFrame(1725408000000u + 200u * n), BeaconFrame(beacon)});
        }
        Open(*window_, {WriteCapture(folder, "fast.kss", capture)});
        window_->Plots().PlotFields({"obc_temp_c"});
        telemetry::PlotView& view = window_->Plots().View();
        view.replot();
        QTRY_COMPARE(view.LinesOf(0).size(), 1);
        const QList<QPointF> line = view.LinesOf(0)[0];
        QCOMPARE(line.size(), 10);
        for (qsizetype i = 1; i < line.size(); ++i) {
            // Differences are rounded to milliseconds, as 0.2 s steps are not exact in doubles of
            // this size. Times cut to whole seconds would give 0 or 1000.
            QCOMPARE(std::llround((line[i].x() - line[i - 1].x()) * 1000), 200);
        }
        // Point 7 was stamped 7 * 200 = 1400 ms after midnight. Asking at the point's own pixel
        // makes it the one pointed at.
        const QString readout = view.ReadoutAt(view.PixelOf(0, 7));
        QVERIFY2(readout.startsWith("2024-09-04 00:00:01.400 UTC\n"), qPrintable(readout));
        // A point on a whole second among them is told to the millisecond too.
        const QString whole = view.ReadoutAt(view.PixelOf(0, 5));
        // Point 5 falls on 1000 ms exactly; the .000 must be written out so that the readout keeps
        // one format along the line.
        QVERIFY2(whole.startsWith("2024-09-04 00:00:01.000 UTC\n"), qPrintable(whole));
        // The ticks of two seconds are fractions of a second, labelled so.
        QVERIFY2(view.TimeAxis()->tickVectorLabels().join(' ').contains(
                     QRegularExpression("00:00:0\\d\\.\\d{3}")),
                 qPrintable(view.TimeAxis()->tickVectorLabels().join(' ')));
    }
};

}  // namespace velkor::test

QTEST_MAIN(velkor::test::PlotsTest)
#include "plots_test.moc"
