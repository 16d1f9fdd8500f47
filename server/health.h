// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The satellite's health as the server judges it: the core's events derived
// over the stored frames in the order of /api/frames.csv, and the server's own
// silence events (not heard for a while, then heard again), kept in the
// store. A frame that arrives late, older than frames already judged, has the
// events derived again from a gap between passes before it, so that the list
// is always the one velkor-dump derives over the same captures.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "events.h"
#include "fieldlimits.h"
#include "healthstore.h"
#include "store.h"

namespace velkor::server {

class StoredTable;

// What a judged frame tells the alarms: each judged field's state (with
// hysteresis, as its events say) and value.
struct JudgedValue {
    const BeaconField* field;
    LimitState state;
    double value;
    int decimals;
    bool inFrame;  // the frame holds a value of it
};

// Told of what the frames' values are, under the watch's lock.
class JudgedListener {
  public:
    virtual ~JudgedListener() = default;
    // A frame judged for the first time, later than every frame told before:
    // every judged field's state and its latest value.
    virtual void Frame(std::int64_t timeMs, const std::vector<JudgedValue>& values) = 0;
    // After each judging: the states and values as the latest frame leaves them.
    virtual void Latest(const std::vector<JudgedValue>& values, std::int64_t nowMs) = 0;
};

class HealthWatch {
  public:
    // `silenceMs`: how long not hearing the satellite is a silence.
    HealthWatch(const store::FrameStore& frames, store::HealthStore& kept, LimitsTable limits,
                std::int64_t silenceMs);
    ~HealthWatch();

    // Tells `listener` (which outlives the watch) of the frames judged.
    void Tell(JudgedListener& listener) { listener_ = &listener; }
    // Told once of each silence and hearing again later than the server's
    // first start: "silence" or "heard_again", and its time.
    using News = std::function<void(const std::string& kind, std::int64_t timeMs)>;
    void TellNews(News news) { news_ = std::move(news); }

    // Judges the frames stored since the last call, and the silence up to
    // `nowMs`. Throws StoreUnavailable.
    void CatchUp(std::int64_t nowMs);

    // The kept events of [fromMs, toMs), a JSON object a line.
    std::string EventsJson(std::int64_t fromMs, std::int64_t toMs) const;

    // Catches up on a thread of its own: when told frames came (Poke), at
    // most once a `pauseMs`, and when a silence falls due.
    void Start(std::function<std::int64_t()> clock, std::int64_t pauseMs);
    void Poke();
    void Stop();

  private:
    // Where deriving may start again: after a gap between passes, wider than
    // a frame's receptions can spread, so that the rows after it are the same
    // whatever comes before.
    struct Restart {
        std::int64_t afterMs;  // every reception of the rows before is at or before this
        std::optional<std::int64_t> lastHeard;  // the row before, seconds since 1970
        std::int64_t rows;                      // rows before
        EventDeriver deriver;                   // as it stood after them
        std::vector<JudgedValue> judged;        // and the fields' states
    };

    // Where deriving stands, from table to table.
    struct Walk {
        EventDeriver deriver;
        std::optional<std::int64_t> lastHeard;  // seconds since 1970
        std::int64_t rows;
        std::vector<JudgedValue> judged;
        std::vector<store::StoredEvent> kept;
        std::int64_t judgedUntil;
    };

    std::optional<std::int64_t> EarliestNewReception();
    // The last reception before each quiet stretch after `afterMs`.
    std::vector<std::int64_t> QuietEnds(std::int64_t afterMs) const;
    void DeriveFrom(std::size_t restart, std::int64_t nowMs);
    void WalkTable(StoredTable& table, Walk& walk);
    // Keeps the events after `afterMs`, telling the news among them.
    void Keep(std::int64_t afterMs, const std::vector<store::StoredEvent>& events,
              std::int64_t nowMs);
    void Loop(const std::function<std::int64_t()>& clock, std::int64_t pauseMs);

    const store::FrameStore& frames_;
    store::HealthStore& kept_;
    LimitsTable limits_;
    std::int64_t silenceMs_;
    JudgedListener* listener_ = nullptr;
    News news_;

    mutable std::mutex mutex_;
    std::int64_t lastReception_ = 0;
    std::vector<Restart> restarts_;
    std::optional<std::int64_t> lastHeard_;  // seconds since 1970
    std::int64_t rows_ = 0;
    bool silent_ = false;  // the silence after lastHeard_ is kept
    std::int64_t judgedUntilMs_ = std::numeric_limits<std::int64_t>::min();
    std::optional<std::int64_t> toldUntilMs_;     // the latest news told
    std::vector<store::StoredEvent> keptEvents_;  // what the store holds, in order

    std::mutex wakeMutex_;
    std::condition_variable wake_;
    bool poked_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace velkor::server
