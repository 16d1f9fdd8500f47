// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The satellite frames of a generated capture with their reception times, as
// stations would send them to a server.

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "capturegen.h"
#include "fixtures.h"
#include "framelists.h"
#include "telemetrytable.h"

namespace velkor::bench {

struct Heard {
    std::vector<std::uint8_t> frame;
    std::int64_t timeMs;
};

// The satellite frames of a generated capture, with their reception times.
inline std::vector<Heard> GeneratedFrames(std::uint64_t count, const test::TempDir& dir) {
    CaptureOptions options;
    options.frames = count;
    options.other = 0;
    const std::string path = dir.File("generated.kss");
    {
        std::ofstream out(path, std::ios::binary);
        GenerateCapture(options, out);
    }
    CaptureFrames frames;
    LoadCaptureFrames(path, frames, {});
    const CaptureSource source(frames);
    std::vector<Heard> heard;
    heard.reserve(source.FrameCount());
    for (std::size_t i = 0; i < source.FrameCount(); ++i) {
        const Bytes frame = source.Frame(i), stamp = source.Stamp(i);
        std::int64_t ms = 0;
        for (const std::uint8_t byte : stamp) ms = ms * 256 + byte;
        heard.push_back({{frame.begin(), frame.end()}, ms});
    }
    return heard;
}

}  // namespace velkor::bench
