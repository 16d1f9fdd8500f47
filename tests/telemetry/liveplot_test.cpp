// SPDX-License-Identifier: GPL-3.0-or-later
// Live rows on a chart: the points appended are drawn as a fresh reduction of
// every point would draw them (the same extremes in every pixel column, the
// same breaks between passes and outages), and a chart that follows the run
// keeps its time range while the new points fit in it. The list of passes
// grows with the rows.

#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <map>

#include "passchoice.h"
#include "plotview.h"
#include "satframes.h"
#include "tablecolumns.h"
#include "tableplots.h"

namespace velkor::test {

using telemetry::FieldSeries;
using telemetry::PlotField;
using telemetry::PlotView;
using telemetry::TimeAxis;

namespace {

constexpr std::int64_t kStart = 1725408000;  // 2024-09-04 00:00 UTC

// Seconds after kStart shown; (0, 0): the chart follows the run.
using Zoom = QPair<int, int>;

// Beacons received one by one, as a live source gains them.
class GrowingSource : public FrameSource {
  public:
    // A beacon of OBC temperature `tenths` received `second` s after kStart.
    void Add(std::int16_t tenths, std::int64_t second) {
        Beacon beacon;
        beacon.words[0] = static_cast<std::uint16_t>(tenths);
        frames_.push_back(BeaconBytes(beacon));
        stamps_.push_back(StampData(static_cast<std::uint64_t>(kStart + second) * 1000));
    }
    std::size_t FrameCount() const override { return frames_.size(); }
    Bytes Frame(std::size_t i) const override { return frames_[i]; }
    Bytes Stamp(std::size_t i) const override { return stamps_[i]; }

  private:
    std::vector<ByteVector> frames_, stamps_;
};

// A wave with a spike now and then, so that a column's extremes matter.
std::int16_t Value(std::int64_t second) {
    if (second % 997 == 0) return 900;
    return static_cast<std::int16_t>(200 * std::sin(static_cast<double>(second) / 300));
}

// What the chart shows of its one field: per line, the lowest and highest
// value drawn in each pixel column.
QStringList Outline(const PlotView& view) {
    const auto [x0, x1] = view.TimeRange();
    const double width = (x1 - x0) / view.ChartRect(0)->width();
    QStringList outline;
    for (const QList<QPointF>& line : view.LinesOf(0)) {
        std::map<long, std::pair<double, double>> columns;
        for (const QPointF& point : line) {
            const auto column = static_cast<long>(std::floor((point.x() - x0) / width));
            auto [range, fresh] = columns.try_emplace(column, point.y(), point.y());
            range->second = {std::min(range->second.first, point.y()),
                             std::max(range->second.second, point.y())};
        }
        QString text;
        for (const auto& [column, range] : columns) {
            text += QString("%1:%2..%3 ").arg(column).arg(range.first).arg(range.second);
        }
        outline.append(text);
    }
    return outline;
}

}  // namespace

class LivePlotTest : public QObject {
    Q_OBJECT

