// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// --events and --check: the satellite's health judged from the captures'
// merged frames, by the core's limits and events.

#include <string>
#include <string_view>

#include "arguments.h"
#include "fieldlimits.h"
#include "outbuffer.h"
#include "telemetrytable.h"

namespace velkor {

// The exit status of --check, as monitoring plugins give it.
enum CheckStatus : int { kCheckOk = 0, kCheckWarning = 1, kCheckCritical = 2, kCheckUnknown = 3 };

// The events of the table in the layout of `format`.
void PrintEvents(const TelemetryTable& table, const LimitsTable& limits, DumpFormat format,
                 OutBuffer& out);

struct CheckResult {
    CheckStatus status;
    std::string line;  // without its line end
};

// The monitoring plugin's line on the latest value of every field:
// "VELKOR CRITICAL - battery_temp_c -4.7 below -2 (red)|battery_temp_c=-4.7;0:40;-2:45 ...";
// UNKNOWN when the table holds no value to judge.
CheckResult CheckLatest(const TelemetryTable& table, const LimitsTable& limits);

// "VELKOR UNKNOWN - why".
CheckResult CheckUnknown(std::string_view why);

}  // namespace velkor
