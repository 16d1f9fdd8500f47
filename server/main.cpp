// SPDX-License-Identifier: GPL-3.0-or-later
// velkor-server: the team's telemetry server.

#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <thread>
#include <vector>

#include "addmember.h"
#include "options.h"
#include "sqlitestore.h"

namespace {

// SIGINT and SIGTERM blocked in every thread (the threads started later
// inherit it), so that they wait for StopOnSignals.
sigset_t BlockStopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    return signals;
}

// Stops the server on SIGINT or SIGTERM: a thread waits for them, so that
// nothing runs inside a signal handler.
std::thread StopOnSignals(velkor::server::TelemetryServer& server, sigset_t signals) {
    return std::thread([&server, signals] {
        int signal = 0;
        sigwait(&signals, &signal);
        server.Stop();
    });
}

}  // namespace

int main(int argc, char** argv) {
    using namespace velkor::server;
    using velkor::UsageError;
    std::signal(SIGPIPE, SIG_IGN);
    // A database at the file size limit answers 503, as on a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    const sigset_t stopSignals = BlockStopSignals();
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    Settings settings;
    try {
        settings = ParseSettings(args);
    } catch (const UsageError& error) {
        std::fprintf(stderr, "velkor-server: %s\nTry 'velkor-server --help'.\n", error.what());
        return 2;
    }
    if (settings.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (settings.addMember) return AddMember(*settings.addMember);
    try {
        settings.server.limits = LoadServerLimits(settings);
    } catch (const velkor::LimitsError& error) {
        std::fprintf(stderr, "velkor-server: %s\n", error.what());
        return 1;
    }
    try {
        CheckCanListen(settings.server.host, settings.server.port);
        std::error_code ignored;
        std::filesystem::create_directories(std::filesystem::path(settings.database).parent_path(),
                                            ignored);
        // Problems on standard error, the progress of a start on standard output.
        const auto say = [](std::FILE* to) {
            return [to](const std::string& text) {
                std::fprintf(to, "velkor-server: %s\n", text.c_str());
                std::fflush(to);
            };
        };
        velkor::store::SqliteStore store(settings.database, say(stderr), say(stdout));
        velkor::store::SqliteHealthStore health(settings.database);
        TelemetryServer server(store, settings.server, SystemNowMs, &health);
        const int port = server.Bind();
        std::thread watcher = StopOnSignals(server, stopSignals);
        std::printf("velkor-server: serving http://%s:%d/ from %s\n", settings.server.host.c_str(),
                    port, settings.database.c_str());
        std::fflush(stdout);
        server.Run();
        ::kill(::getpid(), SIGTERM);  // ends the watcher when serving stopped otherwise
        watcher.join();
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "velkor-server: %s\n", failure.what());
        return 1;
    }
    return 0;
}
