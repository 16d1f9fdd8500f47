// SPDX-License-Identifier: GPL-3.0-or-later
#include "livesource.h"

#include "capture.h"

namespace velkor::telemetry {

bool LiveSource::Add(std::uint8_t command, Bytes escapedData, std::int64_t rxMillis) {
    // Counted as the recording is read back (LoadCaptureFrames).
    if (command != kStampCommand) ++dataFrames_;
    if (!row_.Take(escapedData, rxMillis)) return false;
    frames_.Add(row_.Frame(), row_.Stamp());
    return true;
}

}  // namespace velkor::telemetry
