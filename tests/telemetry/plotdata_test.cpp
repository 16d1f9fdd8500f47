// SPDX-License-Identifier: GPL-3.0-or-later
// The reduction of a field's points to a chart's width: what is drawn keeps
// every column's extremes, never joins passes, and is the points themselves
// when they are few.

#include "plotdata.h"

#include <QTest>
#include <cmath>
#include <set>

#include "rowname.h"
#include "satframes.h"
#include "tablecolumns.h"

namespace velkor::test {

using telemetry::FieldSeries;
using telemetry::TimeAxis;

namespace {

constexpr std::int64_t kStart = 1725408000;  // 2024-09-04 00:00 UTC

// Beacons with an OBC temperature of `raw[i]` tenths of a degree, received at
// `seconds[i]` (to the millisecond), with satellite times in the opposite order.
class BeaconSource : public FrameSource {
  public:
    // Loops over raw only, so seconds must hold at least as many entries; extra ones are ignored.
    // The satellite clock is cut to whole seconds and runs backwards: seconds of 0, 10 and 20 give
    // kStart + 100000, + 99990 and + 99980.
    BeaconSource(const std::vector<std::int16_t>& raw, const std::vector<double>& seconds) {
        for (std::size_t i = 0; i < raw.size(); ++i) {
            Beacon beacon;
            // The cast keeps the two's complement bits of a negative value, so -900 travels as
            // 64636 and has to come back from the table as -90.0 degrees.
            beacon.words[0] = static_cast<std::uint16_t>(raw[i]);
            beacon.satelliteTime = static_cast<std::uint32_t>(kStart + 100000 - seconds[i]);
            frames_.push_back(BeaconBytes(beacon));
            // Rounded, not cut, because kStart + 0.2 has no exact double and truncation could lose
            // a millisecond.
            stamps_.push_back(
                StampData(static_cast<std::uint64_t>(std::llround((kStart + seconds[i]) * 1000))));
        }
    }
    std::size_t FrameCount() const override { return frames_.size(); }
    Bytes Frame(std::size_t i) const override { return frames_[i]; }
    Bytes Stamp(std::size_t i) const override { return stamps_[i]; }

  private:
    // Parallel lists: entry i of both belongs to frame i, so they may only grow together, as the
    // constructor does.
    std::vector<ByteVector> frames_, stamps_;
};

// Counts a point once for each line it stands in; no lines at all give 0.
std::size_t PointCount(const QList<QList<QPointF>>& lines) {
    std::size_t n = 0;
    for (const auto& line : lines) n += static_cast<std::size_t>(line.size());
    return n;
}

}  // namespace

class PlotDataTest : public QObject {
    Q_OBJECT

  private slots:
    // 50000 points on 300 columns put about 167 in each, so the series has to reduce them. The
    // test bounds the number of points from both sides, then looks for two single samples that
    // must survive.
    void ManyPointsBecomeAtMostFourAColumnWithEveryExtremeKept() {
        std::vector<std::int16_t> raw;
        std::vector<double> seconds;
        for (int i = 0; i < 50000; ++i) {
            // The sine stays within 20.0 degrees either way, so the two samples changed below are
            // the extremes of their columns by a wide margin.
            raw.push_back(static_cast<std::int16_t>(200 * std::sin(i / 500.0)));
            seconds.push_back(i);  // one a second: one pass, no gap
        }
        // With columns of 50000 / 300, about 166.7 s, the spike lies in column 187 (31167 to
        // 31333) and the dip in column 25 (4167 to 4333). Neither is the first or last sample of
        // its column, so keeping only those would lose both.
        raw[31234] = 900;  // a spike and a dip that a plain thinning would miss
        raw[4321] = -900;
        const BeaconSource source(raw, seconds);
        const TelemetryTable table({&source});
        const FieldSeries series(table, ColumnNamed(table, "obc_temp_c"), TimeAxis::Reception);
        QCOMPARE(series.Size(), std::size_t{50000});
        const int columns = 300;
        const auto lines = series.Lines(kStart, kStart + 50000, columns);
        QCOMPARE(lines.size(), 1);
        // At most 1202 points: four for each of 300 columns, and two for a neighbour beyond each
        // edge. The lower bound of 600 catches a reduction that throws away too much.
        QVERIFY(PointCount(lines) <= 4 * columns + 2);
        QVERIFY(PointCount(lines) >= 2 * columns);
        bool spike = false, dip = false;
        double lastX = -1;
        for (const QPointF& p : lines[0]) {
            // Strictly rising: a point that is both the first and the lowest of its column may be
            // given only once. Starting from -1 works since x is in seconds since 1970.
            QVERIFY(p.x() > lastX);
            lastX = p.x();
            // Exact comparison holds here: whole seconds of this size and the values 90 and -90
            // are exact in a double.
            spike = spike || (p.y() == 90.0f && p.x() == double(kStart + 31234));
            dip = dip || (p.y() == -90.0f && p.x() == double(kStart + 4321));
        }
        QVERIFY(spike);
        QVERIFY(dip);
    }

