// SPDX-License-Identifier: GPL-3.0-or-later
// velkor-bench-table [--stations=5000,40000,65535]: the time to merge the
// telemetry table of a server's time range heard by many stations, each
// station a source of two frames of its own, as the server's frames tables
// merge them. The time should grow with the stations, not their square.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "heardframes.h"
#include "measure.h"

namespace {

using namespace velkor;

constexpr std::int64_t kPassMs = 1'725'451'200'000;  // a pass on 4 September 2024

double MergeSeconds(std::size_t stations) {
    std::vector<std::unique_ptr<HeardFrames>> heard;
    std::vector<const FrameSource*> sources;
    for (std::size_t s = 0; s < stations; ++s) {
        auto station = std::make_unique<HeardFrames>();
        for (std::size_t f = 0; f < 2; ++f) {
            std::vector<std::uint8_t> frame(64, static_cast<std::uint8_t>(f));
            for (std::size_t b = 0; b < sizeof s; ++b)
                frame[b] = static_cast<std::uint8_t>(s >> (8 * b));
            station->Add(frame,
                         kPassMs + static_cast<std::int64_t>((s * 7919) % 600'000 + f * 1000));
        }
        sources.push_back(station.get());
        heard.push_back(std::move(station));
    }
    const bench::Stopwatch watch;
    const TelemetryTable table(sources);
    const double seconds = watch.Seconds();
    if (table.RowCount() != 2 * stations) throw std::logic_error("rows lost in the merge");
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::size_t> counts{5000, 40000, 65535};
    if (argc > 1 && std::string(argv[1]).starts_with("--stations=")) {
        counts.clear();
        std::string list = std::string(argv[1]).substr(11);
        for (std::size_t at = 0; at <= list.size();) {
            const std::size_t comma = std::min(list.find(',', at), list.size());
            counts.push_back(std::strtoul(list.substr(at, comma - at).c_str(), nullptr, 10));
            at = comma + 1;
        }
    }
    try {
        for (const std::size_t stations : counts) {
            std::printf("%6zu stations: merged in %.3f s\n", stations, MergeSeconds(stations));
        }
        std::printf("load average    %s\n", bench::LoadAverage().c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velkor-bench-table: %s\n", e.what());
        return 1;
    }
    return 0;
}
