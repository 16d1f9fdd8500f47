// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where a server keeps what it judged of the satellite's health: the events
// derived from the frames, the alarms raised and what the team did with them,
// and how far the frames have been judged. Beside the frames' store, in the
// same database, on a connection of its own: judging never holds a
// submission's commit for long.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace velkor::store {

class Connection;

struct StoredEvent {
    std::int64_t timeMs = 0;
    std::string kind;  // "limit", "reboot" ... "silence", "heard_again"
    std::string row;   // the JSON object it is served as, without the line's end
};

struct StoredAlarm {
    std::int64_t id = 0;  // 0 until kept
    std::string field;    // the column name
    std::string level;    // "yellow" or "red": the worst seen while raised
    double value = 0;     // the latest out-of-limits value
    double worstValue = 0;
    int decimals = 0;              // of the values as the tables write them
    std::int64_t timeMs = 0;       // raised at (the frame's time)
    std::int64_t frameTimeMs = 0;  // the latest out-of-limits frame
    std::optional<std::string> acknowledgedBy;
    std::optional<std::int64_t> acknowledgedMs;
    std::optional<std::int64_t> shelvedUntilMs;
    std::optional<std::int64_t> clearedMs;
};

class HealthStore {
  public:
    virtual ~HealthStore() = default;

    // In one transaction: the events after `afterMs` give way to `events`
    // (derived again from there on).
    virtual void ReplaceEventsAfter(std::int64_t afterMs,
                                    const std::vector<StoredEvent>& events) = 0;
    // Events with fromMs <= time < toMs, in time order (in the order derived
    // within a time).
    virtual void ForEachEvent(std::int64_t fromMs, std::int64_t toMs,
                              const std::function<void(const StoredEvent&)>& each) const = 0;

    // Keeps the alarms in one transaction (each a new one when its id is 0,
    // which is then set).
    virtual void SaveAlarms(std::vector<StoredAlarm>& alarms) = 0;
    // The alarms not yet cleared, by field name.
    virtual std::vector<StoredAlarm> OpenAlarms() const = 0;

    virtual std::optional<std::int64_t> Mark(const std::string& name) const = 0;
    virtual void SetMark(const std::string& name, std::int64_t value) = 0;
};

// The health tables of an SQLite database the frames' store has opened (and
// brought to the latest version). Safe to call from any thread. Throws
// StoreUnavailable.
class SqliteHealthStore : public HealthStore {
  public:
    explicit SqliteHealthStore(const std::string& path);
    ~SqliteHealthStore() override;

    void ReplaceEventsAfter(std::int64_t afterMs, const std::vector<StoredEvent>& events) override;
    void ForEachEvent(std::int64_t fromMs, std::int64_t toMs,
                      const std::function<void(const StoredEvent&)>& each) const override;
    void SaveAlarms(std::vector<StoredAlarm>& alarms) override;
    std::vector<StoredAlarm> OpenAlarms() const override;
    std::optional<std::int64_t> Mark(const std::string& name) const override;
    void SetMark(const std::string& name, std::int64_t value) override;

  private:
    mutable std::mutex mutex_;  // one statement at a time on the connection
    std::unique_ptr<Connection> db_;
};

}  // namespace velkor::store
