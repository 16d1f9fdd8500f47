// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The satellite frames of a capture as a queue for the servers: read as the
// window reads them, and read on as a recording grows.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bytes.h"
#include "capture.h"
#include "framelists.h"

namespace velkor {

struct QueuedFrame {
    Bytes frame;                           // unescaped; valid until the next At
    std::optional<std::int64_t> rxMillis;  // nothing: the frame has no reception time
};

class CaptureQueue {
  public:
    // Throws IoError when the capture cannot be opened.
    explicit CaptureQueue(const std::string& path);

    // Reads the frames the capture gained since the last call; true when it
    // gained satellite frames. Throws IoError when reading fails.
    bool Refresh();

    // The capture is complete: a satellite frame that waited for a time stamp
    // after it (a capture stamped after its frames) is taken without one.
    void Finish() { finished_ = true; }

    // Satellite frames whose reception time is settled.
    std::size_t Size() const;
    // Frame `index` (from 0, below Size()).
    QueuedFrame At(std::size_t index);

    const std::string& Path() const { return path_; }

  private:
    std::string path_;
    Capture capture_;
    CaptureFrames frames_;
    std::uint64_t readTo_ = 0;  // the end of the last complete frame read
    bool sawFrame_ = false;
    bool stampsAfter_ = false;  // the capture's first frame is not a time stamp
    bool lastWasSatellite_ = false;
    bool finished_ = false;
    std::vector<std::uint8_t> unescaped_;
};

}  // namespace velkor
