#include "livesource.h"

#include <vector>

#include "capture.h"
#include "kissstream.h"

namespace velkor::telemetry {

bool LiveSource::Add(std::uint8_t command, Bytes escapedData, std::int64_t rxMillis) {
    // Counted and picked as the recording is read back (LoadCaptureFrames):
    // the satellite's frames by their address alone, whatever the command byte.
    if (command != kStampCommand) ++dataFrames_;
    if (!IsSatelliteFrame(escapedData)) return false;
    std::vector<std::uint8_t> frame(escapedData.begin(), escapedData.end());
    frame.resize(Unescape(frame.data(), frame.size(), frame.data()));
    frames_.Append(frame);
    stamps_.Append(StampBytes(rxMillis));
    return true;
}

}  // namespace velkor::telemetry
