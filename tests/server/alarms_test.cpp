// SPDX-License-Identifier: GPL-3.0-or-later
// The alarms' states: raised, worse, acknowledged, shelved, cleared, and kept
// across a restart.

#include "alarms.h"

#include <gtest/gtest.h>

#include <functional>

#include "fixtures.h"
#include "sqlitestore.h"

namespace velkor::server {
namespace {

// Takes one battery temperature alarm through its states in an AlarmBook kept on a SQLite file,
// and checks after each act that book and store agree. Judged values go in through Frame and then
// Latest, a person's acts through Acknowledge and Shelve. The second test closes both and opens
// new ones on the same file. Times are passed in, as milliseconds counted from kT.
constexpr std::int64_t kT = 1725408022000;
constexpr std::int64_t kMinute = 60'000;

const BeaconField& Battery() {
    return *FieldByColumn("battery_temp_c");
}

// The caller gives the state; it is not worked out from the value.
std::vector<JudgedValue> Battery(LimitState state, double value) {
    return {{&Battery(), state, value, 1, true}};
}

class Alarms : public ::testing::Test {
  protected:
    // A frame store is opened on the path and closed at once, before a test opens its health store
    // on the same file.
    Alarms() : path_(dir_.File("frames.db")) { store::SqliteStore made(path_); }
    test::TempDir dir_;
    std::string path_;
};

TEST_F(Alarms, RaiseWorsenAcknowledgeShelveClear) {
    store::SqliteHealthStore kept(path_);
    std::vector<std::string> toldRed;
    AlarmBook book(kept, LimitsTable(),
                   [&toldRed](const store::StoredAlarm& alarm) { toldRed.push_back(alarm.field); });
    using L = LimitState;
    // A frame judged, as the watch tells it: the frame, then the latest values.
    const auto judge = [&book](std::int64_t time, LimitState state, double value) {
        book.Frame(time, Battery(state, value));
        book.Latest(Battery(state, value), time);
    };
    // Each step starts from what the steps before it left, so their order matters; toldRed is the
    // running total, not the count of one step.
    struct Step {
        const char* name;
        std::function<void()> act;
        const char* state;  // of the battery's alarm a minute on; "" when none is open
        const char* level;
        double value, worst;
        std::size_t toldRed;
    };
    // The value follows each judged frame, while level and worst hold until the alarm clears:
    // after -12 come -11, -3 and 5, yet the level stays red and the worst -12.
    const Step steps[] = {
        {"green: nothing", [&] { judge(kT, L::Green, 20); }, "", "", 0, 0, 0},
        {"yellow raises", [&] { judge(kT + 1000, L::Yellow, -4.7); }, "raised", "yellow", -4.7,
         -4.7, 0},
        {"acknowledged", [&] { ASSERT_TRUE(book.Acknowledge("battery_temp_c", "ana", kT + 2000)); },
         "acknowledged", "yellow", -4.7, -4.7, 0},
        {"red raises it again, told once", [&] { judge(kT + 3000, L::Red, -12); }, "raised", "red",
         -12, -12, 1},
        {"red again is not told again", [&] { judge(kT + 4000, L::Red, -11); }, "raised", "red",
         -11, -12, 1},
        {"back to yellow keeps the worst", [&] { judge(kT + 5000, L::Yellow, -3); }, "raised",
         "red", -3, -12, 1},
        {"back within limits, unacknowledged: kept", [&] { judge(kT + 6000, L::Green, 5); },
         "raised", "red", 5, -12, 1},
        {"shelved", [&] { ASSERT_TRUE(book.Shelve("battery_temp_c", 30, kT + 7000)); }, "shelved",
         "red", 5, -12, 1},
        {"acknowledged once back: cleared",
         [&] { ASSERT_TRUE(book.Acknowledge("battery_temp_c", "ben", kT + 8000)); }, "", "", 0, 0,
         1},
        {"out again: a new alarm", [&] { judge(kT + 9000, L::Red, -20); }, "raised", "red", -20,
         -20, 2},
        {"acknowledged while out: kept",
         [&] {
             ASSERT_TRUE(book.Acknowledge("battery_temp_c", "ana", kT + 10'000));
             // The red value is told again with no new frame: the alarm stays acknowledged and the
             // red count stays at 2.
             book.Latest(Battery(L::Red, -20), kT + 10'000);
         },
         "acknowledged", "red", -20, -20, 2},
        {"then back: cleared", [&] { judge(kT + 11'000, L::Green, 10); }, "", "", 0, 0, 2},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        const auto open = book.Open();
        EXPECT_EQ(toldRed.size(), step.toldRed);
        if (*step.state == '\0') {
            EXPECT_TRUE(open.empty());
            EXPECT_TRUE(kept.OpenAlarms().empty());
            continue;
        }
        ASSERT_EQ(open.size(), 1u);
        // A minute on is past the last step, at 11 s, and inside the 30 minutes of shelving begun
        // at 7 s. So "raised" for the alarm of 9 s also shows that it did not take over the
        // shelving of the one cleared before it.
        EXPECT_EQ(AlarmStateName(open[0], kT + kMinute), std::string(step.state));
        EXPECT_EQ(open[0].level, step.level);
        EXPECT_EQ(open[0].value, step.value);
        EXPECT_EQ(open[0].worstValue, step.worst);
        // What the store holds is what the book holds.
        const auto stored = kept.OpenAlarms();
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(AlarmJson(stored[0], kT), AlarmJson(open[0], kT));
    }
}

TEST_F(Alarms, ShelvingEndsAndAlarmsOutliveARestart) {
    {
        store::SqliteHealthStore kept(path_);
        AlarmBook book(kept, LimitsTable());
        book.Frame(kT, Battery(LimitState::Yellow, -4.7));
        book.Latest(Battery(LimitState::Yellow, -4.7), kT);
        ASSERT_TRUE(book.Acknowledge("battery_temp_c", "ana", kT + 1000));
        ASSERT_TRUE(book.Shelve("battery_temp_c", 30, kT + 2000));
        // No alarm is open for this field, so both calls are refused.
        EXPECT_FALSE(book.Shelve("radiation_usv_h", 30, kT + 2000));
        EXPECT_FALSE(book.Acknowledge("radiation_usv_h", "ana", kT + 2000));
    }
    store::SqliteHealthStore kept(path_);
    AlarmBook book(kept, LimitsTable());
    const auto open = book.Open();
    ASSERT_EQ(open.size(), 1u);
    // Shelved at kT + 2000 for 30 minutes, or 1,800,000 ms, the alarm is shelved until
    // 1725409824000. A millisecond earlier it still is; at that very time, below, it is
    // acknowledged again.
    EXPECT_EQ(AlarmJson(open[0], kT + 2000 + 30 * kMinute - 1),
              "{\"field\":\"battery_temp_c\",\"level\":\"yellow\",\"state\":\"shelved\","
              "\"value\":-4.7,\"worst_value\":-4.7,\"time\":1725408022000,"
              "\"frame_time\":1725408022000,\"acknowledged_by\":\"ana\","
              "\"acknowledged_at\":1725408023000,\"shelved_until\":1725409824000}");
    EXPECT_EQ(AlarmStateName(open[0], kT + 2000 + 30 * kMinute), std::string("acknowledged"));
}

}  // namespace
}  // namespace velkor::server