    // The view from 15 to 35 s holds the points at 20 and 30. Those at 10 and 40 come along so
    // that the line reaches both edges of the chart, while those at 0 and 50 stay out.
    void FewPointsAreDrawnAsTheyAreWithOneBeyondEachEdge() {
        const BeaconSource source({10, 20, 30, 40, 50, 60}, {0, 10, 20, 30, 40, 50});
        const TelemetryTable table({&source});
        const FieldSeries series(table, ColumnNamed(table, "obc_temp_c"), TimeAxis::Reception);
        const auto lines = series.Lines(kStart + 15, kStart + 35, 500);
        QCOMPARE(lines.size(), 1);
        const QList<QPointF> expected{{double(kStart + 10), 2},
                                      {double(kStart + 20), 3},
                                      {double(kStart + 30), 4},
                                      {double(kStart + 40), 5}};
        QCOMPARE(lines[0], expected);
    }

    void PassesAreSeparateLinesAtEveryZoom() {
        std::vector<std::int16_t> raw;
        std::vector<double> seconds;
        for (int pass = 0; pass < 3; ++pass) {
            for (int i = 0; i < 2000; ++i) {
                raw.push_back(static_cast<std::int16_t>(i % 97));
                // i / 4 is an integer division, so four beacons in a row share one reception time
                // and a pass ends at second 499. The series therefore also meets points with equal
                // x.
                seconds.push_back(pass * 5700 + i / 4);  // four beacons a second, 500 s a pass
            }
        }
        const BeaconSource source(raw, seconds);
        const TelemetryTable table({&source});
        const FieldSeries series(table, ColumnNamed(table, "obc_temp_c"), TimeAxis::Reception);
        // 17100 s of view make columns of 342 s or of 3.42 s. The gap of about 5200 s between
        // passes is some 15 columns wide in the first case and 1520 in the second.
        for (const int columns : {50, 5000}) {
            const RowName row(QString("%1 pixel columns").arg(columns));
            const auto lines = series.Lines(kStart, kStart + 3 * 5700, columns);
            QCOMPARE(lines.size(), 3);
        }
    }

    void EveryGapBreaksTheLineHoweverManyPasses() {
        // Ten passes of three frames; the gaps after passes 2, 5 and 7 are the widest.
        std::vector<std::int16_t> raw;
        std::vector<double> seconds;
        double start = 0;
        for (int pass = 0; pass < 10; ++pass) {
            for (int i = 0; i < 3; ++i) {
                // One value for the whole pass, so a column's lowest and highest point add nothing
                // to its first and last.
                raw.push_back(static_cast<std::int16_t>(pass));
                seconds.push_back(start + 10 * i);
            }
            // The gaps are 3580 s or 17980 s; breaking at the widest alone would give four lines,
            // not ten. After the loop start is 79200, later than the last frame, and serves as the
            // right edge of the view.
            start += 3600 * (pass == 2 || pass == 5 || pass == 7 ? 5 : 1);
        }
        const BeaconSource source(raw, seconds);
        const TelemetryTable table({&source});
        const FieldSeries series(table, ColumnNamed(table, "obc_temp_c"), TimeAxis::Reception);
        // Reduced to fewer columns, a pass of one value keeps its first and
        // last point: a band.
        for (const auto& [columns, points] :
             {std::pair(4000, 3), std::pair(4, 2), std::pair(1, 2)}) {
            const RowName row(QString("%1 pixel columns").arg(columns));
            // At 4000 columns one is about 20 s wide and the 30 points are kept as they are. With
            // one column the ten passes share it and must still come out as ten lines.
            const auto lines = series.Lines(kStart - 100, kStart + start, columns);
            QList<qsizetype> sizes;
            for (const auto& line : lines) sizes.append(line.size());
            // Compares the number of lines and the length of each in one step: ten entries, all
            // equal to points.
            QCOMPARE(sizes, QList<qsizetype>(10, points));
        }
    }