  private slots:
    void AppendedPointsAreDrawnAsAFreshReductionDrawsThem_data() {
        QTest::addColumn<int>("lastSecond");  // points at every second from 0 to this
        QTest::addColumn<QList<int>>("added");
        QTest::addColumn<Zoom>("zoom");
        QTest::addColumn<double>("outageAfter");  // 0: no outage
        QTest::addColumn<bool>("rangeKept");
        const Zoom follow(0, 0);
        QTest::newRow("following a pass, many points a column")
            << 5000 << QList<int>{5001, 5002, 5003, 5010, 5020} << follow << 0.0 << true;
        QTest::newRow("following a pass, few points a column")
            << 400 << QList<int>{401, 402} << follow << 0.0 << true;
        QTest::newRow("following, beyond the range: widened")
            << 5000 << QList<int>{5001, 5400} << follow << 0.0 << false;
        QTest::newRow("following, a clock gone back")
            << 5000 << QList<int>{5001, 2500, 5002} << follow << 0.0 << true;
        QTest::newRow("zoomed, a clock gone back into the range")
            << 5000 << QList<int>{5001, 2000, 5002} << Zoom(1000, 3000) << 0.0 << true;
        QTest::newRow("zoomed, a clock gone back before the left edge")
            << 5000 << QList<int>{5001, 500} << Zoom(1000, 3000) << 0.0 << true;
        QTest::newRow("following, after an outage")
            << 5000 << QList<int>{5003, 5004} << follow << 5000.5 << true;
        QTest::newRow("zoomed, a new pass after a gap")
            << 5000 << QList<int>{6000, 6001, 6002} << Zoom(0, 10000) << 0.0 << true;
        QTest::newRow("zoomed, the lines run on past the right edge")
            << 5000 << QList<int>{5001, 5900, 7000} << Zoom(4000, 6000) << 0.0 << true;
        QTest::newRow("zoomed, drawn up to beyond the right edge already")
            << 5000 << QList<int>{5001, 5002} << Zoom(1000, 3000) << 0.0 << true;
        QTest::newRow("zoomed, the first points after the left edge")
            << 100 << QList<int>{2000, 2001} << Zoom(1000, 3000) << 0.0 << true;
    }

