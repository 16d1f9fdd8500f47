// SPDX-License-Identifier: GPL-3.0-or-later
// velkor-bench-telemetry CAPTURE: what a user of the telemetry window waits
// for on a large capture, offscreen: the capture opened and the window shown
// with its table and a plot of three temperatures, the peak memory, a redraw
// of the plot, sorting, live rows joining a sorted table, the table scrolled
// from its first row to its last, and a live refresh with the capture loaded.
// Beside the work done on workers, the longest stretch the window thread was
// busy (and so the window frozen).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTableView>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "capturegen.h"
#include "kissstream.h"
#include "livesession.h"
#include "measure.h"
#include "telemetrywindow.h"

namespace {

using velkor::bench::Stopwatch;
using velkor::telemetry::TelemetryModel;
using velkor::telemetry::TelemetryWindow;

constexpr int kRuns = 21;

// The longest time the window thread went without its event loop: a timer
// that would fire every millisecond notes the gaps between its firings.
class Heartbeat {
  public:
    Heartbeat() {
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout,
                         [this] { longest_ = std::max(longest_, since_.restart()); });
    }
    void Start() {
        longest_ = 0;
        since_.start();
        timer_.start();
    }
    // In milliseconds, the last stretch up to now counted.
    double Stop() {
        timer_.stop();
        return static_cast<double>(std::max(longest_, since_.elapsed()));
    }

  private:
    QTimer timer_;
    QElapsedTimer since_;
    qint64 longest_ = 0;
};

// The first frames of another source, as many as it is told: a live source
// growing, over frames there already are.
class Growing : public velkor::FrameSource {
  public:
    Growing(const velkor::FrameSource& all, std::size_t shown) : all_(all), shown_(shown) {}
    void Grow(std::size_t frames) { shown_ += frames; }
    std::size_t FrameCount() const override { return shown_; }
    velkor::Bytes Frame(std::size_t index) const override { return all_.Frame(index); }
    velkor::Bytes Stamp(std::size_t index) const override { return all_.Stamp(index); }

  private:
    const velkor::FrameSource& all_;
    std::size_t shown_;
};

// Sorts the model as a click on a header does; returns when the view shows it.
void SortAndWait(TelemetryModel& model, int column, Qt::SortOrder order) {
    QEventLoop sorted;
    QObject::connect(&model, &TelemetryModel::SortFinished, &sorted, &QEventLoop::quit);
    model.sort(column, order);
    if (model.IsSorting()) sorted.exec();
}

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

// Notes when the live session's refresh timer fires: the start of a refresh.
class RefreshStart : public QObject {
  public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Timer) watch = Stopwatch();
        return false;
    }
    Stopwatch watch;
};

