// SPDX-License-Identifier: GPL-3.0-or-later
#include "liverow.h"

#include "framelists.h"
#include "kissstream.h"

namespace velkor {

bool LiveRow::Take(Bytes escapedData, std::int64_t rxMillis) {
    // The window's own test, on the bytes as the recording holds them.
    if (!IsSatelliteFrame(escapedData)) return false;
    frame_.assign(escapedData.begin(), escapedData.end());
    frame_.resize(Unescape(frame_.data(), frame_.size(), frame_.data()));
    stamp_ = StampBytes(rxMillis);
    return true;
}

}  // namespace velkor
