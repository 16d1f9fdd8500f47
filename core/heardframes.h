// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One station's frames as a source of the telemetry table: each with the time
// the station heard it, stamped as a recording stamps it (a numeric time stamp
// with milliseconds), so that the receptions a server keeps merge with
// captures as captures merge with each other. Frames are added while a
// worker may merge or sort those already there.

#include <cstdint>

#include "growingframes.h"
#include "telemetrytable.h"

namespace velkor {

class HeardFrames : public FrameSource {
  public:
    void Add(Bytes frame, std::int64_t timeMs);
    std::size_t FrameCount() const override { return frames_.Size(); }
    Bytes Frame(std::size_t index) const override { return frames_.Frame(index); }
    Bytes Stamp(std::size_t index) const override { return frames_.Stamp(index); }
    // Every frame held is one the station heard.
    std::uint64_t DataFrameCount() const override { return frames_.Size(); }

  private:
    GrowingFrames frames_;
};

}  // namespace velkor
