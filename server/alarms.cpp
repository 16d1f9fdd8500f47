// SPDX-License-Identifier: GPL-3.0-or-later
#include "alarms.h"

#include "outbuffer.h"
#include "tableformat.h"

namespace velkor::server {

namespace {

// Keeps at most one open alarm a field and writes it to the store. Frame turns judged values into
// changes of open_ and latest_ and only marks the field in changed_; Latest, Acknowledge and
// Shelve save what is marked, so a newly raised alarm waits for one of them. Clearing needs an
// acknowledgement and a green state, in either order, and is checked by Latest and Acknowledge.
// These methods hold mutex_ throughout, and the private ones that touch the maps count on it.
constexpr std::int64_t kMinuteMs = 60'000;

// How far a value lies past the bounds it passed: the larger, the worse.
double Excess(const Limits& limits, double value) {
    // Unset bounds are skipped and a value within them gives 0. With yellowHigh 50 and redHigh 60,
    // 65 gives 15, the distance from the bound passed first.
    double excess = 0;
    for (const auto& low : {limits.redLow, limits.yellowLow}) {
        if (low) excess = std::max(excess, *low - value);
    }
    for (const auto& high : {limits.redHigh, limits.yellowHigh}) {
        if (high) excess = std::max(excess, value - *high);
    }
    return excess;
}

LimitState LevelOf(const std::string& name) {
    return name == "red" ? LimitState::Red : LimitState::Yellow;
}

void Optional(OutBuffer& out, const std::optional<std::int64_t>& value) {
    out.Append(value ? std::to_string(*value) : "null");
}

}  // namespace

const char* AlarmStateName(const store::StoredAlarm& alarm, std::int64_t nowMs) {
    // A running shelf hides an acknowledgement; one that ends exactly at nowMs is over.
    if (alarm.shelvedUntilMs && *alarm.shelvedUntilMs > nowMs) return "shelved";
    return alarm.acknowledgedBy ? "acknowledged" : "raised";
}

std::string AlarmJson(const store::StoredAlarm& alarm, std::int64_t nowMs) {
    std::string json;
    OutBuffer out([&json](std::string_view part) { json.append(part); });
    out.Append("{\"field\":");
    AppendJsonString(out, alarm.field);
    out.Append(",\"level\":");
    AppendJsonString(out, alarm.level);
    out.Append(",\"state\":");
    AppendJsonString(out, AlarmStateName(alarm, nowMs));
    out.Append(",\"value\":" + ValueText(alarm.value, alarm.decimals));
    out.Append(",\"worst_value\":" + ValueText(alarm.worstValue, alarm.decimals));
    out.Append(",\"time\":" + std::to_string(alarm.timeMs));
    out.Append(",\"frame_time\":" + std::to_string(alarm.frameTimeMs));
    out.Append(",\"acknowledged_by\":");
    if (alarm.acknowledgedBy) {
        AppendJsonString(out, *alarm.acknowledgedBy);
    } else {
        out.Append("null");
    }
    out.Append(",\"acknowledged_at\":");
    Optional(out, alarm.acknowledgedMs);
    out.Append(",\"shelved_until\":");
    Optional(out, alarm.shelvedUntilMs);
    out.Append("}");
    // The text reaches json through the callback, so what out still holds must go there before
    // json is returned.
    out.Flush();
    return json;
}

AlarmBook::AlarmBook(store::HealthStore& kept, LimitsTable limits, RaisedRed onRaisedRed)
    : kept_(kept), limits_(std::move(limits)), onRaisedRed_(std::move(onRaisedRed)) {
    // Alarms open before a restart are taken up again, so the next bad value continues them
    // instead of raising new ones.
    for (store::StoredAlarm& alarm : kept_.OpenAlarms()) open_[alarm.field] = std::move(alarm);
}

void AlarmBook::Frame(std::int64_t timeMs, const std::vector<JudgedValue>& values) {
    const std::lock_guard lock(mutex_);
    for (const JudgedValue& value : values) {
        if (value.inFrame) TakeValue(timeMs, value);
    }
}

void AlarmBook::TakeValue(std::int64_t timeMs, const JudgedValue& value) {
    const std::string field = value.field->column;
    latest_[field] = value.state;
    const auto open = open_.find(field);
    // A green value never closes the alarm here: it updates the value shown, while the level,
    // worst value and frame time stay.
    if (value.state == LimitState::Green) {
        if (open == open_.end()) return;
        open->second.value = value.value;
        changed_.insert(field);
        return;
    }
    const char* level = LimitStateName(value.state);
    if (open == open_.end()) {
        store::StoredAlarm alarm;
        alarm.field = field;
        alarm.level = level;
        alarm.value = alarm.worstValue = value.value;
        alarm.decimals = value.decimals;
        alarm.timeMs = alarm.frameTimeMs = timeMs;
        // Runs with mutex_ held, so the callback must not call back into this book.
        if (value.state == LimitState::Red && onRaisedRed_) onRaisedRed_(alarm);
        open_[field] = std::move(alarm);
        changed_.insert(field);
        return;
    }
    store::StoredAlarm& alarm = open->second;
    alarm.value = value.value;
    alarm.decimals = value.decimals;
    alarm.frameTimeMs = timeMs;
    if (Worse(*value.field, value.value, alarm.worstValue)) alarm.worstValue = value.value;
    // Relies on LimitState ordering red above yellow. A red alarm whose value falls to yellow
    // keeps its level and acknowledgement.
    if (value.state > LevelOf(alarm.level)) {
        // Worse than what was acknowledged: to be looked at again.
        alarm.level = level;
        alarm.acknowledgedBy.reset();
        alarm.acknowledgedMs.reset();
        // A running shelf outlasts the rise to red and silences the callback; it is judged at the
        // frame's time.
        const bool shelved = alarm.shelvedUntilMs && *alarm.shelvedUntilMs > timeMs;
        if (value.state == LimitState::Red && onRaisedRed_ && !shelved) onRaisedRed_(alarm);
    }
    changed_.insert(field);
}

void AlarmBook::Latest(const std::vector<JudgedValue>& values, std::int64_t nowMs) {
    const std::lock_guard lock(mutex_);
    for (const JudgedValue& value : values) latest_[value.field->column] = value.state;
    // This only marks alarms as cleared; SaveChanged erases them later, so the loop's iterators
    // stay valid.
    for (auto& [field, alarm] : open_) ClearWhenBack(alarm, nowMs);
    SaveChanged();
}

void AlarmBook::SaveChanged() {
    std::vector<store::StoredAlarm> changed;
    for (const std::string& field : changed_) changed.push_back(open_.at(field));
    kept_.SaveAlarms(changed);
    // Reached only when SaveAlarms returns: if it throws, the marks remain and the next save takes
    // these alarms again.
    changed_.clear();
    for (const store::StoredAlarm& alarm : changed) {
        if (alarm.clearedMs) {
            open_.erase(alarm.field);
        } else {
            open_[alarm.field].id = alarm.id;
        }
    }
}

void AlarmBook::ClearWhenBack(store::StoredAlarm& alarm, std::int64_t nowMs) {
    const auto state = latest_.find(alarm.field);
    // A field whose state is not known yet, as after a restart, keeps its alarm open.
    if (!alarm.acknowledgedBy || state == latest_.end() || state->second != LimitState::Green) {
        return;
    }
    alarm.clearedMs = nowMs;
    changed_.insert(alarm.field);
}

std::vector<store::StoredAlarm> AlarmBook::Open() const {
    const std::lock_guard lock(mutex_);
    std::vector<store::StoredAlarm> alarms;
    for (const auto& [field, alarm] : open_) alarms.push_back(alarm);
    return alarms;
}

std::optional<store::StoredAlarm> AlarmBook::Acknowledge(const std::string& field,
                                                         const std::string& member,
                                                         std::int64_t nowMs) {
    const std::lock_guard lock(mutex_);
    const auto open = open_.find(field);
    if (open == open_.end()) return std::nullopt;
    open->second.acknowledgedBy = member;
    open->second.acknowledgedMs = nowMs;
    changed_.insert(field);
    ClearWhenBack(open->second, nowMs);
    // Copied before saving, because SaveChanged erases the entry if it was just cleared.
    store::StoredAlarm alarm = open->second;
    SaveChanged();
    return alarm;
}

std::optional<store::StoredAlarm> AlarmBook::Shelve(const std::string& field, std::int64_t minutes,
                                                    std::int64_t nowMs) {
    const std::lock_guard lock(mutex_);
    const auto open = open_.find(field);
    if (open == open_.end()) return std::nullopt;
    // Replaces an earlier shelf; 0 minutes ends it at once.
    open->second.shelvedUntilMs = nowMs + minutes * kMinuteMs;
    changed_.insert(field);
    SaveChanged();
    return open_.at(field);
}

bool AlarmBook::Worse(const BeaconField& field, double value, double than) const {
    const Limits& limits = limits_.Of(field);
    const LimitState state = StateOf(limits, value), other = StateOf(limits, than);
    // The state counts before the distance: with yellow bounds 10 and 40 and red bounds 0 and 100,
    // -1 is red and worse than the yellow 90, though it lies 11 past a bound and 90 lies 50 past.
    if (state != other) return state > other;
    return Excess(limits, value) > Excess(limits, than);
}

}  // namespace velkor::server