    void AppendedPointsAreDrawnAsAFreshReductionDrawsThem() {
        QFETCH(int, lastSecond);
        QFETCH(QList<int>, added);
        QFETCH(Zoom, zoom);
        QFETCH(double, outageAfter);
        QFETCH(bool, rangeKept);
        GrowingSource source;
        for (int second = 0; second <= lastSecond; ++second) source.Add(Value(second), second);
        TelemetryTable table({&source});
        FieldSeries series(table, ColumnNamed(table, "obc_temp_c"), TimeAxis::Reception);
        PlotView view;
        view.resize(900, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.SetCharts(
            {{PlotField{"OBC temperature (°C)", "OBC temperature", "°C", 1, &series, Qt::red, {}}}},
            "time");
        const bool follow = zoom.first == zoom.second;
        if (!follow) view.SetTimeRange(kStart + zoom.first, kStart + zoom.second);
        if (outageAfter > 0) view.SetBreaks({kStart + outageAfter});
        const auto before = view.TimeRange();

        // A low spike each: seen in its column, wherever it is merged in.
        for (const int second : added) source.Add(-900, second);
        table.Update();
        series.Extend(table);
        view.PointsAppended(follow);
        const QStringList appended = Outline(view);
        QCOMPARE(view.TimeRange() == before, rangeKept);
        const auto [x0, x1] = view.TimeRange();
        if (follow) QVERIFY(x0 <= series.MinX() && series.MaxX() <= x1);

        view.DataChanged();  // every point reduced anew for the same range
        QCOMPARE(appended, Outline(view));
    }

    // Rows taken in batch by batch, some of them earlier than those before,
    // give the series that all of them at once give.
    void ThePassListGrowsWithTheRows() {
        GrowingSource source;
        TelemetryTable table({&source});
        telemetry::TablePlots plots(table);
        telemetry::PassChoiceModel list;
        list.SetPasses(&plots.Passes());
        QCOMPARE(list.rowCount(), 1);
        QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
        const auto grow = [&](std::initializer_list<int> seconds) {
            for (const int second : seconds) source.Add(Value(second), second);
            table.Update();
            plots.Extend();
            list.PassesExtended();
        };
        const auto text = [&list](int row) { return list.index(row).data().toString(); };

        grow({0, 10});
        // All passes, the day, its pass.
        QCOMPARE(list.rowCount(), 3);
        QCOMPARE(text(0), QString("The one pass"));
        QCOMPARE(text(1), QString("2024-09-04: 1 pass, 2 frames"));
        QCOMPARE(text(2), QString("    00:00:00 to 00:00:10, 2 frames, 1 station"));
        grow({20});  // the same pass, longer: its item and its day's are told
        QCOMPARE(list.rowCount(), 3);
        QCOMPARE(text(2), QString("    00:00:00 to 00:00:20, 3 frames, 1 station"));
        for (const int row : {1, 2}) {
            QVERIFY(std::ranges::any_of(changed, [row](const QList<QVariant>& signal) {
                return signal.at(0).toModelIndex().row() == row;
            }));
        }
        grow({3000, 3001});  // a pass of its own, the newest of its day: first under it
        QCOMPARE(list.rowCount(), 4);
        QCOMPARE(inserted.size(), 2);
        QCOMPARE(inserted.back().at(1).toInt(), 2);
        QCOMPARE(text(0), QString("All 2 passes"));
        QCOMPARE(text(1), QString("2024-09-04: 2 passes, 5 frames"));
        QCOMPARE(text(2), QString("    00:50:00 to 00:50:01, 2 frames, 1 station"));
        QCOMPARE(text(3), QString("    00:00:00 to 00:00:20, 3 frames, 1 station"));
        grow({86400 + 7200});  // the next day, the newest: at the top
        QCOMPARE(inserted.back().at(1).toInt(), 1);
        QCOMPARE(inserted.back().at(2).toInt(), 2);
        const QStringList expected{"All 3 passes",
                                   "2024-09-05: 1 pass, 1 frame",
                                   "    02:00:00 to 02:00:00, 1 frame, 1 station",
                                   "2024-09-04: 2 passes, 5 frames",
                                   "    00:50:00 to 00:50:01, 2 frames, 1 station",
                                   "    00:00:00 to 00:00:20, 3 frames, 1 station"};
        QStringList texts;
        for (int row = 0; row < list.rowCount(); ++row) texts.append(text(row));
        QCOMPARE(texts, expected);
        // A day spans its passes; a pass itself; all passes nothing.
        constexpr std::int64_t kDay = 1725408000;
        QVERIFY(!list.SpanAt(0));
        QCOMPARE(list.SpanAt(3)->start, kDay);
        QCOMPARE(list.SpanAt(3)->end, kDay + 3001);
        QCOMPARE(list.SpanAt(3)->firstRow, std::size_t{0});
        QCOMPARE(list.SpanAt(4)->start, kDay + 3000);
        QCOMPARE(list.SpanAt(4)->firstRow, std::size_t{3});
        QCOMPARE(list.SpanAt(2)->start, kDay + 86400 + 7200);
    }

    void LateRowsAreTakenInTimeOrder_data() {
        QTest::addColumn<QList<QList<int>>>("batches");  // seconds after kStart
        QTest::newRow("in order") << QList<QList<int>>{{0, 1, 2}, {3, 4}, {5}};
        QTest::newRow("one late row") << QList<QList<int>>{{0, 10, 20}, {30, 15, 40}};
        QTest::newRow("a late batch, ties kept in row order")
            << QList<QList<int>>{{0, 10, 20, 30}, {25, 5, 10, 5}, {40, 0}};
        QTest::newRow("earlier than every row") << QList<QList<int>>{{50, 60}, {1, 2}, {3}};
    }

    void LateRowsAreTakenInTimeOrder() {
        QFETCH(QList<QList<int>>, batches);
        GrowingSource source;
        TelemetryTable table({&source});
        FieldSeries series(table, ColumnNamed(table, "obc_temp_c"), TimeAxis::Reception);
        std::int16_t value = 0;
        for (const QList<int>& batch : batches) {
            for (const int second : batch) source.Add(++value, second);
            table.Update();
            series.Extend(table);
        }
        const FieldSeries whole(table, ColumnNamed(table, "obc_temp_c"), TimeAxis::Reception);
        const auto points = [](const FieldSeries& s) {
            QStringList text;
            for (std::size_t i = 0; i < s.Size(); ++i) {
                text.append(
                    QString("%1 s: %2 (row %3)").arg(s.X(i) - kStart).arg(s.Y(i)).arg(s.RowOf(i)));
            }
            return text;
        };
        QCOMPARE(points(series), points(whole));
    }
};

}  // namespace velkor::test

QTEST_MAIN(velkor::test::LivePlotTest)
#include "liveplot_test.moc"