// A live refresh with the capture's rows loaded, as the window follows a run:
// a modem on a loopback port sends five beacons at a time (a second of a
// fast satellite), each with its own time stamp at `stampMillis(i)` for the
// i-th frame, or none (this computer's time); from the refresh timer firing
// to the rows shown (table, plots, passes, summary), then the plots and
// table drawn again.
// Returns the median refresh in milliseconds (none: no loopback modem).
std::optional<double> LiveRefresh(
    TelemetryWindow& window, const char* what,
    const std::function<std::optional<std::int64_t>(int)>& stampMillis) {
    window.Model().sort(-1);  // in reception order: no sorting of the rows joining
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::perror("live refresh: loopback modem");
        return std::nullopt;
    }
    window.Listen(QString("127.0.0.1:%1").arg(ntohs(address.sin_port)), {});
    // The table is merged again with the live frames, on a worker: the
    // refreshes are of that table.
    if (window.IsLoading()) {
        QEventLoop merged;
        QObject::connect(&window, &TelemetryWindow::LoadsFinished, &merged, &QEventLoop::quit);
        merged.exec();
    }
    const int modem = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    auto* timer = window.findChild<velkor::telemetry::LiveSession*>()->findChild<QTimer*>();
    RefreshStart start;
    timer->installEventFilter(&start);

    velkor::CaptureOptions options;
    options.frames = 5 * (kRuns + 1);
    options.other = 0;
    const auto frames = velkor::GenerateModemFrames(options);
    velkor::telemetry::PlotView& plot = window.Plots().View();
    std::vector<double> refreshes, replots, repaints;
    for (int run = 0; run <= kRuns; ++run) {
        std::vector<std::uint8_t> group;
        for (int i = 5 * run; i < 5 * run + 5; ++i) {
            if (const auto millis = stampMillis(i)) {
                group.insert(group.end(), {0xC0, 0x09});
                velkor::AppendKissEscaped(group, velkor::StampBytes(*millis));
                group.push_back(0xC0);
            }
            const auto& frame = frames[static_cast<std::size_t>(i)];
            group.insert(group.end(), frame.begin(), frame.end());
        }
        QEventLoop shown;
        QObject::connect(&window, &TelemetryWindow::LiveRowsShown, &shown, &QEventLoop::quit);
        if (::send(modem, group.data(), group.size(), MSG_NOSIGNAL) < 0) break;
        shown.exec();
        refreshes.push_back(start.watch.Seconds() * 1000);
        const Stopwatch replot;
        plot.replot(QCustomPlot::rpImmediateRefresh);
        replots.push_back(replot.Seconds() * 1000);
        const Stopwatch repaint;
        window.View().viewport()->repaint();
        repaints.push_back(repaint.Seconds() * 1000);
    }
    window.StopListening();
    ::close(modem);
    ::close(listener);
    const double first = refreshes.front();  // may widen the time range
    const auto median = [](std::vector<double> times) {
        times.erase(times.begin());
        std::ranges::sort(times);
        return times[times.size() / 2];
    };
    std::printf(
        "live refresh, %s, 5 rows joining %zu: %.2f ms (median of %d, most %.2f, the first "
        "%.2f); then the plots replotted: %.1f ms, the table repainted: %.1f ms\n",
        what, window.Table()->RowCount(), median(refreshes), kRuns,
        *std::ranges::max_element(refreshes.begin() + 1, refreshes.end()), first, median(replots),
        median(repaints));
    return median(refreshes);
}

// The figures to set side by side with those of other captures, one line
// each after a line "figures:", its name, a tab and its value.
struct Figure {
    const char* name;
    double value;
};

