// SPDX-License-Identifier: GPL-3.0-or-later
#include "health.h"

#include <algorithm>
#include <chrono>

#include "datetime.h"
#include "eventtable.h"
#include "frametables.h"
#include "tableformat.h"

namespace velkor::server {

namespace {

constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kSecondMs = 1000;
// A frame's receptions lie within this many seconds of its row's time.
constexpr std::int64_t kSpreadSeconds = kSameFrameSeconds + 1;
// The pause after a judging, as a multiple of the time it took.
constexpr int kPausePerJudging = 10;
// How many receptions are read at a time to learn what came.
constexpr std::size_t kReceptionsPerPage = 20'000;
// The mark of how far the alarms have been told, kept across restarts.
constexpr const char* kJudgedUntilMark = "judged_until_ms";
// The mark of the latest silence or hearing again told.
constexpr const char* kToldUntilMark = "told_until_ms";

std::string EventRow(const HealthEvent& event) {
    std::string row;
    OutBuffer out([&row](std::string_view part) { row.append(part); });
    WriteEvents({&event, 1}, EventLayout::Json, out);
    out.Flush();
    if (!row.empty() && row.back() == '\n') row.pop_back();
    return row;
}

std::string TimeText(std::int64_t seconds) {
    char text[kIsoDateTimeMaxLength];
    return {text, WriteIsoDateTime(text, seconds)};
}

// A row of the server's own events, in the columns of the core's.
std::string SilenceRow(const char* kind, std::int64_t seconds, std::int64_t frame,
                       const std::string& text) {
    std::string row;
    OutBuffer out([&row](std::string_view part) { row.append(part); });
    out.Append("{\"rx_time_utc\":");
    AppendJsonString(out, TimeText(seconds));
    out.Append(",\"frame\":" + std::to_string(frame) + ",\"event\":");
    AppendJsonString(out, kind);
    out.Append(
        ",\"field\":null,\"value\":null,\"previous\":null,\"state\":null,"
        "\"previous_state\":null,\"text\":");
    AppendJsonString(out, text);
    out.Append("}");
    out.Flush();
    return row;
}

std::string HoursText(std::int64_t ms) {
    return ValueText(static_cast<double>(ms) / 3'600'000.0, ms % 3'600'000 == 0 ? 0 : 1);
}

store::StoredEvent Silence(std::int64_t lastHeard, std::int64_t frame, std::int64_t silenceMs) {
    const std::int64_t atMs = lastHeard * kSecondMs + silenceMs;
    return {atMs, "silence",
            SilenceRow("silence", atMs / kSecondMs, frame,
                       "not heard for " + HoursText(silenceMs) + " h")};
}

store::StoredEvent HeardAgain(std::int64_t lastHeard, std::int64_t now, std::int64_t frame) {
    return {now * kSecondMs, "heard_again",
            SilenceRow("heard_again", now, frame,
                       "heard again after " + HoursText((now - lastHeard) * kSecondMs) + " h")};
}

}  // namespace

HealthWatch::HealthWatch(const store::FrameStore& frames, store::HealthStore& kept,
                         LimitsTable limits, std::int64_t silenceMs)
    : frames_(frames), kept_(kept), limits_(std::move(limits)), silenceMs_(silenceMs) {
    std::vector<JudgedValue> judged;
    for (const BeaconField* field : limits_.JudgedFields()) {
        judged.push_back({field, LimitState::Green, 0, 0, false});
    }
    restarts_.push_back({kNever, std::nullopt, 0, EventDeriver(limits_), std::move(judged)});
    judgedUntilMs_ = kept_.Mark(kJudgedUntilMark).value_or(kNever);
    toldUntilMs_ = kept_.Mark(kToldUntilMark);
    kept_.ForEachEvent(kNever, std::numeric_limits<std::int64_t>::max(),
                       [this](const store::StoredEvent& event) { keptEvents_.push_back(event); });
}

HealthWatch::~HealthWatch() {
    Stop();
}

std::optional<std::int64_t> HealthWatch::EarliestNewReception() {
    std::optional<std::int64_t> earliest;
    for (;;) {
        std::size_t read = 0;
        frames_.ForEachReceptionSince(lastReception_, kReceptionsPerPage,
                                      [&](const store::StoredReception& stored) {
                                          ++read;
                                          lastReception_ = stored.number;
                                          if (!earliest || stored.reception.timeMs < *earliest) {
                                              earliest = stored.reception.timeMs;
                                          }
                                      });
        if (read < kReceptionsPerPage) return earliest;
    }
}

void HealthWatch::CatchUp(std::int64_t nowMs) {
    const std::lock_guard lock(mutex_);
    if (const auto earliest = EarliestNewReception()) {
        // The last restart before every new reception: the rows before it
        // stay as they are.
        std::size_t restart = restarts_.size() - 1;
        while (restart > 0 && restarts_[restart].afterMs >= *earliest) --restart;
        restarts_.erase(restarts_.begin() + static_cast<std::ptrdiff_t>(restart) + 1,
                        restarts_.end());
        DeriveFrom(restart, nowMs);
        return;
    }
    if (lastHeard_ && !silent_ && nowMs >= *lastHeard_ * kSecondMs + silenceMs_) {
        Keep(*lastHeard_ * kSecondMs, {Silence(*lastHeard_, rows_, silenceMs_)}, nowMs);
        silent_ = true;
    }
}

std::vector<std::int64_t> HealthWatch::QuietEnds(std::int64_t afterMs) const {
    std::vector<std::int64_t> ends;
    std::optional<std::int64_t> previous;
    frames_.ForEachReception(
        afterMs == kNever ? kNever : afterMs + 1, std::numeric_limits<std::int64_t>::max(),
        [&](const store::StoredReception& stored) {
            const std::int64_t time = stored.reception.timeMs;
            if (previous && time - *previous > 2 * kSpreadSeconds * kSecondMs) {
                ends.push_back(*previous);
            }
            previous = time;
        });
    return ends;
}

void HealthWatch::DeriveFrom(std::size_t restart, std::int64_t nowMs) {
    const Restart& from = restarts_[restart];
    const std::int64_t afterMs = from.afterMs;
    Walk walk{from.deriver, from.lastHeard, from.rows, from.judged, {}, judgedUntilMs_};
    // A table at a time from one quiet stretch to the next: a frame's
    // receptions never span one, so the tables' rows are those of one table
    // over all, and only one pass's frames are held at a time.
    std::int64_t chunkAfter = afterMs;
    std::vector<std::int64_t> ends = QuietEnds(afterMs);
    ends.push_back(std::numeric_limits<std::int64_t>::max() - 1);
    for (const std::int64_t end : ends) {
        StoredTable stored(frames_, chunkAfter == kNever ? kNever : chunkAfter + 1, end + 1);
        WalkTable(stored, walk);
        chunkAfter = end;
    }
    silent_ = walk.lastHeard && nowMs >= *walk.lastHeard * kSecondMs + silenceMs_;
    if (silent_) walk.kept.push_back(Silence(*walk.lastHeard, walk.rows, silenceMs_));
    Keep(afterMs, walk.kept, nowMs);
    if (listener_) listener_->Latest(walk.judged, nowMs);
    lastHeard_ = walk.lastHeard;
    rows_ = walk.rows;
    if (walk.judgedUntil != judgedUntilMs_) {
        kept_.SetMark(kJudgedUntilMark, walk.judgedUntil);
        judgedUntilMs_ = walk.judgedUntil;
    }
}

void HealthWatch::WalkTable(StoredTable& table, Walk& walk) {
    std::vector<HealthEvent> events;
    table.ForEachRow([&](TelemetryRow row, std::int64_t heard) {
        const auto& lastHeard = walk.lastHeard;
        if (lastHeard && heard - *lastHeard > 2 * kSpreadSeconds) {
            restarts_.push_back({(*lastHeard + kSpreadSeconds) * kSecondMs + kSecondMs - 1,
                                 lastHeard, walk.rows, walk.deriver, walk.judged});
        }
        if (lastHeard && (heard - *lastHeard) * kSecondMs >= silenceMs_) {
            walk.kept.push_back(Silence(*lastHeard, walk.rows, silenceMs_));
            walk.kept.push_back(HeardAgain(*lastHeard, heard, walk.rows + 1));
        }
        row.number = ++walk.rows;
        events.clear();
        walk.deriver.Take(row, heard, events);
        for (const HealthEvent& event : events) {
            walk.kept.push_back({heard * kSecondMs, EventKindName(event.kind), EventRow(event)});
        }
        walk.lastHeard = heard;
        for (JudgedValue& value : walk.judged) {
            const Cell cell = CellOf({ColumnKind::Field, value.field->column, value.field}, row);
            value.inFrame = cell.kind == CellKind::Number;
            if (!value.inFrame) continue;
            value.value = cell.Value();
            value.decimals = cell.decimals;
            for (const HealthEvent& event : events) {
                if (event.kind == EventKind::Limit && event.field == value.field) {
                    value.state = event.state;
                }
            }
        }
        // The alarms hear of a frame once: not again when deriving anew.
        if (heard * kSecondMs > walk.judgedUntil) {
            walk.judgedUntil = heard * kSecondMs;
            if (listener_) listener_->Frame(walk.judgedUntil, walk.judged);
        }
    });
}

void HealthWatch::Keep(std::int64_t afterMs, const std::vector<store::StoredEvent>& events,
                       std::int64_t nowMs) {
    // Only what changed is written again: a late frame moves the events
    // after it, most of a new judging repeats what was kept.
    const auto tail = std::upper_bound(
        keptEvents_.begin(), keptEvents_.end(), afterMs,
        [](std::int64_t time, const store::StoredEvent& event) { return time < event.timeMs; });
    const auto same = [](const store::StoredEvent& a, const store::StoredEvent& b) {
        return a.timeMs == b.timeMs && a.kind == b.kind && a.row == b.row;
    };
    const auto [oldAt, newAt] =
        std::mismatch(tail, keptEvents_.end(), events.begin(), events.end(), same);
    if (oldAt != keptEvents_.end() || newAt != events.end()) {
        constexpr std::int64_t kEnd = std::numeric_limits<std::int64_t>::max();
        const std::int64_t from = std::min(oldAt != keptEvents_.end() ? oldAt->timeMs : kEnd,
                                           newAt != events.end() ? newAt->timeMs : kEnd);
        const auto firstNew = std::lower_bound(
            events.begin(), events.end(), from,
            [](const store::StoredEvent& event, std::int64_t time) { return event.timeMs < time; });
        kept_.ReplaceEventsAfter(from - 1, {firstNew, events.end()});
        keptEvents_.erase(tail, keptEvents_.end());
        keptEvents_.insert(keptEvents_.end(), events.begin(), events.end());
    }
    // The first start tells nothing of what happened before it.
    if (!toldUntilMs_) toldUntilMs_ = nowMs;
    const std::int64_t told = *toldUntilMs_;
    for (const store::StoredEvent& event : events) {
        const bool news = event.kind == "silence" || event.kind == "heard_again";
        if (!news || event.timeMs <= *toldUntilMs_) continue;
        toldUntilMs_ = event.timeMs;
        if (news_) news_(event.kind, event.timeMs);
    }
    if (*toldUntilMs_ != told || !kept_.Mark(kToldUntilMark)) {
        kept_.SetMark(kToldUntilMark, *toldUntilMs_);
    }
}

std::string HealthWatch::EventsJson(std::int64_t fromMs, std::int64_t toMs) const {
    std::string json;
    kept_.ForEachEvent(fromMs, toMs, [&json](const store::StoredEvent& event) {
        json += event.row;
        json += '\n';
    });
    return json;
}

void HealthWatch::Start(std::function<std::int64_t()> clock, std::int64_t pauseMs) {
    // Under the lock: a Stop from another thread may come at any time.
    const std::lock_guard lock(wakeMutex_);
    if (stopping_) return;
    thread_ = std::thread([this, clock = std::move(clock), pauseMs] { Loop(clock, pauseMs); });
}

void HealthWatch::Poke() {
    {
        const std::lock_guard lock(wakeMutex_);
        poked_ = true;
    }
    wake_.notify_one();
}

void HealthWatch::Stop() {
    std::thread judging;
    {
        const std::lock_guard lock(wakeMutex_);
        stopping_ = true;
        judging = std::move(thread_);
    }
    wake_.notify_one();
    if (judging.joinable()) judging.join();
}

void HealthWatch::Loop(const std::function<std::int64_t()>& clock, std::int64_t pauseMs) {
    using namespace std::chrono;
    for (;;) {
        const auto started = steady_clock::now();
        try {
            CatchUp(clock());
        } catch (const store::StoreUnavailable&) {
            // Judged again at the next wake: nothing judged is lost.
        }
        // A pause between catch-ups: a crowd of stations after a pass is
        // judged in a few passes over its frames, not one per frame, and
        // judging takes at most a tenth of the time from storing them.
        const auto took = duration_cast<milliseconds>(steady_clock::now() - started);
        const auto pause = std::max(milliseconds(pauseMs), kPausePerJudging * took);
        std::unique_lock lock(wakeMutex_);
        if (wake_.wait_for(lock, pause, [this] { return stopping_; })) return;
        std::optional<std::int64_t> silenceDue;
        {
            const std::lock_guard judged(mutex_);
            if (lastHeard_ && !silent_) silenceDue = *lastHeard_ * kSecondMs + silenceMs_;
        }
        const auto due = silenceDue ? milliseconds(std::max<std::int64_t>(*silenceDue - clock(), 0))
                                    : milliseconds(24 * 3'600'000);
        wake_.wait_for(lock, due, [this] { return stopping_ || poked_; });
        if (stopping_) return;
        poked_ = false;
    }
}

}  // namespace velkor::server
