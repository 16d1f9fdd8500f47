// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The events of the satellite's health, derived from its frames in time
// order: a value entering or leaving yellow or red, a reboot, the frame
// counter going back or jumping, the satellite's clock drifting from the
// reception time. Every program derives them through this code, so the same
// captures give the same events everywhere.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fieldlimits.h"
#include "telemetry.h"
#include "telemetrytable.h"

namespace velkor {

enum class EventKind {
    Limit,        // a field entered another state
    Reboot,       // the boot counter rose
    CounterBack,  // the frame counter went back (not at a reboot)
    CounterJump,  // the frame counter rose faster than the satellite can send
    ClockDrift,   // the satellite's clock left (Yellow) or came back within (Green) its bound
};

// "limit", "reboot", "frame_counter_back", "frame_counter_jump", "clock_drift".
const char* EventKindName(EventKind kind);

struct HealthEvent {
    EventKind kind = EventKind::Limit;
    std::int64_t time = kNoTime;         // reception time of the frame; kNoTime when it has none
    std::int64_t frame = 0;              // the frame's row in its table, from 1
    const BeaconField* field = nullptr;  // the field judged or counted; none for the clock
    double value = 0;                    // the value; the counter now; the clock's lead in seconds
    int decimals = 0;                    // of `value` as the tables write it
    std::optional<double> previous;      // the counter before
    LimitState state = LimitState::Green;          // entered
    LimitState previousState = LimitState::Green;  // left
    Limits limits;  // Limit: the field's; ClockDrift: the bound as a red band
};

struct EventRules {
    // The satellite's clock may lead or lag the reception time by this much.
    std::int64_t clockDriftSeconds = 60;
};

// The satellite sends at most one frame a second: a counter rising faster
// than that between two frames has jumped.
inline constexpr double kMostFramesPerSecond = 1.0;

// Takes a table's frames one at a time, in its order, and tells the events
// each brings. Rows of another message type than 1 hold no values and bring
// none.
class EventDeriver {
  public:
    explicit EventDeriver(const LimitsTable& limits, EventRules rules = {});

    // Appends the events of `row` (received at `rxTime`, or kNoTime) to `events`.
    void Take(const TelemetryRow& row, std::int64_t rxTime, std::vector<HealthEvent>& events);

  private:
    struct Judged {
        TelemetryColumn column;
        LimitJudge judge;
    };
    struct Counted {
        std::int64_t value;
        std::optional<std::int64_t> satelliteTime;
    };

    // Each appends its events to `events`, made from `event` (the frame's).
    bool TakeReboot(const TelemetryRow& row, const HealthEvent& event,
                    std::vector<HealthEvent>& events);
    void TakeCounter(const TelemetryRow& row, bool rebooted, const HealthEvent& event,
                     std::vector<HealthEvent>& events);
    void TakeClock(const TelemetryRow& row, std::int64_t rxTime, const HealthEvent& event,
                   std::vector<HealthEvent>& events);

    EventRules rules_;
    std::vector<Judged> judged_;
    TelemetryColumn bootColumn_;
    TelemetryColumn counterColumn_;
    TelemetryColumn clockColumn_;
    std::optional<std::int64_t> bootCounter_;
    std::optional<Counted> counter_;
    LimitJudge clockJudge_;  // of the clock's lead over the reception time
};

// Every event of the table's rows, in their order.
std::vector<HealthEvent> DeriveEvents(const TelemetryTable& table, const LimitsTable& limits,
                                      EventRules rules = {});

// The latest value of a measurement, judged by its limits alone (no
// hysteresis: what the value is now).
struct LatestValue {
    const BeaconField* field;
    double value;
    int decimals;
    std::int64_t frame;  // the row that holds it, from 1
    Limits limits;
    LimitState state;
};

// The latest value of every measurement the table holds, in the order of the
// beacon layout: the last row holding each.
std::vector<LatestValue> LatestValues(const TelemetryTable& table, const LimitsTable& limits);

// What happened, in words: "battery_temp_c red: -4.7 below -10 (was yellow)",
// "reboot: boot counter 197 to 198".
std::string DescribeEvent(const HealthEvent& event);

// A value with `decimals` decimals, as the tables write numbers ("-4.7").
std::string ValueText(double value, int decimals);

}  // namespace velkor
