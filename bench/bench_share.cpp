// SPDX-License-Identifier: GPL-3.0-or-later
// velkor-dump --submit against a SiDS server on a loopback port (the strict
// server of the tests): how many frames a second one keep-alive connection
// takes, a state file written and synced after each, and whether the
// program's memory stays flat as the capture grows.
//
//   velkor-bench-share VELKOR_DUMP [--frames=N]

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "capturegen.h"
#include "fixtures.h"
#include "measure.h"
#include "sidsserver.h"

namespace velkor::bench {
namespace {

struct Outcome {
    double seconds = 0;
    std::uint64_t peakKiB = 0;  // of velkor-dump
    int status = -1;
};

// velkor-dump --submit URL CAPTURE, timed, with its peak resident memory.
Outcome RunSubmit(const std::string& dump, const std::string& station, const std::string& url,
                  const std::string& capture) {
    const Stopwatch watch;
    const pid_t child = ::fork();
    if (child == 0) {
        ::execl(dump.c_str(), dump.c_str(), "--submit", "--station", station.c_str(), url.c_str(),
                capture.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    return {watch.Seconds(), static_cast<std::uint64_t>(usage.ru_maxrss),
            WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

int Run(const std::string& dump, std::uint64_t frames) {
    const test::TempDir dir;
    const std::string station = dir.File("station.conf");
    std::ofstream(station)
        << "callsign = PA3XYZ\nlatitude = 52.1\nlongitude = 4.3\nnorad = 99999\n";
    bool fine = true;
    for (const std::uint64_t count : {frames / 10, frames}) {
        const std::string capture = dir.File("pass-" + std::to_string(count) + ".kss");
        std::ofstream out(capture, std::ios::binary);
        GenerateCapture({.frames = count, .seed = 7}, out);
        out.close();
        test::SidsTestServer server;
        const Outcome outcome = RunSubmit(dump, station, server.Url(), capture);
        const bool all =
            outcome.status == 0 && server.Accepted().size() == count && server.Malformed().empty();
        fine = fine && all;
        std::printf(
            "%6llu frames: %6.2f s, %6.0f frames/s, %zu connection(s), peak memory %llu KiB%s\n",
            static_cast<unsigned long long>(count), outcome.seconds,
            static_cast<double>(count) / outcome.seconds, server.Connections(),
            static_cast<unsigned long long>(outcome.peakKiB), all ? "" : "  NOT ALL ACCEPTED");
    }
    return fine ? 0 : 1;
}

}  // namespace
}  // namespace velkor::bench

int main(int argc, char** argv) {
    std::string dump;
    std::uint64_t frames = 10'000;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.starts_with("--frames=")) {
            frames = std::stoull(arg.substr(9));
        } else {
            dump = arg;
        }
    }
    if (dump.empty() || frames < 10) {
        std::fprintf(stderr, "usage: velkor-bench-share VELKOR_DUMP [--frames=N]  (N >= 10)\n");
        return 2;
    }
    return velkor::bench::Run(dump, frames);
}