    // Runs six time ranges against five widths and checks the result both ways: no line holds
    // points of two passes, and no pass in view is missing or split.
    void NoLineCrossesAGapAtAnyZoom() {
        // 100 passes an hour apart, 40 frames 10 s apart each: more points
        // than a narrow chart has columns, so the drawing is reduced.
        constexpr int kPasses = 100, kFrames = 40;
        std::vector<std::int16_t> raw;
        std::vector<double> seconds;
        for (int pass = 0; pass < kPasses; ++pass) {
            for (int i = 0; i < kFrames; ++i) {
                raw.push_back(static_cast<std::int16_t>((pass * 37 + i * 11) % 200 - 100));
                seconds.push_back(3600.0 * pass + 10 * i);
            }
        }
        const BeaconSource source(raw, seconds);
        const TelemetryTable table({&source});
        const FieldSeries series(table, ColumnNamed(table, "obc_temp_c"), TimeAxis::Reception);
        // Works because a pass lasts 390 s of its 3600 s slot. The floor matters for x before
        // kStart: a bare cast would turn -0.5 into pass 0.
        const auto passOf = [](double x) {
            return static_cast<int>(std::floor((x - kStart) / 3600));
        };
        const double end = kStart + 3600.0 * kPasses;
        struct Zoom {
            double x0, x1;
        };
        // A pass starting exactly at x1 is out of view, one ending exactly at x0 is in. For the
        // range from kStart to kStart + 36000 that means passes 0 to 9, as pass 10 starts at
        // 36000.
        const auto inView = [](int pass, const Zoom& zoom) {
            const double first = kStart + 3600.0 * pass, last = first + 10 * (kFrames - 1);
            return pass >= 0 && pass < kPasses && last >= zoom.x0 && first < zoom.x1;
        };
        // The third range, 5000 to 9000 s, holds pass 2 alone (7200 to 7590); the fourth lies
        // inside pass 0; the fifth holds the last two passes; the sixth has days of empty time on
        // both sides.
        const std::vector<Zoom> zooms{{kStart - 60, end},
                                      {kStart, kStart + 36000},
                                      {kStart + 5000, kStart + 9000},
                                      {kStart + 100, kStart + 300},
                                      {end - 7300, end},
                                      {kStart - 3 * 86400, end + 86400}};
        for (const Zoom& zoom : zooms) {
            for (const int columns : {1, 3, 50, 700, 5000}) {
                const RowName row(QString("%1 to %2 s, %3 pixel columns")
                                      .arg(zoom.x0 - kStart)
                                      .arg(zoom.x1 - kStart)
                                      .arg(columns));
                std::set<int> drawn;
                for (const QList<QPointF>& line : series.Lines(zoom.x0, zoom.x1, columns)) {
                    // A line is one pass: its points are frames of it.
                    const int pass = passOf(line.front().x());
                    for (const QPointF& point : line) QCOMPARE(passOf(point.x()), pass);
                    // A line may also belong to a pass outside the view, through the point beyond
                    // an edge, and may then be a single point. Two points are asked only of passes
                    // in view.
                    if (inView(pass, zoom)) QVERIFY(line.size() >= 2);
                    QVERIFY2(drawn.insert(pass).second, "a pass drawn as two lines");
                }
                // Every pass with a frame in view is drawn, by two points at
                // least (checked above): a line or a band.
                for (int pass = 0; pass < kPasses; ++pass) {
                    if (!inView(pass, zoom)) continue;
                    QVERIFY2(drawn.contains(pass), qPrintable(QString("pass %1").arg(pass)));
                }
            }
        }
    }

    // Three seconds on 800 columns make 3.75 ms a column, so neighbouring frames lie about 53
    // columns apart and none may be merged.
    void FramesAFifthOfASecondApartAreDrawnApart() {
        const std::vector<double> seconds{0, 0.2, 0.4, 0.6, 0.8, 1.0, 1.2};
        const BeaconSource source({10, 20, 30, 40, 50, 60, 70}, seconds);
        const TelemetryTable table({&source});
        const FieldSeries series(table, ColumnNamed(table, "obc_temp_c"), TimeAxis::Reception);
        const auto lines = series.Lines(kStart - 1, kStart + 2, 800);
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines[0].size(), qsizetype(seconds.size()));
        for (std::size_t i = 0; i < seconds.size(); ++i) {
            const RowName row(QString("frame %1").arg(i + 1));
            // Compared in whole milliseconds, since doubles of this size are about 0.24
            // microseconds apart and 0.2 s steps are not exact.
            QCOMPARE(std::llround(lines[0][qsizetype(i)].x() * 1000),
                     std::llround((kStart + seconds[i]) * 1000));
        }
    }

    // The source's satellite clock falls as rows go on, so sorting by it reverses the rows: point
    // 0 is row 2, with raw value 30 and thus 3.0.
    void SatelliteTimeOrdersThePointsByTheBeaconsClock() {
        const BeaconSource source({10, 20, 30}, {0, 10, 20});
        const TelemetryTable table({&source});
        const FieldSeries series(table, ColumnNamed(table, "obc_temp_c"), TimeAxis::Satellite);
        QCOMPARE(series.Size(), std::size_t{3});
        QCOMPARE(series.X(0), double(kStart + 100000 - 20));
        QCOMPARE(series.Y(0), 3.0);
        QCOMPARE(series.RowOf(0), std::size_t{2});
        // The points lie at 99980, 99990 and 100000 after kStart; 99991 is nearest to the middle
        // one. PointOfRow below is the inverse of RowOf: row 0 has the latest clock and is point
        // 2.
        QCOMPARE(series.Nearest(kStart + 100000 - 9), std::size_t{1});
        QCOMPARE(series.PointOfRow(0), std::optional<std::size_t>(2));
    }
};

}  // namespace velkor::test

QTEST_MAIN(velkor::test::PlotDataTest)
#include "plotdata_test.moc"
