// SPDX-License-Identifier: GPL-3.0-or-later
// velkor-bench-core CAPTURE: reads, files and unescapes a capture with the core
// alone (no window), and prints the speed and the peak resident memory.

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>

#include "capture.h"
#include "framelists.h"
#include "measure.h"

namespace {

using velkor::bench::kMega;
using velkor::bench::Stopwatch;

// The loaded capture is a temporary that is gone once Into returns, so the unescaping pass works
// on `frames` alone. The first run and the repeats both go through here and so time the same work.
void Load(const std::string& path, velkor::CaptureFrames& frames) {
    velkor::CaptureLoad(path).Into(frames);
    frames.UnescapingPass();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: velkor-bench-core CAPTURE\n");
        return 2;
    }
    const std::string path = argv[1];
    try {
        const double size = static_cast<double>(velkor::bench::FileSize(path));
        // Comes before the baseline sample and before any stopwatch starts, so its cost is in none
        // of the printed times.
        velkor::bench::WarmUp(path);
        const std::uint64_t before = velkor::bench::ResidentBytes();

        velkor::CaptureFrames frames;
        velkor::bench::Times first;
        Stopwatch watch;
        Load(path, frames);
        first.Add(watch);
        // Taken before the repeats, which load into an object that already holds a capture and
        // could raise the peak.
        const std::uint64_t peak = velkor::bench::PeakResidentBytes();

        // Starts from the first run, so the two repeats below make up the "best of 3".
        velkor::bench::Times best = first;
        for (int run = 0; run < 2; ++run) {
            Stopwatch again;
            Load(path, frames);
            best.Add(again);
        }
        const double megabytes = size / kMega;

        std::printf("capture              %.1f MB, %d satellite frames, %zu time stamps\n",
                    megabytes, frames.FrameCount, frames.StampFrames.Size());
        std::printf(
            "read+file+unescape   first %.3f s wall, %.3f s cpu; best of 3: %.3f s wall"
            " (%.0f MB/s), %.3f s cpu (%.0f MB/s)\n",
            first.wall, first.cpu, best.wall, megabytes / best.wall, best.cpu,
            megabytes / best.cpu);
        // For a capture of 100 million bytes, a peak of 260 million and a baseline of 10 million
        // give 2.60 and 2.50 bytes per capture byte.
        std::printf(
            "peak resident        %.1f MB: %.2f bytes per capture byte"
            " (%.2f above the program before loading)\n",
            peak / kMega, peak / size, (peak - before) / size);
        std::printf("load average         %s\n", velkor::bench::LoadAverage().c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velkor-bench-core: %s\n", e.what());
        return 1;
    }
    return 0;
}
