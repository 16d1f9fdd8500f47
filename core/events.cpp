// SPDX-License-Identifier: GPL-3.0-or-later
#include "events.h"

#include <charconv>
#include <cstdlib>

#include "rxdate.h"

namespace velkor {

namespace {

// Turns telemetry rows into health events by comparing each row with what was remembered from the
// rows before it. EventDeriver::Take drives the work: it judges the limited fields, then the
// reboot, counter and clock checks run in that order, because the reboot result silences the
// counter check of the same row. The remembered state makes row order matter, so DeriveEvents
// feeds a whole table through one deriver. LatestValues keeps no such state and judges by the
// bounds alone. DescribeEvent puts a finished event into words, choosing by its kind which members
// to read.
constexpr std::int64_t kCounterModulus = 65536;  // the frame counter is 16 bits

// The name must be a column of the beacon layout: FieldByColumn gives null for an unknown one, and
// the result is dereferenced unchecked.
TelemetryColumn ColumnOf(const char* name) {
    const BeaconField* field = FieldByColumn(name);
    return {ColumnKind::Field, field->column, field};
}

// A cell of every kind but Empty gives its raw integer, whereas the limit check in Take accepts
// Number cells only.
std::optional<std::int64_t> RawOf(const TelemetryColumn& column, const TelemetryRow& row) {
    const Cell cell = CellOf(column, row);
    if (cell.kind == CellKind::Empty) return std::nullopt;
    return cell.raw;
}

// The clock's bound as limits its lead is judged by, hysteresis and all.
Limits ClockLimits(std::int64_t bound) {
    const auto seconds = static_cast<double>(bound);
    // Only the yellow bounds are set, so the clock is never judged Red. A bound of 60 gives -60 to
    // 60 and a deadband of 0.02 * 120 = 2.4 s: drift begins beyond 60 s and ends once the lead is
    // within 57.6 s.
    return {std::nullopt, -seconds, seconds, std::nullopt};
}

std::string ClockText(const HealthEvent& event) {
    // The lead was computed from whole seconds, so the cast drops nothing.
    const auto lead = static_cast<std::int64_t>(event.value);
    const std::string by =
        std::to_string(std::llabs(lead)) + " s " + (lead < 0 ? "behind" : "ahead of");
    // Relies on the limits TakeClock stored in the event; yellowHigh is always set there.
    const std::string bound = BoundText(*event.limits.yellowHigh) + " s";
    if (event.state == LimitState::Green) {
        // Reads, for a lead of -12 and a bound of 60, "satellite clock back within 60 s of the
        // reception time (12 s behind it)".
        return "satellite clock back within " + bound + " of the reception time (" + by + " it)";
    }
    return "satellite clock " + by + " the reception time, beyond " + bound;
}

}  // namespace

const char* EventKindName(EventKind kind) {
    switch (kind) {
        case EventKind::Limit:
            return "limit";
        case EventKind::Reboot:
            return "reboot";
        case EventKind::CounterBack:
            return "frame_counter_back";
        case EventKind::CounterJump:
            return "frame_counter_jump";
        case EventKind::ClockDrift:
            return "clock_drift";
    }
    return "limit";
}

EventDeriver::EventDeriver(const LimitsTable& limits, EventRules rules)
    : rules_(rules),
      bootColumn_(ColumnOf("boot_counter")),
      counterColumn_(ColumnOf("frame_number")),
      clockColumn_(ColumnOf("satellite_time_utc")),
      clockJudge_(ClockLimits(rules.clockDriftSeconds)) {
    // Only fields with at least one bound get a judge, in layout order, which is also the order of
    // the limit events within a row.
    for (const BeaconField* field : limits.JudgedFields()) {
        judged_.push_back(
            {{ColumnKind::Field, field->column, field}, LimitJudge(limits.Of(*field))});
    }
}

void EventDeriver::Take(const TelemetryRow& row, std::int64_t rxTime,
                        std::vector<HealthEvent>& events) {
    // Serves as the template for the row: each event found below starts as a copy of it, with time
    // and frame already filled in.
    HealthEvent event;
    event.time = rxTime;
    event.frame = row.number;
    for (Judged& judged : judged_) {
        const Cell cell = CellOf(judged.column, row);
        // A row without a number for this field leaves its judge untouched, so the state carries
        // over the gap.
        if (cell.kind != CellKind::Number) continue;
        const LimitState before = judged.judge.State();
        const LimitState after = judged.judge.Judge(cell.Value());
        // Only a change of state is an event: a value that stays yellow for a hundred rows is told
        // once.
        if (after == before) continue;
        HealthEvent& limit = events.emplace_back(event);
        limit.field = judged.column.field;
        limit.value = cell.Value();
        limit.decimals = cell.decimals;
        limit.state = after;
        limit.previousState = before;
        limit.limits = judged.judge.LimitsJudged();
    }
    // Must come before TakeCounter, which needs to know whether this row brought a reboot.
    const bool rebooted = TakeReboot(row, event, events);
    TakeCounter(row, rebooted, event, events);
    TakeClock(row, rxTime, event, events);
}

bool EventDeriver::TakeReboot(const TelemetryRow& row, const HealthEvent& event,
                              std::vector<HealthEvent>& events) {
    const auto boots = RawOf(bootColumn_, row);
    if (!boots) return false;
    // The first count seen has nothing to compare with, and an equal or lower count is no reboot.
    const bool rebooted = bootCounter_ && *boots > *bootCounter_;
    if (rebooted) {
        HealthEvent& reboot = events.emplace_back(event);
        reboot.kind = EventKind::Reboot;
        reboot.field = bootColumn_.field;
        reboot.value = static_cast<double>(*boots);
        reboot.previous = static_cast<double>(*bootCounter_);
    }
    // Stored even when the count fell, so the next row is compared with the latest count: 197, 5,
    // 6 gives one reboot, from 5 to 6.
    bootCounter_ = boots;
    return rebooted;
}

// A counter may restart at a reboot, and wraps at 65536: it has gone back or
// jumped only when it moved further than the satellite's own clock allows
// since the frame before, while that clock ran forward less than a wrap.
void EventDeriver::TakeCounter(const TelemetryRow& row, bool rebooted, const HealthEvent& event,
                               std::vector<HealthEvent>& events) {
    const auto counter = RawOf(counterColumn_, row);
    if (!counter) return;
    const Counted now{*counter, RawOf(clockColumn_, row)};
    // Stores the new reading before the returns below, so the next row is compared with this one
    // even when this one cannot be judged.
    const std::optional<Counted> before = std::exchange(counter_, now);
    if (rebooted || !before || !before->satelliteTime || !now.satelliteTime) return;
    const std::int64_t seconds = *now.satelliteTime - *before->satelliteTime;
    // From 65536 s on, a counter rising once a second may have wrapped fully, and its rise would
    // say nothing.
    if (seconds < 0 || seconds >= kCounterModulus) return;
    // The remainder takes the sign of the difference, so the modulus is added and taken again to
    // get 0 to 65535. From 65530 to 4: -65526 becomes 10, an ordinary wrap.
    const std::int64_t rise =
        ((now.value - before->value) % kCounterModulus + kCounterModulus) % kCounterModulus;
    // The extra 1 allows for clocks read in whole seconds: 10 s apart, a rise of up to 11 passes.
    if (rise <= static_cast<std::int64_t>(seconds * kMostFramesPerSecond) + 1) return;
    HealthEvent& moved = events.emplace_back(event);
    // A rise of half the modulus or more is read as a step back. From 500 to 480 the rise is
    // 65516, so CounterBack; from 500 to 900 within 10 s it is 400, so CounterJump.
    moved.kind = rise >= kCounterModulus / 2 ? EventKind::CounterBack : EventKind::CounterJump;
    moved.field = counterColumn_.field;
    moved.value = static_cast<double>(now.value);
    moved.previous = static_cast<double>(before->value);
}

void EventDeriver::TakeClock(const TelemetryRow& row, std::int64_t rxTime, const HealthEvent& event,
                             std::vector<HealthEvent>& events) {
    const auto satelliteTime = RawOf(clockColumn_, row);
    if (!satelliteTime || rxTime == kNoTime) return;
    // Positive when the satellite's clock is ahead of the reception time.
    const auto lead = static_cast<double>(*satelliteTime - rxTime);
    const LimitState before = clockJudge_.State();
    const LimitState after = clockJudge_.Judge(lead);
    if (after == before) return;
    HealthEvent& drift = events.emplace_back(event);
    drift.kind = EventKind::ClockDrift;
    drift.value = lead;
    drift.state = after;
    drift.previousState = before;
    drift.limits = clockJudge_.LimitsJudged();
}

std::vector<HealthEvent> DeriveEvents(const TelemetryTable& table, const LimitsTable& limits,
                                      EventRules rules) {
    EventDeriver deriver(limits, rules);
    std::vector<HealthEvent> events;
    for (std::size_t row = 0; row < table.RowCount(); ++row) {
        deriver.Take(table.Row(row), table.RxTime(row), events);
    }
    return events;
}

std::vector<LatestValue> LatestValues(const TelemetryTable& table, const LimitsTable& limits) {
    std::vector<LatestValue> latest;
    for (const BeaconField& field : Type1Layout()) {
        if (!IsMeasurement(field)) continue;
        const TelemetryColumn column{ColumnKind::Field, field.column, &field};
        // The latest value is near the end: the search costs a few rows, not the table.
        for (std::size_t row = table.RowCount(); row-- > 0;) {
            const TelemetryRow frame = table.Row(row);
            const Cell cell = CellOf(column, frame);
            // Rows without a number are passed over; a field with none in the whole table gets no
            // entry.
            if (cell.kind != CellKind::Number) continue;
            const Limits& fieldLimits = limits.Of(field);
            // May differ from the state the events tell: with the built-in limits, a
            // battery_temp_c of 0.5 after a yellow value is green here, while its LimitJudge still
            // holds yellow.
            latest.push_back({&field, cell.Value(), cell.decimals, frame.number, fieldLimits,
                              StateOf(fieldLimits, cell.Value())});
            break;
        }
    }
    return latest;
}

std::string ValueText(double value, int decimals) {
    char text[64];
    // Rounds to the decimals asked for and writes "." whatever the locale. The text has to fit the
    // 64 characters.
    const auto end =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals).ptr;
    return {text, end};
}

std::string DescribeEvent(const HealthEvent& event) {
    // Counters are carried as doubles, so they are written without decimals; a missing previous
    // count reads as 0.
    const auto count = [](std::optional<double> value) { return ValueText(value.value_or(0), 0); };
    switch (event.kind) {
        case EventKind::Limit: {
            std::string text = std::string(event.field->column) + " " +
                               LimitStateName(event.state) + ": " +
                               ValueText(event.value, event.decimals);
            // Empty when the value lies within every bound, as on a change to green, or from red
            // to a yellow that only the hysteresis still holds.
            const std::string bound = BoundPassed(event.limits, event.value);
            if (!bound.empty()) text += " " + bound;
            return text + " (was " + LimitStateName(event.previousState) + ")";
        }
        case EventKind::Reboot:
            return "reboot: boot counter " + count(event.previous) + " to " + count(event.value);
        case EventKind::CounterBack:
            return "frame counter back: " + count(event.previous) + " to " + count(event.value);
        case EventKind::CounterJump:
            return "frame counter jump: " + count(event.previous) + " to " + count(event.value);
        case EventKind::ClockDrift:
            return ClockText(event);
    }
    return {};
}

}  // namespace velkor
