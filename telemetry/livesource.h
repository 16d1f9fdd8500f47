// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Frames received live, as a source of the telemetry table that grows while
// the modem delivers: the satellite's frames unescaped, each with a numeric
// time stamp of its reception, as the recording holds them. Frames are added
// on the window thread while a worker may merge or sort those already there.

#include <cstdint>

#include "growingframes.h"
#include "liverow.h"
#include "telemetrytable.h"

namespace velkor::telemetry {

class LiveSource : public FrameSource {
  public:
    // One frame as the receiver hands it on: its KISS command byte, its data
    // still KISS-escaped, its reception time in milliseconds since 1970.
    // Returns whether it is a satellite frame (and so a new row).
    bool Add(std::uint8_t command, Bytes escapedData, std::int64_t rxMillis);

    std::size_t FrameCount() const override { return frames_.Size(); }
    Bytes Frame(std::size_t index) const override { return frames_.Frame(index); }
    Bytes Stamp(std::size_t index) const override { return frames_.Stamp(index); }
    std::uint64_t DataFrameCount() const override { return dataFrames_; }

  private:
    GrowingFrames frames_;
    LiveRow row_;
    std::uint64_t dataFrames_ = 0;
};

}  // namespace velkor::telemetry
