// SPDX-License-Identifier: GPL-3.0-or-later
#include "healthstore.h"

#include <gtest/gtest.h>

#include "fixtures.h"
#include "sqlitestore.h"

namespace velkor::store {
namespace {

// Checks that health events, alarms and marks written through one SqliteHealthStore are read back
// as expected, also by a second store on the same file. The fixture prepares a database in its own
// temporary directory, and each test then opens its stores on that path.
class HealthStoreTest : public ::testing::Test {
  protected:
    // The temporary SqliteStore is closed again within this body; opening it creates the tables,
    // the health ones among them, before a test opens the path.
    HealthStoreTest() : path_(dir_.File("frames.db")) { SqliteStore made(path_); }

    std::vector<std::string> Rows(const SqliteHealthStore& store, std::int64_t from = 0,
                                  std::int64_t to = 1'000'000) const {
        std::vector<std::string> rows;
        store.ForEachEvent(from, to,
                           [&rows](const StoredEvent& event) { rows.push_back(event.row); });
        return rows;
    }

    // Declared before path_, whose initialiser calls it.
    test::TempDir dir_;
    std::string path_;
};

// Events come back in time order, and in the order kept within a time; those
// after a time give way to the ones derived anew, in one go.
TEST_F(HealthStoreTest, EventsAfterATimeAreReplacedAndReadInTimeOrder) {
    SqliteHealthStore store(path_);
    store.ReplaceEventsAfter(
        0, {{300, "limit", "c"}, {100, "limit", "a"}, {300, "reboot", "d"}, {200, "silence", "b"}});
    EXPECT_EQ(Rows(store), (std::vector<std::string>{"a", "b", "c", "d"}));
    // The range includes its start and excludes its end: b at 200 is read, c and d at 300 are not.
    EXPECT_EQ(Rows(store, 200, 300), std::vector<std::string>{"b"});
    // The bound itself is kept: b at 200 stays, while c and d at 300 give way to e and f.
    store.ReplaceEventsAfter(200, {{250, "heard_again", "e"}, {300, "limit", "f"}});
    EXPECT_EQ(Rows(store), (std::vector<std::string>{"a", "b", "e", "f"}));
    // Kept across a reopening.
    const SqliteHealthStore again(path_);
    EXPECT_EQ(Rows(again), (std::vector<std::string>{"a", "b", "e", "f"}));
}

TEST_F(HealthStoreTest, AlarmsAndMarksAreKeptUntilCleared) {
    {
        SqliteHealthStore store(path_);
        std::vector<StoredAlarm> alarms(2);
        alarms[0].field = "battery_temp_c";
        alarms[0].level = "red";
        alarms[0].acknowledgedBy = "ana";
        alarms[0].acknowledgedMs = 5;
        alarms[1].field = "radiation_usv_h";
        alarms[1].level = "yellow";
        alarms[1].shelvedUntilMs = 9;
        store.SaveAlarms(alarms);
        EXPECT_NE(alarms[0].id, 0);
        EXPECT_NE(alarms[1].id, alarms[0].id);
        alarms[1].clearedMs = 10;
        // The first save filled in the ids, so this one updates the same alarms; only the
        // uncleared one is open below.
        store.SaveAlarms(alarms);
        EXPECT_FALSE(store.Mark("judged"));
        store.SetMark("judged", 42);
        store.SetMark("judged", 43);
    }
    const SqliteHealthStore store(path_);
    const auto open = store.OpenAlarms();
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].field, "battery_temp_c");
    EXPECT_EQ(open[0].acknowledgedBy, "ana");
    EXPECT_EQ(open[0].acknowledgedMs, 5);
    EXPECT_FALSE(open[0].shelvedUntilMs);
    EXPECT_EQ(store.Mark("judged"), 43);
}

}  // namespace
}  // namespace velkor::store
