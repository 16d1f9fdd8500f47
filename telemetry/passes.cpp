// SPDX-License-Identifier: GPL-3.0-or-later
#include "passes.h"

#include <algorithm>

namespace velkor::telemetry {

void PassList::Extend(const TelemetryTable& table) {
    for (; rowsSeen_ < table.RowCount(); ++rowsSeen_) {
        const std::int64_t time = table.RxTime(rowsSeen_);
        if (time == kNoTime) continue;
        if (passes_.empty() || time - passes_.back().end >= kPassGapSeconds ||
            passes_.back().start - time >= kPassGapSeconds) {
            passes_.push_back({time, time, rowsSeen_, 1});
            continue;
        }
        // A clock that went back a little stays in its pass.
        Pass& pass = passes_.back();
        pass.start = std::min(pass.start, time);
        pass.end = std::max(pass.end, time);
        ++pass.frames;
    }
}

}  // namespace velkor::telemetry
