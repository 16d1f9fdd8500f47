// SPDX-License-Identifier: GPL-3.0-or-later
#include "schema.h"

#include <gtest/gtest.h>

#include "fixtures.h"
#include "sqlitestore.h"

namespace velkor::store {
namespace {

// The tables as the builds before the recorded version made them, with two
// stations' receptions of two frames (OK1A heard both, DL9X the first).
constexpr const char* kUnversionedTables = R"sql(
CREATE TABLE IF NOT EXISTS stations(
    id INTEGER PRIMARY KEY, callsign TEXT NOT NULL UNIQUE,
    receptions INTEGER NOT NULL DEFAULT 0, first_ms INTEGER, last_ms INTEGER,
    latitude REAL, longitude REAL);
CREATE TABLE IF NOT EXISTS frames(
    id INTEGER PRIMARY KEY, norad INTEGER NOT NULL, time_ms INTEGER NOT NULL,
    hash INTEGER NOT NULL, bytes BLOB NOT NULL, receptions INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS frames_by_time ON frames(time_ms);
CREATE INDEX IF NOT EXISTS frames_by_hash ON frames(hash, time_ms);
CREATE TABLE IF NOT EXISTS receptions(
    frame_id INTEGER NOT NULL REFERENCES frames(id),
    station_id INTEGER NOT NULL REFERENCES stations(id),
    time_ms INTEGER NOT NULL, latitude REAL NOT NULL, longitude REAL NOT NULL,
    azimuth REAL, elevation REAL, version TEXT NOT NULL,
    PRIMARY KEY(frame_id, station_id)) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS receptions_by_time ON receptions(time_ms);
INSERT INTO stations VALUES(1, 'OK1A', 2, 1000, 9000, 50, 14), (2, 'DL9X', 1, 2000, 2000, 48, 11);
INSERT INTO frames VALUES(1, 99999, 1000, 11, x'0102', 2), (2, 99999, 9000, 22, x'0304', 1);
)sql";

// The receptions, in the order they were sent: OK1A's second frame before
// the other two.
constexpr const char* kReceptionsWithoutNumbers = R"sql(
INSERT INTO receptions VALUES(2, 1, 9000, 50, 14, NULL, NULL, ''), (1, 1, 1000, 50, 14, NULL, NULL, ''),
    (1, 2, 2000, 48, 11, NULL, NULL, '');
)sql";

constexpr const char* kReceptionsNumbered = R"sql(
ALTER TABLE receptions ADD COLUMN number INTEGER;
INSERT INTO receptions VALUES(2, 1, 9000, 50, 14, NULL, NULL, '', 1),
    (1, 1, 1000, 50, 14, NULL, NULL, '', 2), (1, 2, 2000, 48, 11, NULL, NULL, '', 3);
CREATE INDEX IF NOT EXISTS receptions_by_number ON receptions(number);
)sql";

struct Numbered {
    std::int64_t number;
    std::string station;
    std::int64_t timeMs;
    bool operator==(const Numbered&) const = default;
};

std::vector<Numbered> ReceptionsInOrder(const FrameStore& store) {
    std::vector<Numbered> read;
    store.ForEachReceptionSince(0, 100, [&](const StoredReception& stored) {
        read.push_back({stored.number, stored.reception.station, stored.reception.timeMs});
    });
    return read;
}

int VersionOf(const std::string& path) {
    const Connection db(path, false);
    return RecordedVersion(db);
}

// What the builds before the recorded version wrote is recognised, brought up
// to date and read as it was; new receptions follow the old ones.
TEST(SchemaTest, DatabasesWithoutAVersionAreBroughtUpToDate) {
    struct Case {
        const char* name;
        std::string tables;  // empty: a new file
        std::vector<Numbered> numbers;
    };
    const Case cases[] = {
        {"a new file", "", {}},
        {"receptions not numbered yet",
         std::string(kUnversionedTables) + kReceptionsWithoutNumbers,
         {{1, "OK1A", 1000}, {2, "DL9X", 2000}, {3, "OK1A", 9000}}},
        {"receptions numbered, no version",
         std::string(kUnversionedTables) + kReceptionsNumbered,
         {{1, "OK1A", 9000}, {2, "OK1A", 1000}, {3, "DL9X", 2000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test::TempDir dir;
        const std::string path = dir.File("frames.db");
        if (!c.tables.empty()) Connection(path, true).Execute(c.tables.c_str());
        {
            SqliteStore store(path);
            EXPECT_EQ(ReceptionsInOrder(store), c.numbers);
            EXPECT_EQ(store.FrameCount(), c.numbers.empty() ? 0u : 2u);
            store.Add({99999, test::Hex("0506"), {"OK1A", 20'000, 50, 14, {}, {}, ""}});
        }
        EXPECT_EQ(VersionOf(path), kSchemaVersion);
        const SqliteStore again(path);
        const auto numbers = ReceptionsInOrder(again);
        ASSERT_EQ(numbers.size(), c.numbers.size() + 1);
        EXPECT_EQ(numbers.back(), (Numbered{std::int64_t(c.numbers.size() + 1), "OK1A", 20'000}));
    }
}

// A database a newer build wrote is refused, and left as it was.
TEST(SchemaTest, ADatabaseOfANewerVersionIsRefused) {
    const test::TempDir dir;
    const std::string path = dir.File("frames.db");
    { SqliteStore store(path); }
    const int newer = kSchemaVersion + 1;
    Connection(path, false).Execute(("PRAGMA user_version = " + std::to_string(newer)).c_str());
    try {
        SqliteStore store(path);
        ADD_FAILURE() << "opened";
    } catch (const StoreUnavailable& refused) {
        const std::string message = refused.what();
        EXPECT_NE(message.find(path), std::string::npos) << message;
        EXPECT_NE(message.find("version " + std::to_string(newer)), std::string::npos) << message;
        EXPECT_NE(message.find("version " + std::to_string(kSchemaVersion)), std::string::npos)
            << message;
    }
    EXPECT_EQ(VersionOf(path), newer);
}

int NoTablesYet(const Connection&) {
    return 0;
}

bool HasTable(const std::string& path, const std::string& name) {
    const Connection db(path, false);
    Statement query(db, "SELECT count(*) FROM sqlite_schema WHERE name = ?");
    query.Bind(name).Step();
    return query.Int(0) > 0;
}

// A step that fails leaves the database at the step before, whole; the next
// open runs only the steps still missing.
TEST(SchemaTest, AFailedStepIsUndoneAndTheStepsBeforeItKept) {
    const test::TempDir dir;
    const std::string path = dir.File("frames.db");
    Connection db(path, true);
    const char* const failing[] = {"CREATE TABLE a(x);",
                                   "CREATE TABLE b(x); INSERT INTO missing VALUES(1);"};
    EXPECT_THROW(Migrate(db, path, failing, NoTablesYet), SqliteError);
    EXPECT_EQ(RecordedVersion(db), 1);
    EXPECT_TRUE(HasTable(path, "a"));
    EXPECT_FALSE(HasTable(path, "b"));

    // Step 1 again would fail: the table is there.
    const char* const mended[] = {"CREATE TABLE a(x);", "CREATE TABLE b(x);", "CREATE TABLE c(x);"};
    Migrate(db, path, mended, NoTablesYet);
    EXPECT_EQ(RecordedVersion(db), 3);
    EXPECT_TRUE(HasTable(path, "b"));
    EXPECT_TRUE(HasTable(path, "c"));
}

}  // namespace
}  // namespace velkor::store
