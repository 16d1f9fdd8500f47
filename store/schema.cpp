// SPDX-License-Identifier: GPL-3.0-or-later
#include "schema.h"

#include "store.h"

namespace velkor::store {

namespace {

// The steps, in order. Databases written before the schema had a version are
// at step 1 or 2 (see ProbeUnversioned).
constexpr const char* kSteps[] = {
    // 1: stations, the frames they heard and each station's reception of one.
    R"sql(
CREATE TABLE stations(
    id INTEGER PRIMARY KEY,
    callsign TEXT NOT NULL UNIQUE,
    receptions INTEGER NOT NULL DEFAULT 0,
    first_ms INTEGER,
    last_ms INTEGER,
    latitude REAL,
    longitude REAL);
CREATE TABLE frames(
    id INTEGER PRIMARY KEY,
    norad INTEGER NOT NULL,
    time_ms INTEGER NOT NULL,
    hash INTEGER NOT NULL,
    bytes BLOB NOT NULL,
    receptions INTEGER NOT NULL DEFAULT 0);
CREATE INDEX frames_by_time ON frames(time_ms);
CREATE INDEX frames_by_hash ON frames(hash, time_ms);
CREATE TABLE receptions(
    frame_id INTEGER NOT NULL REFERENCES frames(id),
    station_id INTEGER NOT NULL REFERENCES stations(id),
    time_ms INTEGER NOT NULL,
    latitude REAL NOT NULL,
    longitude REAL NOT NULL,
    azimuth REAL,
    elevation REAL,
    version TEXT NOT NULL,
    PRIMARY KEY(frame_id, station_id)) WITHOUT ROWID;
CREATE INDEX receptions_by_time ON receptions(time_ms);
)sql",
    // 2: receptions numbered in the order they are stored, so that a reader
    // can follow them; those already kept are numbered in time order, as if
    // they had been sent in it.
    R"sql(
ALTER TABLE receptions ADD COLUMN number INTEGER;
UPDATE receptions SET number = n FROM (
    SELECT frame_id AS f, station_id AS s, row_number() OVER (ORDER BY time_ms, frame_id) AS n
    FROM receptions) WHERE frame_id = f AND station_id = s;
CREATE INDEX receptions_by_number ON receptions(number);
)sql",
    // 3: a station's receptions by time, so that the same bytes sent again
    // by it are found among its own.
    R"sql(
CREATE INDEX receptions_by_station ON receptions(station_id, time_ms);
)sql",
    // 4: the satellite's health: the events derived from the frames (each
    // kept as the JSON row it is served as), the alarms raised, and the
    // marks of how far the frames have been judged.
    R"sql(
CREATE TABLE health_events(
    id INTEGER PRIMARY KEY,
    time_ms INTEGER NOT NULL,
    kind TEXT NOT NULL,
    row TEXT NOT NULL);
CREATE INDEX health_events_by_time ON health_events(time_ms, id);
CREATE TABLE alarms(
    id INTEGER PRIMARY KEY,
    field TEXT NOT NULL,
    level TEXT NOT NULL,
    value REAL NOT NULL,
    worst_value REAL NOT NULL,
    decimals INTEGER NOT NULL,
    time_ms INTEGER NOT NULL,
    frame_time_ms INTEGER NOT NULL,
    acknowledged_by TEXT,
    acknowledged_ms INTEGER,
    shelved_until_ms INTEGER,
    cleared_ms INTEGER);
CREATE UNIQUE INDEX alarms_open ON alarms(field) WHERE cleared_ms IS NULL;
CREATE TABLE health_marks(
    name TEXT PRIMARY KEY,
    value INTEGER NOT NULL) WITHOUT ROWID;
)sql",
    // 5: per minute and per hour, each plotted field's count and its first,
    // lowest, highest and last value with their times, written with the
    // frames. The frames already kept wait in the backlog, rolled up by the
    // store when it opens the database (the fields are decoded in C++).
    R"sql(
CREATE TABLE rollups(
    span_ms INTEGER NOT NULL,
    field TEXT NOT NULL,
    start_ms INTEGER NOT NULL,
    count INTEGER NOT NULL,
    first_ms INTEGER NOT NULL,
    first REAL NOT NULL,
    low_ms INTEGER NOT NULL,
    low REAL NOT NULL,
    high_ms INTEGER NOT NULL,
    high REAL NOT NULL,
    last_ms INTEGER NOT NULL,
    last REAL NOT NULL,
    PRIMARY KEY(span_ms, field, start_ms)) WITHOUT ROWID;
CREATE TABLE rollup_backlog(next_id INTEGER NOT NULL, last_id INTEGER NOT NULL);
INSERT INTO rollup_backlog SELECT min(id), max(id) FROM frames HAVING count(*) > 0;
)sql",
    // 6: the count of frames, kept by each commit, so that a start need not
    // count them.
    R"sql(
CREATE TABLE frame_count(frames INTEGER NOT NULL);
INSERT INTO frame_count SELECT count(*) FROM frames;
)sql",
};

bool HasTable(const Connection& db, const char* name) {
    Statement query(db, "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = ?");
    query.Bind(std::string_view(name)).Step();
    return query.Int(0) > 0;
}

bool HasColumn(const Connection& db, const char* table, const char* column) {
    Statement query(db, "SELECT count(*) FROM pragma_table_info(?) WHERE name = ?");
    query.Bind(std::string_view(table), std::string_view(column)).Step();
    return query.Int(0) > 0;
}

// Databases of the builds before the version was recorded: their tables as
// step 1 made them, with the receptions' numbers (step 2) or without.
int ProbeUnversioned(const Connection& db) {
    if (!HasTable(db, "frames")) return 0;
    return HasColumn(db, "receptions", "number") ? 2 : 1;
}

void RecordVersion(Connection& db, int version) {
    db.Execute(("PRAGMA user_version = " + std::to_string(version)).c_str());
}

}  // namespace

const int kSchemaVersion = static_cast<int>(std::size(kSteps));

int RecordedVersion(const Connection& db) {
    Statement query(db, "PRAGMA user_version");
    query.Bind().Step();
    return static_cast<int>(query.Int(0));
}

void Migrate(Connection& db, const std::string& path, std::span<const char* const> steps,
             VersionProbe probe) {
    const int latest = static_cast<int>(steps.size());
    for (;;) {
        // Read again in each transaction: the version is the one it changes.
        Transaction transaction(db);
        int version = RecordedVersion(db);
        if (version == 0) version = probe(db);
        if (version > latest) {
            throw StoreUnavailable(path + ": written by a newer version (schema version " +
                                   std::to_string(version) + "; this one knows up to version " +
                                   std::to_string(latest) + ")");
        }
        if (version < latest) {
            db.Execute(steps[static_cast<std::size_t>(version)]);
            ++version;
        }
        if (version != RecordedVersion(db)) RecordVersion(db, version);
        transaction.Commit();
        if (version == latest) return;
    }
}

void MigrateToLatest(Connection& db, const std::string& path) {
    Migrate(db, path, kSteps, ProbeUnversioned);
}

}  // namespace velkor::store
