// SPDX-License-Identifier: GPL-3.0-or-later
#include "healthstore.h"

#include "sqlite.h"
#include "store.h"

namespace velkor::store {

namespace {

// Keeps events, alarms and named marks in SQLite tables that must already exist, since nothing
// here creates them. Once constructed, the store's methods take the mutex and run their statements
// inside Guarded, which passes the body's result through and turns an SqliteError into
// StoreUnavailable. Writers of several rows commit once at the end; readers gather their result
// before the lock is released.
template <typename Body>
auto Guarded(Body&& body) {
    try {
        return body();
    } catch (const SqliteError& error) {
        throw StoreUnavailable(error.Full() ? "no room left to keep the satellite's health"
                                            : "the satellite's health cannot be kept now");
    }
}

}  // namespace

SqliteHealthStore::SqliteHealthStore(const std::string& path) {
    try {
        db_ = std::make_unique<Connection>(path, false);
        // WAL lets this connection read while another writes, and FULL syncs the log at each
        // commit, so a committed alarm survives a power cut.
        db_->Execute("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;");
    } catch (const SqliteError& error) {
        throw StoreUnavailable(path + ": " + error.what());
    }
}

SqliteHealthStore::~SqliteHealthStore() = default;

void SqliteHealthStore::ReplaceEventsAfter(std::int64_t afterMs,
                                           const std::vector<StoredEvent>& events) {
    const std::lock_guard lock(mutex_);
    Guarded([&] {
        Transaction transaction(*db_);
        // Strictly after: with afterMs 1000 an event at 1000 stays and one at 1001 goes. Nothing
        // makes events unique, so passing one at 1000 again would keep it twice.
        Statement(*db_, "DELETE FROM health_events WHERE time_ms > ?").Bind(afterMs).Run();
        Statement add(*db_, "INSERT INTO health_events(time_ms, kind, row) VALUES(?, ?, ?)");
        // Ids rise in the order given, which is what orders events of equal time in ForEachEvent.
        for (const StoredEvent& event : events) add.Bind(event.timeMs, event.kind, event.row).Run();
        transaction.Commit();
    });
}

void SqliteHealthStore::ForEachEvent(std::int64_t fromMs, std::int64_t toMs,
                                     const std::function<void(const StoredEvent&)>& each) const {
    // Rows are copied first and handed over once the lock is gone: the mutex is not recursive, so
    // an `each` that called this store under it would deadlock.
    std::vector<StoredEvent> events;
    {
        const std::lock_guard lock(mutex_);
        Guarded([&] {
            Statement query(*db_,
                            "SELECT time_ms, kind, row FROM health_events WHERE time_ms >= ? AND "
                            "time_ms < ? ORDER BY time_ms, id");
            query.Bind(fromMs, toMs);
            while (query.Step()) events.push_back({query.Int(0), query.Text(1), query.Text(2)});
        });
    }
    for (const StoredEvent& event : events) each(event);
}

void SqliteHealthStore::SaveAlarms(std::vector<StoredAlarm>& alarms) {
    const std::lock_guard lock(mutex_);
    Guarded([&] {
        Transaction transaction(*db_);
        // Only a clash on id becomes an update, and it leaves field and time_ms as first stored.
        // The alarms_open index still allows one uncleared alarm per field, so a cleared alarm
        // must come before its field's new one in the list, or the insert fails.
        Statement save(*db_,
                       "INSERT INTO alarms(id, field, level, value, worst_value, decimals, "
                       "time_ms, frame_time_ms, acknowledged_by, acknowledged_ms, "
                       "shelved_until_ms, cleared_ms) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
                       "ON CONFLICT(id) DO UPDATE SET level = excluded.level, "
                       "value = excluded.value, worst_value = excluded.worst_value, "
                       "decimals = excluded.decimals, frame_time_ms = excluded.frame_time_ms, "
                       "acknowledged_by = excluded.acknowledged_by, "
                       "acknowledged_ms = excluded.acknowledged_ms, "
                       "shelved_until_ms = excluded.shelved_until_ms, "
                       "cleared_ms = excluded.cleared_ms RETURNING id");
        for (StoredAlarm& alarm : alarms) {
            // A null id makes SQLite choose one; a literal 0 would be stored as id 0, and the next
            // new alarm would overwrite it.
            const std::optional<std::int64_t> id =
                alarm.id != 0 ? std::optional<std::int64_t>(alarm.id) : std::nullopt;
            save.Bind(id, alarm.field, alarm.level, alarm.value, alarm.worstValue, alarm.decimals,
                      alarm.timeMs, alarm.frameTimeMs, alarm.acknowledgedBy, alarm.acknowledgedMs,
                      alarm.shelvedUntilMs, alarm.clearedMs);
            if (save.Step()) alarm.id = save.Int(0);
            // Step stopped at the returned row, and SQLite takes new bindings only once a
            // statement is reset.
            save.Reset();
        }
        transaction.Commit();
    });
}

std::vector<StoredAlarm> SqliteHealthStore::OpenAlarms() const {
    const std::lock_guard lock(mutex_);
    return Guarded([&] {
        Statement query(*db_,
                        "SELECT id, field, level, value, worst_value, decimals, time_ms, "
                        "frame_time_ms, acknowledged_by, acknowledged_ms, shelved_until_ms "
                        "FROM alarms WHERE cleared_ms IS NULL ORDER BY field");
        query.Bind();
        std::vector<StoredAlarm> alarms;
        while (query.Step()) {
            // Read by position, so the order here must follow the SELECT; clearedMs stays empty
            // since only uncleared rows match.
            StoredAlarm& alarm = alarms.emplace_back();
            alarm.id = query.Int(0);
            alarm.field = query.Text(1);
            alarm.level = query.Text(2);
            alarm.value = query.Real(3);
            alarm.worstValue = query.Real(4);
            alarm.decimals = static_cast<int>(query.Int(5));
            alarm.timeMs = query.Int(6);
            alarm.frameTimeMs = query.Int(7);
            alarm.acknowledgedBy = query.OptionalText(8);
            alarm.acknowledgedMs = query.OptionalInt(9);
            alarm.shelvedUntilMs = query.OptionalInt(10);
        }
        return alarms;
    });
}

std::optional<std::int64_t> SqliteHealthStore::Mark(const std::string& name) const {
    const std::lock_guard lock(mutex_);
    return Guarded([&]() -> std::optional<std::int64_t> {
        Statement query(*db_, "SELECT value FROM health_marks WHERE name = ?");
        // A mark not yet set gives nullopt, which a caller can tell from a stored 0.
        if (!query.Bind(name).Step()) return std::nullopt;
        return query.Int(0);
    });
}

void SqliteHealthStore::SetMark(const std::string& name, std::int64_t value) {
    const std::lock_guard lock(mutex_);
    Guarded([&] {
        Statement(*db_,
                  "INSERT INTO health_marks(name, value) VALUES(?, ?) "
                  "ON CONFLICT(name) DO UPDATE SET value = excluded.value")
            .Bind(name, value)
            .Run();
    });
}

}  // namespace velkor::store
