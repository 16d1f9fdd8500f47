// SPDX-License-Identifier: GPL-3.0-or-later
// Live reception in the telemetry window, against a small KISS server on a
// loopback port: frames join the table as they arrive and are recorded; a
// modem that goes away is shown in the status bar, and the window reconnects.

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include "dumpcsv.h"
#include "fakekiss.h"
#include "recorder.h"
#include "rowname.h"
#include "rxdate.h"
#include "satframes.h"
#include "tablecolumns.h"
#include "telemetrywindow.h"

namespace velkor::test {

using telemetry::PlotView;
using telemetry::TelemetryWindow;

namespace {

ByteVector Numbered(std::uint16_t frameNumber) {
    Beacon beacon;
    beacon.frameNumber = frameNumber;
    beacon.words[0] = static_cast<std::uint16_t>(10 * frameNumber);  // 1.0 °C a frame
    return BeaconFrame(beacon);
}

// Whether the status bar shows the state of a live run.
bool LiveStatusShown(TelemetryWindow& window) {
    for (const QLabel* label : window.statusBar()->findChildren<QLabel*>()) {
        if (label->text().startsWith("Live:") && !label->isHidden()) return true;
    }
    return false;
}

}  // namespace

class LiveTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        telemetry::UseUtc();
        QStandardPaths::setTestModeEnabled(true);
        QSettings().clear();
    }

    void FramesFillTheTableAreRecordedAndAModemThatGoesAwayIsShown() {
        // First connection: three beacons and another station's frame, then the
        // modem hangs up; the second, after the window reconnects, two more.
        FakeKissServer server({
            {{Numbered(1), Numbered(2), OtherStationFrame(), Numbered(3)}, true},
            {{Numbered(4), Numbered(5)}, false},
        });
        QTemporaryDir folder;
        const QString record = folder.filePath("live.kss");
        TelemetryWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.Listen(QString::fromStdString(server.Address()), record);
        QVERIFY(window.IsListening());

        QTRY_COMPARE_WITH_TIMEOUT(window.Model().rowCount(), 3, 10000);
        // The user zooms in while the pass goes on: later rows keep the chart and its zoom.
        PlotView* chart = &window.Plots().View();
        QTRY_VERIFY(!chart->LinesOf(0).isEmpty());
        const auto whole = chart->TimeRange();
        const QRect area = chart->ChartRect(0)->rect();
        const QPointF middle = area.center();
        QWheelEvent wheel(middle, chart->mapToGlobal(middle), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(chart, &wheel);
        const auto zoomed = chart->TimeRange();
        QVERIFY(zoomed != whole);
        QTRY_VERIFY2_WITH_TIMEOUT(window.LiveText().contains("the modem closed the connection"),
                                  qPrintable(window.LiveText()), 10000);
        QVERIFY(QApplication::activeModalWidget() == nullptr);  // shown, not a message box
        QVERIFY2(window.LiveText().contains("frames this run 4 (satellite 3), last at "),
                 qPrintable(window.LiveText()));

        // Reconnected after two seconds: the rest of the pass.
        QTRY_COMPARE_WITH_TIMEOUT(window.Model().rowCount(), 5, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(window.LiveText().contains("connected to"), 5000);
        QCOMPARE(&window.Plots().View(), chart);
        QCOMPARE(chart->TimeRange(), zoomed);
        const TelemetryTable& table = *window.Table();
        const std::size_t number = ColumnNamed(table, "frame_number");
        const std::size_t rxTime = ColumnNamed(table, "rx_time_utc");
        for (std::size_t row = 0; row < 5; ++row) {
            const RowName name(QString("row %1").arg(row + 1));
            QCOMPARE(window.Model().CellText(row, number), QString::number(row + 1));
            QVERIFY(window.Model().CellText(row, rxTime).endsWith('Z'));
        }
        QVERIFY(window.SummaryText().contains("satellite frames <b>5</b>"));
        // The plotted temperature's latest value and range took the later rows in.
        QVERIFY2(window.SummaryText().contains("<b>5.0</b> °C (1.0 to 5.0)"),
                 qPrintable(window.SummaryText()));
        // The frames before and after the outage are not joined.
        window.Plots().ResetZoom();
        QTRY_COMPARE(chart->LinesOf(0).size(), 2);
        QCOMPARE(chart->LinesOf(0)[0].size() + chart->LinesOf(0)[1].size(), 5);
        // The plotted series took the later rows in.
        QCOMPARE(chart->Fields()[0].series->Size(), std::size_t{5});

        window.StopListening();
        QVERIFY(!window.IsListening());
        server.Stop();
        // The recording reads as a capture: every satellite frame with its own stamp.
        CaptureFrames frames;
        QCOMPARE(LoadCaptureFrames(record.toStdString(), frames, {}), std::uint64_t{6});
        const CaptureSource recorded(frames);
        QCOMPARE(recorded.FrameCount(), std::size_t{5});
        for (std::size_t i = 0; i < 5; ++i) {
            const RowName row(QString("frame %1").arg(i + 1));
            QVERIFY(RxTimeOf(recorded.Stamp(i)).has_value());
            QCOMPARE(ByteVector(recorded.Frame(i).begin(), recorded.Frame(i).end()),
                     BeaconBytes([i] {
                         Beacon beacon;
                         beacon.frameNumber = static_cast<std::uint16_t>(i + 1);
                         beacon.words[0] = static_cast<std::uint16_t>(10 * (i + 1));
                         return beacon;
                     }()));
        }
    }

    // A modem that keeps hanging up: File > Reconnect now tries again at once
    // each time it is chosen, where the window would wait 2, 4 and 8 s.
    void ReconnectNowTriesAtOnceWhileTheModemIsLost() {
        std::vector<KissSession> sessions(3);  // each accepted and closed at once
        sessions.push_back({{Numbered(1)}, false});
        FakeKissServer server(sessions);
        QTemporaryDir folder;
        TelemetryWindow window;
        QAction* reconnect = window.ReconnectAction();
        QVERIFY(!reconnect->isEnabled());
        QElapsedTimer elapsed;
        elapsed.start();
        window.Listen(QString::fromStdString(server.Address()), folder.filePath("live.kss"));
        for (int accepted = 1; accepted <= 3; ++accepted) {
            QTRY_VERIFY2_WITH_TIMEOUT(reconnect->isEnabled() && server.Accepted() == accepted,
                                      qPrintable(window.LiveText()), 20000);
            QVERIFY2(window.LiveText().contains("the modem closed the connection"),
                     qPrintable(window.LiveText()));
            // Chosen until the next try comes: chosen before the connection
            // has failed, there is no wait to end yet.
            while (server.Accepted() == accepted && elapsed.elapsed() < 20000) {
                reconnect->trigger();
                QTest::qWait(10);
            }
        }
        QTRY_COMPARE_WITH_TIMEOUT(window.Model().rowCount(), 1, 20000);
        QVERIFY2(elapsed.elapsed() < 5000, qPrintable(QString::number(elapsed.elapsed())));
        const QString connected = QString("Live: connected to %1 ").arg(server.Address().c_str());
        QTRY_VERIFY2(window.LiveText().startsWith(connected), qPrintable(window.LiveText()));
        QVERIFY(!reconnect->isEnabled());  // connected: nothing to wait for
        window.StopListening();
        QVERIFY(!reconnect->isEnabled());
        server.Stop();
    }

    void TheLiveTableIsTheRecordingReadBack() {
        // Beacons on TNC port 0 and 1, and one under a command byte other than data.
        FakeKissServer server({{{Numbered(1), DataFrame(BeaconBytes(Beacon{}), 0x10),
                                 OtherStationFrame(), DataFrame(BeaconBytes(Beacon{}), 0x01)},
                                true}});
        QTemporaryDir folder;
        const QString record = folder.filePath("live.kss");
        TelemetryWindow window;
        window.Listen(QString::fromStdString(server.Address()), record);
        QTRY_VERIFY2_WITH_TIMEOUT(window.LiveText().contains("frames this run 4"),
                                  qPrintable(window.LiveText()), 10000);
        window.StopListening();
        server.Stop();

        CaptureFrames frames;
        const std::uint64_t dataFrames = LoadCaptureFrames(record.toStdString(), frames, {});
        QCOMPARE(dataFrames, std::uint64_t{4});
        // The first live frames make a new table on the merge worker, which
        // the window shows when it is done: the status line may tell of them first.
        QTRY_COMPARE_WITH_TIMEOUT(window.Model().rowCount(), frames.FrameCount, 20000);
        QVERIFY2(window.SummaryText().contains(QString("Frames <b>%1</b>").arg(dataFrames)),
                 qPrintable(window.SummaryText()));
    }

    void TheTableFollowsTheNewestRowUnlessScrolledAway() {
        std::vector<ByteVector> first, second;
        for (std::uint16_t n = 1; n <= 40; ++n) first.push_back(Numbered(n));
        for (std::uint16_t n = 41; n <= 80; ++n) second.push_back(Numbered(n));
        FakeKissServer server({{first, true}, {second, false}});
        QTemporaryDir folder;
        TelemetryWindow window;
        window.resize(800, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.Listen(QString::fromStdString(server.Address()), folder.filePath("live.kss"));
        const QScrollBar& scroll = *window.View().verticalScrollBar();
        QTRY_COMPARE_WITH_TIMEOUT(window.Model().rowCount(), 40, 10000);
        QTRY_VERIFY(scroll.maximum() > 0);
        QCOMPARE(scroll.value(), scroll.maximum());  // the newest row in view

        // The user scrolls up to read: the later rows do not pull the view away.
        window.View().scrollToTop();
        QTRY_COMPARE_WITH_TIMEOUT(window.Model().rowCount(), 80, 15000);
        QCOMPARE(scroll.value(), 0);
        window.StopListening();
        server.Stop();
    }

    void CloseAllAfterALiveRunLeavesNothingBehind() {
        FakeKissServer server({{{Numbered(1), Numbered(2)}, false}});
        QTemporaryDir folder;
        TelemetryWindow window;
        window.Listen(QString::fromStdString(server.Address()), folder.filePath("live.kss"));
        QTRY_COMPARE_WITH_TIMEOUT(window.Model().rowCount(), 2, 10000);
        window.StopListening();
        server.Stop();
        window.CloseAll();
        QVERIFY(window.Table() == nullptr);
        QVERIFY2(!LiveStatusShown(window), qPrintable(window.LiveText()));

        QSignalSpy finished(&window, &TelemetryWindow::LoadsFinished);
        window.OpenCaptures({VELKOR_SAMPLE});
        QVERIFY(finished.wait(30000));
        QCOMPARE(window.Table()->SourceCount(), std::size_t{1});
        QVERIFY2(!window.SummaryText().contains("heard by several captures"),
                 qPrintable(window.SummaryText()));
        const QString csv = folder.filePath("table.csv");
        QVERIFY(window.ExportCsv(csv));
        QFile file(csv);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), DumpCsv({VELKOR_SAMPLE}));
    }

    void ARecordingThatCannotBeWrittenIsReported() {
        FakeKissServer server({{{Numbered(1)}, false}});
        TelemetryWindow window;
        window.Listen(QString::fromStdString(server.Address()), "/nonexistent-folder/live.kss");
        QTRY_VERIFY_WITH_TIMEOUT(!window.IsListening(), 5000);
        QVERIFY2(window.StatusText().contains("/nonexistent-folder/live.kss"),
                 qPrintable(window.StatusText()));
        server.Stop();
    }

    // The window records through velkor-dump's recorder, with its checks: a
    // file that is not a capture, or one another program is recording, is
    // refused at once and left as it was.
    void ACaptureOfAnotherRecorderOrNotACaptureIsRefused() {
        QTemporaryDir folder;
        const QString notes = folder.filePath("notes.txt");
        {
            QFile file(notes);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("notes\n");
        }
        const QString busy = folder.filePath("busy.kss");
        const CaptureRecorder other(busy.toStdString());
        const std::pair<QString, QString> cases[] = {
            {notes, notes + ": not a KISS capture; it was left unchanged"},
            {busy, busy + ": being recorded by another program"},
        };
        for (const auto& [path, message] : cases) {
            const RowName row(path);
            FakeKissServer server({{{Numbered(1)}, false}});
            TelemetryWindow window;
            window.Listen(QString::fromStdString(server.Address()), path);
            QTRY_VERIFY_WITH_TIMEOUT(!window.IsListening(), 5000);
            QVERIFY2(window.StatusText().contains(message), qPrintable(window.StatusText()));
            server.Stop();
        }
        QFile file(notes);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("notes\n"));
        QCOMPARE(QFile(busy).size(), qint64{0});
    }
};

}  // namespace velkor::test

QTEST_MAIN(velkor::test::LiveTest)
#include "live_test.moc"
