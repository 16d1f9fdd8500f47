// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A frame received live, made into what a row of the telemetry table holds:
// velkor-dump prints such rows as frames arrive, the telemetry window adds
// them to its table. Only the satellite's frames make rows, picked as the
// recording is read back: by their address alone, whatever the command byte.

#include <array>
#include <cstdint>
#include <vector>

#include "bytes.h"

namespace velkor {

class LiveRow {
  public:
    // Whether `escapedData` (a frame's data as the receiver hands it on, still
    // KISS-escaped) is a satellite frame. When it is, Frame() is its data
    // unescaped and Stamp() the numeric time stamp of `rxMillis`
    // (milliseconds since 1970), as the recording holds them, until the next
    // Take.
    bool Take(Bytes escapedData, std::int64_t rxMillis);

    Bytes Frame() const { return frame_; }
    Bytes Stamp() const { return stamp_; }

  private:
    std::vector<std::uint8_t> frame_;
    std::array<std::uint8_t, 8> stamp_{};
};

}  // namespace velkor
