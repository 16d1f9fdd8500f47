// SPDX-License-Identifier: GPL-3.0-or-later
#include "health.h"

#include <algorithm>

#include "events.h"
#include "eventtable.h"

namespace velkor {

namespace {

// Turns a telemetry table and its limits into either an event listing or a one-line status for a
// monitoring plugin. The listing derives the events and writes them in the layout matching the
// dump format. The status path takes the latest values, lets the worst state set the exit status,
// and joins findings and performance data into one line. Nothing is kept between calls, and a
// check that cannot be judged ends as UNKNOWN.
EventLayout LayoutOf(DumpFormat format) {
    switch (format) {
        case DumpFormat::Csv:
            return EventLayout::Csv;
        case DumpFormat::Json:
            return EventLayout::Json;
        case DumpFormat::Text:
            break;
    }
    return EventLayout::Text;
}

// A range of the performance data: "LOW:HIGH", "~:HIGH", "LOW:", or nothing.
std::string RangeText(std::optional<double> low, std::optional<double> high) {
    // Empty text still leaves its semicolons in the performance data, so a field with only red
    // limits reads "x=5;;-10:50" and red stays in second place.
    if (!low && !high) return {};
    // "~" means no lower bound; a missing upper bound leaves the text ending in the colon.
    std::string range = low ? BoundText(*low) : std::string("~");
    range += ':';
    if (high) range += BoundText(*high);
    return range;
}

// "battery_temp_c=-4.7;0:40;-10:50": the value, the yellow and the red range.
std::string PerformanceData(const LatestValue& latest) {
    const Limits& limits = latest.limits;
    return std::string(latest.field->column) + "=" + ValueText(latest.value, latest.decimals) +
           ";" + RangeText(limits.yellowLow, limits.yellowHigh) + ";" +
           RangeText(limits.redLow, limits.redHigh);
}

// "battery_temp_c -4.7 below -10 (red)".
std::string Finding(const LatestValue& latest) {
    return std::string(latest.field->column) + " " + ValueText(latest.value, latest.decimals) +
           " " + BoundPassed(latest.limits, latest.value) + " (" + LimitStateName(latest.state) +
           ")";
}

const char* StatusName(CheckStatus status) {
    switch (status) {
        case kCheckOk:
            return "OK";
        case kCheckWarning:
            return "WARNING";
        case kCheckCritical:
            return "CRITICAL";
        case kCheckUnknown:
            break;
    }
    // Also catches a value outside the enumeration.
    return "UNKNOWN";
}

std::string Plural(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

void PrintEvents(const TelemetryTable& table, const LimitsTable& limits, DumpFormat format,
                 OutBuffer& out) {
    WriteEvents(DeriveEvents(table, limits), LayoutOf(format), out);
}

CheckResult CheckLatest(const TelemetryTable& table, const LimitsTable& limits) {
    const std::vector<LatestValue> latest = LatestValues(table, limits);
    // Without this return, the Green start below would report OK for captures that hold nothing to
    // judge.
    if (latest.empty()) return CheckUnknown("no housekeeping frame in the captures");
    LimitState worst = LimitState::Green;
    // Relies on LimitState being declared in rising severity.
    for (const LatestValue& value : latest) worst = std::max(worst, value.state);
    std::string findings;
    // The red ones first: the line may be cut short by the monitor.
    for (const LimitState state : {LimitState::Red, LimitState::Yellow}) {
        for (const LatestValue& value : latest) {
            if (value.state != state) continue;
            if (!findings.empty()) findings += ", ";
            findings += Finding(value);
        }
    }
    std::size_t judged = 0;
    // Values without limits are not counted here, yet still appear in the performance data.
    for (const LatestValue& value : latest) judged += value.limits.Any() ? 1 : 0;
    if (findings.empty()) findings = Plural(judged, "field", "fields") + " within limits";
    std::string performance;
    for (const LatestValue& value : latest) {
        if (!performance.empty()) performance += ' ';
        performance += PerformanceData(value);
    }
    // The cast needs both enumerations to number their states alike: Green as OK, Yellow as
    // WARNING, Red as CRITICAL.
    const auto status = static_cast<CheckStatus>(worst);
    return {status,
            std::string("VELKOR ") + StatusName(status) + " - " + findings + "|" + performance};
}

CheckResult CheckUnknown(std::string_view why) {
    return {kCheckUnknown, "VELKOR UNKNOWN - " + std::string(why)};
}

}  // namespace velkor
