// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Alarms as mission control keeps them: raised when a frame's value is yellow
// or red (the worst level seen kept, a worse one raising it afresh),
// acknowledged by a member (who and when kept), shelved for a time (out of
// sight until then), and cleared once the value is back within its limits
// and the alarm was acknowledged. Kept in the store, so they outlive a
// restart.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "health.h"
#include "healthstore.h"

namespace velkor::server {

// "raised", "acknowledged" or "shelved", at `nowMs`.
const char* AlarmStateName(const store::StoredAlarm& alarm, std::int64_t nowMs);

// {"field":..,"level":..,"state":..,"value":..,"worst_value":..,"time":MS,
//  "frame_time":MS,"acknowledged_by":..,"acknowledged_at":..,"shelved_until":..}
std::string AlarmJson(const store::StoredAlarm& alarm, std::int64_t nowMs);

// An alarm raised red, to tell the team.
using RaisedRed = std::function<void(const store::StoredAlarm& alarm)>;

class AlarmBook : public JudgedListener {
  public:
    AlarmBook(store::HealthStore& kept, LimitsTable limits, RaisedRed onRaisedRed = {});

    void Frame(std::int64_t timeMs, const std::vector<JudgedValue>& values) override;
    void Latest(const std::vector<JudgedValue>& values, std::int64_t nowMs) override;

    // The alarms not yet cleared, by field name.
    std::vector<store::StoredAlarm> Open() const;
    // Nothing when the field has no alarm open. Throws StoreUnavailable.
    std::optional<store::StoredAlarm> Acknowledge(const std::string& field,
                                                  const std::string& member, std::int64_t nowMs);
    std::optional<store::StoredAlarm> Shelve(const std::string& field, std::int64_t minutes,
                                             std::int64_t nowMs);

  private:
    void TakeValue(std::int64_t timeMs, const JudgedValue& value);
    void ClearWhenBack(store::StoredAlarm& alarm, std::int64_t nowMs);
    bool Worse(const BeaconField& field, double value, double than) const;
    // The alarms changed since the last time, in one go; the cleared ones
    // then leave the book.
    void SaveChanged();

    store::HealthStore& kept_;
    LimitsTable limits_;
    RaisedRed onRaisedRed_;
    mutable std::mutex mutex_;
    std::map<std::string, store::StoredAlarm> open_;
    std::map<std::string, LimitState> latest_;  // each field's state now
    std::set<std::string> changed_;             // fields whose alarm is to be saved
};

}  // namespace velkor::server
