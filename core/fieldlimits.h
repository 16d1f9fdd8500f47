// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The limits a telemetry value is judged by, and its state: green inside,
// yellow past a yellow bound, red past a red one. Every program judges
// through this code, so a value is never green in one and red in another.
//
// The limits file holds one line a field, by the field's table column name:
//
//     # FIELD = RED_LOW YELLOW_LOW YELLOW_HIGH RED_HIGH
//     battery_temp_c = -10 0 40 50
//     radiation_usv_h = - - 1 2.5      # "-": a bound that is not set
//
// A field without a line keeps its built-in limits (docs/limits.md).

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "beacon.h"
#include "failure.h"
#include "telemetry.h"

namespace velkor {

// In order of gravity: a worse state compares greater.
enum class LimitState { Green, Yellow, Red };

// "green", "yellow", "red".
const char* LimitStateName(LimitState state);

struct Limits {
    std::optional<double> redLow;
    std::optional<double> yellowLow;
    std::optional<double> yellowHigh;
    std::optional<double> redHigh;

    bool Any() const { return redLow || yellowLow || yellowHigh || redHigh; }
    bool operator==(const Limits&) const = default;
};

// Below RED_LOW or above RED_HIGH: red; else below YELLOW_LOW or above
// YELLOW_HIGH: yellow; else green. A value on a bound is inside it.
LimitState StateOf(const Limits& limits, double value);

// The bound a value of that state lies past, for messages: "below -10",
// "above 2.5"; empty for green.
std::string BoundPassed(const Limits& limits, double value);

// A bound as limits files and messages write it: the shortest text that
// reads back as the same number ("-10", "2.5", "0.001").
std::string BoundText(double bound);

// A bad limits file: "FILE:LINE: what is wrong", or "FILE: reason".
class LimitsError : public Error {
  public:
    using Error::Error;
};

// The limits of every judged field of the beacon layout.
class LimitsTable {
  public:
    // The built-in limits.
    LimitsTable();

    // The lines of a limits file over the limits held; `fileName` names the
    // file in errors. Throws LimitsError at the first bad line, holding
    // nothing of the file then.
    void Apply(std::string_view text, const std::string& fileName);

    // The limits of a field; none set for a field that is not judged. Only
    // measurements (telemetry.h) take limits.
    const Limits& Of(const BeaconField& field) const;
    // The fields a value is judged for: every field with a bound set, in the
    // order of the beacon layout.
    std::vector<const BeaconField*> JudgedFields() const;

  private:
    std::vector<Limits> limits_;  // by index in the beacon layout
};

// The worst state of a frame's judged values: green for a frame that holds
// none (another message type).
LimitState WorstState(const TelemetryRow& row, const LimitsTable& limits);

// The limits of a run: the built-in ones, then `path` when given (which must
// be there), else the user's limits file when there is one
// ($XDG_CONFIG_HOME/velkor/limits.conf, else ~/.config/velkor/limits.conf).
// Throws LimitsError.
LimitsTable LoadLimits(const std::optional<std::string>& path);

// Where the user's limits file is looked for.
std::string DefaultLimitsPath();

// A field's state from frame to frame, with hysteresis so that a value
// hovering at a bound does not flap: a state is entered on the first value
// past its bound, and left only once a value is back inside that bound by
// the field's deadband (2 % of the span between its outermost bounds, or of
// the one bound's size when only one is set). A single frame out of limits is
// never missed; a value that jitters around a bound changes state once.
class LimitJudge {
  public:
    explicit LimitJudge(const Limits& limits);
    LimitState Judge(double value);
    LimitState State() const { return state_; }
    const Limits& LimitsJudged() const { return limits_; }

  private:
    Limits limits_;
    Limits held_;  // the bounds moved inward by the deadband: what leaving takes
    LimitState state_ = LimitState::Green;
};

}  // namespace velkor
