// SPDX-License-Identifier: GPL-3.0-or-later
#include "passes.h"

#include <algorithm>

namespace velkor::telemetry {

// Cuts a table's rows into passes and groups these by day, in one run over the rows not seen
// before. `rowsSeen_` keeps the place between calls, so earlier rows are not looked at again. A
// row without a reception time counts as seen but joins no pass.
void PassList::Extend(const TelemetryTable& table) {
    for (; rowsSeen_ < table.RowCount(); ++rowsSeen_) {
        const std::int64_t time = table.RxTime(rowsSeen_);
        if (time == kNoTime) continue;
        if (passes_.empty() || time - passes_.back().end >= kPassGapSeconds ||
            passes_.back().start - time >= kPassGapSeconds) {
            Begin(time, rowsSeen_);
        } else {
            // A clock that went back a little stays in its pass.
            Pass& pass = passes_.back();
            pass.start = std::min(pass.start, time);
            pass.end = std::max(pass.end, time);
            ++pass.frames;
        }
        Pass& pass = passes_.back();
        pass.mostHeard = std::max(pass.mostHeard, table.Row(rowsSeen_).captures);
        auto& sources = pass.sources;
        const auto source = static_cast<std::uint16_t>(table.SourceOf(rowsSeen_));
        // Kept sorted and without duplicates: {1, 4} gains 3 as {1, 3, 4}.
        const auto at = std::ranges::lower_bound(sources, source);
        if (at == sources.end() || *at != source) sources.insert(at, source);
    }
}

// Time -1 gives the day -86400; division alone would truncate to 0.
void PassList::Begin(std::int64_t time, std::size_t row) {
    passes_.push_back({time, time, row, 1, {}, 1});
    // Floored, for times before 1970 too.
    const std::int64_t day = (time >= 0 ? time : time - 86399) / 86400 * 86400;
    // Days thus only rise, and the passes of each stay adjacent, as PassDay's first pass and count
    // need.
    if (days_.empty() || day > days_.back().day) {
        days_.push_back({day, passes_.size() - 1, 1});
    } else {
        ++days_.back().passes;
    }
}

}  // namespace velkor::telemetry