void PrintFigures(const std::vector<Figure>& figures) {
    std::printf("figures:\n");
    for (const Figure& figure : figures) std::printf("%s\t%.2f\n", figure.name, figure.value);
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

    Heartbeat heartbeat;
    heartbeat.Start();
    const Stopwatch open;
    QEventLoop loaded;
    QObject::connect(&window, &TelemetryWindow::LoadsFinished, &loaded, &QEventLoop::quit);
    window.OpenCaptures({path});
    loaded.exec();
    application.processEvents();
    window.grab();  // table and plot painted
    const double openSeconds = open.Seconds(), openCpu = open.CpuSeconds();
    const double openFrozen = heartbeat.Stop();
    const std::uint64_t peak = velkor::bench::PeakResidentBytes();

    std::vector<Figure> figures;
    figures.push_back({"rows (millions)", static_cast<double>(window.Table()->RowCount()) / 1e6});
    figures.push_back({"opened and shown (s wall)", openSeconds});
    figures.push_back({"longest window-thread stretch of the open (ms)", openFrozen});
    figures.push_back({"peak resident per capture byte", static_cast<double>(peak) / size});
    std::printf("capture: %.1f MB, %zu rows\n", size / 1e6, window.Table()->RowCount());
    std::printf("opened and shown (table, plot of three temperatures): %.3f s wall, %.3f s cpu\n",
                openSeconds, openCpu);
    std::printf("  longest stretch the window thread was busy: %.0f ms\n", openFrozen);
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
    }

    // Sorting by a temperature, as a click on its header does: the keys and
    // the sort on a worker, the window thread free but to show the order.
    const int temperature = static_cast<int>(std::ranges::find(window.Table()->Columns(),
                                                               std::string_view("obc_temp_c"),
                                                               &velkor::TelemetryColumn::name) -
                                             window.Table()->Columns().begin());
    {
        std::vector<double> times, cpu, frozen;
        for (int run = 0; run < 5; ++run) {
            window.Model().sort(-1);
            heartbeat.Start();
            const Stopwatch watch;
            SortAndWait(window.Model(), temperature,
                        run % 2 ? Qt::AscendingOrder : Qt::DescendingOrder);
            times.push_back(watch.Seconds());
            cpu.push_back(watch.CpuSeconds());
            frozen.push_back(heartbeat.Stop());
        }
        std::printf(
            "sort of %zu rows by a temperature, until shown: %.3f s wall, %.3f s cpu (median "
            "of 5)\n  longest stretch the window thread was busy: %.0f ms (median), %.0f ms "
            "(worst)\n",
            window.Table()->RowCount(), velkor::bench::Median(times), velkor::bench::Median(cpu),
            velkor::bench::Median(frozen), *std::ranges::max_element(frozen));
        figures.push_back({"longest window-thread stretch of a sort, worst of 5 (ms)",
                           *std::ranges::max_element(frozen)});
    }

    // Live rows joining a table sorted by a temperature: the table of the
    // capture's frames but the last few, which arrive one by one.
    {
        const velkor::FrameSource& capture = window.Table()->Source(0);
        constexpr int kArriving = 2 * kRuns;
        Growing live(capture, capture.FrameCount() - kArriving);
        velkor::TelemetryTable table({&live});
        TelemetryModel model;
        // Shown, with a row selected: the view moves its rows and the
        // selection with each row joining.
        QTableView shown;
        shown.setModel(&model);
        shown.show();
        model.SetTable(&table);
        SortAndWait(model, temperature, Qt::AscendingOrder);
        shown.selectRow(model.rowCount() / 2);
        application.processEvents();
        const auto join = [&] {
            live.Grow(1);
            table.Update();
            model.RowsAppended();
        };
        const double milliseconds = MedianMilliseconds([&](int) {
            join();
            shown.viewport()->repaint();
        });
        // The model's part of it: the same with no view.
        shown.setModel(nullptr);
        const double modelAlone = MedianMilliseconds([&](int) { join(); });
        std::printf(
            "a live row joining a table of %zu rows sorted by a temperature, shown and "
            "repainted: %.2f ms, the model alone: %.3f ms (medians of %d)\n",
            table.RowCount(), milliseconds, modelAlone, kRuns);
        figures.push_back({"a live row into a sorted table (ms, median)", milliseconds});
        figures.push_back({"... of which the model, no view (us, median)", 1000 * modelAlone});
    }
    window.Model().sort(-1);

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
    // The usual run: frames after the captures loaded (earlier passes).
    const std::int64_t last = window.Table()->RxTime(window.Table()->RowCount() - 1);
    const auto after = LiveRefresh(window, "frames after those loaded", [last](int i) {
        return std::optional<std::int64_t>((last + 60) * 1000 + 200 * i);
    });
    // This computer's time, inside the generated capture's five years: each
    // new point goes back in time against the latest loaded.
    const auto among = LiveRefresh(window, "frames at times among those loaded",
                                   [](int) { return std::optional<std::int64_t>(); });
    if (after) figures.push_back({"live refresh after the loaded frames (ms, median)", *after});
    if (among) figures.push_back({"live refresh among the loaded frames (ms, median)", *among});
    std::printf("load average: %s\n", velkor::bench::LoadAverage().c_str());
    PrintFigures(figures);
    return 0;
}
