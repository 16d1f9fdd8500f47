// SPDX-License-Identifier: GPL-3.0-or-later
// velkor-bench-telemetry CAPTURE: what a user of the telemetry window waits
// for on a large capture, offscreen: the capture opened and the window shown
// with its table and a plot of three temperatures, the peak memory, a redraw
// of the plot, and the table scrolled from its first row to its last.

#include <QApplication>
#include <QEventLoop>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTableView>
#include <QWheelEvent>
#include <algorithm>
#include <cstdio>
#include <string_view>
#include <vector>

#include "measure.h"
#include "telemetrywindow.h"

namespace {

using velkor::bench::Stopwatch;
using velkor::telemetry::TelemetryWindow;

constexpr int kRuns = 21;

template <typename Action>
double MedianMilliseconds(Action action) {
    std::vector<double> times;
    for (int run = 0; run < kRuns; ++run) {
        const Stopwatch watch;
        action(run);
        times.push_back(watch.Seconds() * 1000);
    }
    std::ranges::sort(times);
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: velkor-bench-telemetry CAPTURE\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    velkor::telemetry::UseUtc();
    QApplication application(argc, argv);
    QStandardPaths::setTestModeEnabled(true);  // the default fields, not the user's
    const QString path = QString::fromLocal8Bit(argv[1]);
    const double size = static_cast<double>(velkor::bench::FileSize(argv[1]));
    velkor::bench::WarmUp(argv[1]);

    TelemetryWindow window;
    window.show();
    application.processEvents();
    const std::uint64_t before = velkor::bench::PeakResidentBytes();

    const Stopwatch open;
    QEventLoop loaded;
    QObject::connect(&window, &TelemetryWindow::LoadsFinished, &loaded, &QEventLoop::quit);
    window.OpenCaptures({path});
    loaded.exec();
    application.processEvents();
    window.grab();  // table and plot painted
    const double openSeconds = open.Seconds(), openCpu = open.CpuSeconds();
    const std::uint64_t peak = velkor::bench::PeakResidentBytes();

    std::printf("capture: %.1f MB, %zu rows\n", size / 1e6, window.Table()->RowCount());
    std::printf("opened and shown (table, plot of three temperatures): %.3f s wall, %.3f s cpu\n",
                openSeconds, openCpu);
    std::printf("peak resident: %.2f bytes per capture byte (%.2f above the empty window)\n",
                static_cast<double>(peak) / size, static_cast<double>(peak - before) / size);

    const auto redraw = [&](const char* what) {
        auto* panel = &window.Plots().View();
        std::size_t points = 0;
        for (const auto& field : panel->Fields()) points += field.series->Size();
        const auto [x0, x1] = panel->TimeRange();
        const double milliseconds = MedianMilliseconds([&](int run) {
            // Every other run a slightly different range: the lines are made anew.
            panel->SetTimeRange(x0 - (run % 2), x1);
            panel->grab();
        });
        std::printf("plot redraw, %s, %zu points, whole time range: %.1f ms (median of %d)\n", what,
                    points, milliseconds, kRuns);
    };
    redraw("three temperatures");
    window.Plots().PlotFields({"obc_temp_c"});
    application.processEvents();
    redraw("one temperature");

    // The wheel over the plot, in and out in turn, each step drawn.
    {
        window.Plots().PlotFields({"obc_temp_c", "battery_temp_c", "external_temp_c"});
        velkor::telemetry::PlotView& plot = window.Plots().View();
        plot.replot(QCustomPlot::rpImmediateRefresh);
        std::size_t points = 0;
        for (const auto& field : plot.Fields()) points += field.series->Size();
        const QPointF at = plot.ChartRect(0)->rect().center();
        const double milliseconds = MedianMilliseconds([&](int run) {
            QWheelEvent wheel(at, plot.mapToGlobal(at), QPoint(), QPoint(0, run % 2 ? -120 : 120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(&plot, &wheel);
            plot.replot(QCustomPlot::rpImmediateRefresh);
        });
        std::printf("wheel zoom and redraw, %zu points: %.1f ms (median of %d)\n", points,
                    milliseconds, kRuns);
        // What a live refresh asks of the plots when the table did not grow:
        // the series and passes take no row, the lines are reduced again.
        const double refresh = MedianMilliseconds([&](int) {
            window.Plots().Refresh();
            plot.replot(QCustomPlot::rpImmediateRefresh);
        });
        std::printf("plots' part of a live refresh, no new row: %.1f ms (median of %d)\n", refresh,
                    kRuns);
    }

    // Sorting by a temperature and back to reception order, on the window thread.
    {
        QTableView& view = window.View();
        const int column = static_cast<int>(std::ranges::find(window.Table()->Columns(),
                                                              std::string_view("obc_temp_c"),
                                                              &velkor::TelemetryColumn::name) -
                                            window.Table()->Columns().begin());
        std::vector<double> times;
        for (int run = 0; run < 3; ++run) {
            const Stopwatch watch;
            view.sortByColumn(column, run % 2 ? Qt::AscendingOrder : Qt::DescendingOrder);
            times.push_back(watch.Seconds());
        }
        std::ranges::sort(times);
        std::printf("sort of %zu rows by a temperature (window thread): %.3f s (median of 3)\n",
                    window.Table()->RowCount(), times[1]);
        view.sortByColumn(0, Qt::AscendingOrder);
    }

    QTableView& view = window.View();
    const double scroll = MedianMilliseconds([&](int run) {
        if (run % 2 == 0) {
            view.scrollToBottom();
        } else {
            view.scrollToTop();
        }
        view.viewport()->repaint();
    });
    std::printf(
        "table scroll from the first row to the last (or back) and repaint: %.2f ms "
        "(median of %d)\n",
        scroll, kRuns);
    std::printf("load average: %s\n", velkor::bench::LoadAverage().c_str());
    return 0;
}
