// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Synthetic KISS captures of a receiving station: the satellite's beacons with
// slowly varying telemetry, other stations' frames between them, and numeric
// time-stamp frames. Deterministic for a seed, for benchmarks and large tests.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace velkor {

enum class StampPlacement { Before, After, None };

struct CaptureOptions {
    std::uint64_t size = 0;    // stop once the capture holds this many bytes (0: no limit)
    std::uint64_t frames = 0;  // stop after this many satellite frames (0: no limit)
    std::uint64_t seed = 1;
    StampPlacement stamps = StampPlacement::Before;
    double other = 0.1;  // share of data frames sent by other stations
};

// What was written.
struct CaptureCounts {
    std::uint64_t bytes = 0;
    std::uint64_t satelliteFrames = 0;
    std::uint64_t otherFrames = 0;
    std::uint64_t stampFrames = 0;
};

// Writes a capture to `out` until the size or the frame count of `options` is
// reached. Throws std::invalid_argument when neither can be reached or
// `other` is not a share from 0 to 1.
CaptureCounts GenerateCapture(const CaptureOptions& options, std::ostream& out);

// The same, into memory.
std::vector<std::uint8_t> GenerateCaptureBytes(const CaptureOptions& options);

// What a modem sends of the capture of `options` with no stamps: its data
// frames, each on its own, C0 ... C0.
std::vector<std::vector<std::uint8_t>> GenerateModemFrames(CaptureOptions options);

}  // namespace velkor
