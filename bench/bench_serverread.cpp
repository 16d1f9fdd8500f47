// SPDX-License-Identifier: GPL-3.0-or-later
// velkor-bench-server-read [--frames=200000]: what a user of the telemetry
// window waits for when opening a team's server, offscreen. A store of FRAMES
// generated frames, each heard by two stations a second apart, served
// in-process on a loopback port; the window reads every reception (File >
// Open server) and shows the merged table and a plot. Reports the time until
// shown, the longest stretch the window thread was busy meanwhile, and the
// peak memory.

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>

#include "generatedframes.h"
#include "measure.h"
#include "server.h"
#include "sqlitestore.h"
#include "telemetrywindow.h"

namespace {

using namespace velkor;

constexpr int kNorad = 99999;

// Stores each frame as heard by two stations, from many threads at once (the
// store commits what waits together).
void Fill(store::SqliteStore& store, const std::vector<bench::Heard>& frames) {
    constexpr std::size_t kWriters = 64;
    std::vector<std::thread> writers;
    for (std::size_t w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            for (std::size_t i = w; i < frames.size(); i += kWriters) {
                for (const auto& [station, delayMs] : {std::pair{"OK1A", 0}, {"DL9X", 1000}}) {
                    store.Add({kNorad,
                               frames[i].frame,
                               {station, frames[i].timeMs + delayMs, 50.08, 14.42, {}, {}, ""}});
                }
            }
        });
    }
    for (auto& writer : writers) writer.join();
}

}  // namespace

int main(int argc, char** argv) {
    std::uint64_t count = 200'000;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.starts_with("--frames=")) count = std::stoull(arg.substr(9));
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    telemetry::UseUtc();
    QApplication application(argc, argv);
    QStandardPaths::setTestModeEnabled(true);  // the default fields, not the user's

    const test::TempDir dir;
    store::SqliteStore store(dir.File("frames.db"));
    const bench::Stopwatch filling;
    Fill(store, bench::GeneratedFrames(count, dir));
    std::printf("store: %llu frames, each heard by two stations, stored in %.1f s\n",
                static_cast<unsigned long long>(count), filling.Seconds());

    server::ServerOptions options;
    options.port = 0;
    options.rules.norads = {kNorad};
    server::TelemetryServer server(store, options);
    const int port = server.Bind();
    std::thread serving([&server] { server.Run(); });

    telemetry::TelemetryWindow window;
    window.show();
    application.processEvents();
    const std::uint64_t before = bench::PeakResidentBytes();

    // The window thread's longest stretch without turning to its events.
    QElapsedTimer sinceTick;
    qint64 longestMs = 0;
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout,
                     [&] { longestMs = std::max(longestMs, sinceTick.restart()); });

    const bench::Stopwatch open;
    QEventLoop shown;
    QObject::connect(&window, &telemetry::TelemetryWindow::ServerRowsShown, &shown,
                     &QEventLoop::quit);
    sinceTick.start();
    tick.start();
    window.OpenServer(QUrl(QString("http://127.0.0.1:%1/").arg(port)), false);
    shown.exec();
    application.processEvents();
    window.grab();  // table and plot painted
    const double seconds = open.Seconds();
    tick.stop();
    longestMs = std::max(longestMs, sinceTick.elapsed());
    const std::uint64_t peak = bench::PeakResidentBytes();

    std::printf("read and shown: %zu rows of %llu receptions in %.2f s\n",
                window.Table()->RowCount(),
                static_cast<unsigned long long>(window.Server().Stations()->Receptions()), seconds);
    std::printf("window thread busy at most %lld ms at a stretch\n",
                static_cast<long long>(longestMs));
    std::printf("peak resident memory: %.0f MB above the empty window's\n",
                static_cast<double>(peak - before) / 1e6);
    server.Stop();
    serving.join();
    return 0;
}
