// SPDX-License-Identifier: GPL-3.0-or-later
#include "fieldlimits.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <map>
#include <sstream>
#include <system_error>

#include "settingsfile.h"
#include "telemetry.h"

namespace velkor {

namespace {

// Keeps the limits of each beacon field and judges values by them. A LimitsTable starts from the
// built-in bounds, and LoadLimits lays the user's file over them through Apply, which takes the
// whole text or none of it. The table is indexed by a field's position in Type1Layout, so lookups
// need fields of that layout. StateOf judges one value by the bounds alone, while LimitJudge adds
// hysteresis and remembers its last state, so it must see the values of one field in order.
constexpr auto kUnset = std::nullopt;

// The bounds stand as red low, yellow low, yellow high, red high, kUnset for none. battery_temp_c
// with -10, 0, 40, 50 is green from 0 to 40 inclusive, yellow at 45 and red at 51. Each column
// must be in the layout, since the LimitsTable constructor dereferences its lookup.
struct BuiltIn {
    const char* column;
    Limits limits;
};

// A starting point for the team to edit; docs/limits.md says what each is
// based on.
const BuiltIn kBuiltIns[] = {
    {"transmission_power_w", {kUnset, 0.5, kUnset, kUnset}},
    {"obc_temp_c", {-25.0, -10.0, 50.0, 70.0}},
    {"battery_temp_c", {-10.0, 0.0, 40.0, 50.0}},
    {"external_temp_c", {-90.0, -70.0, 90.0, 110.0}},
    {"base_plate_temp_c", {-30.0, -15.0, 50.0, 65.0}},
    {"solar_panel_temp_c", {-100.0, -80.0, 100.0, 120.0}},
    {"radiation_usv_h", {kUnset, kUnset, 1.0, 2.5}},
    {"bus_voltage_v", {6.4, 7.0, 8.35, 8.45}},
    {"bus_current_ma", {kUnset, kUnset, 600.0, 900.0}},
    {"battery_max_capacity_mah", {2000.0, 2300.0, kUnset, kUnset}},
    {"battery_remaining_capacity_mah", {1300.0, 1700.0, kUnset, kUnset}},
    {"solar_bus_voltage_v", {kUnset, kUnset, 5.6, 6.0}},
    {"solar_bus_current_ma", {kUnset, kUnset, 900.0, 1100.0}},
};

std::size_t LayoutIndex(const BeaconField& field) {
    const auto layout = Type1Layout();
    // Pointer arithmetic: `field` must be an element of the layout's own array, as FieldByColumn's
    // results are used here, never a copy of one.
    return static_cast<std::size_t>(&field - layout.data());
}

std::vector<std::string> Words(std::string_view text) {
    std::istringstream in{std::string(text)};
    // Splits at any run of white space; blank text gives no words.
    return {std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
}

// A bound of a line: "-" or a finite number in the C locale's form.
std::optional<double> ParseBound(const std::string& word, bool& ok) {
    // `ok` tells an absent bound from a bad word: "-" gives nothing with ok true. When ok is
    // false, the value returned means nothing.
    ok = true;
    if (word == "-") return std::nullopt;
    double value = 0;
    const char* end = word.data() + word.size();
    const auto [stop, error] = std::from_chars(word.data(), end, value);
    // The whole word must be used up, so "5x" fails; "inf" and "nan" parse as numbers but are
    // refused as not finite.
    ok = error == std::errc() && stop == end && std::isfinite(value);
    return value;
}

// Each set bound no lower than the set bounds before it.
bool InOrder(const Limits& limits) {
    std::optional<double> last;
    for (const auto& bound : {limits.redLow, limits.yellowLow, limits.yellowHigh, limits.redHigh}) {
        // Unset bounds are skipped, not treated as zero, and equal neighbours pass. "- 7 - 6" is
        // refused because its high bound lies below its low one.
        if (!bound) continue;
        if (last && *bound < *last) return false;
        last = bound;
    }
    return true;
}

// The limits of one line; throws its reason without the file and line.
std::pair<const BeaconField*, Limits> ParseLine(const std::string& name, std::string_view value) {
    const BeaconField* field = FieldByColumn(name);
    if (field == nullptr) throw LimitsError("no field is named '" + name + "'");
    if (!IsMeasurement(*field)) throw LimitsError(name + " holds no value to judge");
    // A "#" starts a comment that runs to the end of the line; without one, the whole value is
    // taken.
    const std::vector<std::string> words = Words(value.substr(0, value.find('#')));
    if (words.size() != 4) {
        throw LimitsError(name +
                          " needs four bounds (RED_LOW YELLOW_LOW YELLOW_HIGH RED_HIGH, '-' for "
                          "none), not " +
                          std::to_string(words.size()));
    }
    std::array<std::optional<double>, 4> bounds;
    for (std::size_t i = 0; i < words.size(); ++i) {
        bool ok = false;
        bounds[i] = ParseBound(words[i], ok);
        if (!ok) throw LimitsError("'" + words[i] + "' is not a number or '-'");
    }
    const Limits limits{bounds[0], bounds[1], bounds[2], bounds[3]};
    if (!InOrder(limits)) {
        throw LimitsError(name + "'s bounds must rise from RED_LOW to RED_HIGH");
    }
    return {field, limits};
}

// The deadband of the hysteresis (see LimitJudge).
double DeadbandOf(const Limits& limits) {
    std::optional<double> lowest;
    std::optional<double> highest;
    for (const auto& bound : {limits.redLow, limits.yellowLow, limits.yellowHigh, limits.redHigh}) {
        if (!bound) continue;
        // Relies on the bounds being in order, as InOrder ensures for a file's lines: the first
        // one set is the lowest, the last one set the highest.
        if (!lowest) lowest = bound;
        highest = bound;
    }
    if (!lowest) return 0;
    const double span = *highest - *lowest;
    // Two per cent of the span, or of the bound's own size when the span is zero. Battery
    // temperature, -10 to 50, gives 1.2; transmission power, with only 0.5, gives 0.01. A single
    // bound at 0 gives no deadband.
    return 0.02 * (span > 0 ? span : std::fabs(*lowest));
}

std::optional<double> Moved(std::optional<double> bound, double by) {
    if (!bound) return bound;
    return *bound + by;
}

}  // namespace

const char* LimitStateName(LimitState state) {
    switch (state) {
        case LimitState::Green:
            return "green";
        case LimitState::Yellow:
            return "yellow";
        case LimitState::Red:
            return "red";
    }
    return "green";
}

LimitState StateOf(const Limits& limits, double value) {
    const auto below = [value](std::optional<double> bound) { return bound && value < *bound; };
    const auto above = [value](std::optional<double> bound) { return bound && value > *bound; };
    if (below(limits.redLow) || above(limits.redHigh)) return LimitState::Red;
    if (below(limits.yellowLow) || above(limits.yellowHigh)) return LimitState::Yellow;
    return LimitState::Green;
}

std::string BoundText(double bound) {
    char text[32];
    // Without a precision, to_chars writes the shortest text that reads back as the same double:
    // "-10", "8.35".
    const auto end = std::to_chars(text, text + sizeof text, bound).ptr;
    return {text, end};
}

// Tests in StateOf's order, so the bound named is the one that decides StateOf's result. It knows
// nothing of hysteresis and gives empty text for a value within the bounds, even if a LimitJudge
// still holds it yellow or red.
std::string BoundPassed(const Limits& limits, double value) {
    const auto below = [value](std::optional<double> bound) { return bound && value < *bound; };
    const auto above = [value](std::optional<double> bound) { return bound && value > *bound; };
    if (below(limits.redLow)) return "below " + BoundText(*limits.redLow);
    if (above(limits.redHigh)) return "above " + BoundText(*limits.redHigh);
    if (below(limits.yellowLow)) return "below " + BoundText(*limits.yellowLow);
    if (above(limits.yellowHigh)) return "above " + BoundText(*limits.yellowHigh);
    return {};
}

// One entry for each layout field; those without a built-in keep a default Limits.
LimitsTable::LimitsTable() : limits_(Type1Layout().size()) {
    for (const BuiltIn& builtIn : kBuiltIns) {
        limits_[LayoutIndex(*FieldByColumn(builtIn.column))] = builtIn.limits;
    }
}

void LimitsTable::Apply(std::string_view text, const std::string& fileName) {
    // Changes go into a copy that replaces the table only after the last line, so a bad line
    // leaves the limits as they were. Fields the text does not name keep theirs.
    std::vector<Limits> limits = limits_;
    std::map<const BeaconField*, int> lineOf;
    // Declared outside the callback so that the handler below can tell which line was being
    // parsed.
    int number = 0;
    try {
        ForEachSettingLine(text, [&](const SettingLine& setting) {
            number = setting.line;
            const auto [field, fieldLimits] = ParseLine(setting.key, setting.value);
            // A second line for the same field is an error rather than an override, and the
            // message names the first.
            if (const auto earlier = lineOf.find(field); earlier != lineOf.end()) {
                throw LimitsError(std::string(field->column) + " is given twice, first on line " +
                                  std::to_string(earlier->second));
            }
            lineOf[field] = number;
            // Replaces all four bounds at once: a "-" removes a built-in bound instead of keeping
            // it, and four of them stop the field from being judged.
            limits[LayoutIndex(*field)] = fieldLimits;
        });
    } catch (const SettingsLineError& error) {
        // Such a line could not be read as a setting, so its number comes from the error and not
        // from `number`, which the callback sets.
        throw LimitsError(fileName + ":" + std::to_string(error.Line()) +
                          ": expected FIELD = RED_LOW YELLOW_LOW YELLOW_HIGH RED_HIGH");
    } catch (const LimitsError& error) {
        // ParseLine and the duplicate check give only the reason; the file and line are put before
        // it here.
        throw LimitsError(fileName + ":" + std::to_string(number) + ": " + error.what());
    }
    limits_ = std::move(limits);
}

const Limits& LimitsTable::Of(const BeaconField& field) const {
    // The reference points into the table's vector, which Apply replaces, so do not keep it across
    // a call to Apply.
    return limits_[LayoutIndex(field)];
}

std::vector<const BeaconField*> LimitsTable::JudgedFields() const {
    std::vector<const BeaconField*> fields;
    for (const BeaconField& field : Type1Layout()) {
        if (Of(field).Any()) fields.push_back(&field);
    }
    return fields;
}

LimitState WorstState(const TelemetryRow& row, const LimitsTable& limits) {
    // Called for every row a filter picks: no list of the judged fields made each time.
    LimitState worst = LimitState::Green;
    for (const BeaconField& field : Type1Layout()) {
        const Limits& bounds = limits.Of(field);
        if (!bounds.Any()) continue;
        const Cell cell = CellOf({ColumnKind::Field, field.column, &field}, row);
        // Judged by the bounds alone, without hysteresis. std::max relies on LimitState rising
        // from Green to Red; a row with no numbers stays Green.
        if (cell.kind == CellKind::Number) worst = std::max(worst, StateOf(bounds, cell.Value()));
    }
    return worst;
}

std::string DefaultLimitsPath() {
    return UserConfigPath("limits.conf");
}

LimitsTable LoadLimits(const std::optional<std::string>& path) {
    LimitsTable table;
    const std::string file = path.value_or(DefaultLimitsPath());
    std::string text;
    try {
        text = ReadSettingsText(file);
    } catch (const std::system_error& error) {
        // Only the default file may be absent. A path the caller named must exist, and every other
        // read error is reported for both.
        if (error.code().value() == ENOENT && !path) return table;  // no limits of the user's own
        throw LimitsError(file + ": " + std::strerror(error.code().value()));
    }
    table.Apply(text, file);
    return table;
}

LimitJudge::LimitJudge(const Limits& limits) : limits_(limits) {
    const double deadband = DeadbandOf(limits);
    // The held bounds lie inside the real ones, low bounds raised and high bounds lowered by the
    // deadband. For battery_temp_c (-10, 0, 40, 50) they are -8.8, 1.2, 38.8 and 48.8.
    held_ = {Moved(limits.redLow, deadband), Moved(limits.yellowLow, deadband),
             Moved(limits.yellowHigh, -deadband), Moved(limits.redHigh, -deadband)};
}

// Getting worse counts at once, getting better only past the held bounds. Battery temperatures of
// -11, -9, -5, 0.5 and 2 give red, red, yellow, yellow, green: -9 is still below the held -8.8,
// and 0.5 below the held 1.2. The inner min keeps an improving value from being judged worse than
// before, which could happen where yellow and red bounds lie closer together than the deadband.
LimitState LimitJudge::Judge(double value) {
    const LimitState now = StateOf(limits_, value);
    if (now >= state_) {
        state_ = now;
    } else {
        // Better than before: leave only as far as the held bounds allow.
        state_ = std::max(now, std::min(state_, StateOf(held_, value)));
    }
    return state_;
}

}  // namespace velkor
