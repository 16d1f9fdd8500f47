#include "livesource.h"

#include <vector>

#include "kissstream.h"

namespace velkor::telemetry {

bool LiveSource::Add(std::uint8_t command, Bytes escapedData, std::int64_t rxMillis) {
    // A data frame has 0 in the low nibble of its command (the high one is the TNC's port).
    if ((command & 0x0F) != 0) return false;
    ++dataFrames_;
    if (!IsSatelliteFrame(escapedData)) return false;
    std::vector<std::uint8_t> frame(escapedData.begin(), escapedData.end());
    frame.resize(Unescape(frame.data(), frame.size(), frame.data()));
    frames_.Append(frame);
    stamps_.Append(StampBytes(rxMillis));
    return true;
}

}  // namespace velkor::telemetry
