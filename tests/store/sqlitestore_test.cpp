// SPDX-License-Identifier: GPL-3.0-or-later
#include "sqlitestore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

#include "fixtures.h"
#include "rollups.h"
#include "satframes.h"
#include "sqlite.h"

namespace velkor::store {
namespace {

using test::ByteVector;

// Checks how the SQLite store merges receptions into frames, numbers them and reads them back by
// time or by number. Submissions are built around one fixed instant, with the frame number
// deciding the bytes, so a test controls merging through station, time and number. Add tells
// whether the frame and the reception were new, and small helpers collect what the store's
// callbacks deliver into vectors that can be compared. Where a test has to see what is really in
// the database, it closes the store by ending a block and opens the same path again.
constexpr std::int64_t kNoon = 1'700'000'000'000;  // 2023-11-14, in ms

// Only the frame number is set, so equal numbers give equal bytes. The merging tests rely on this
// to make two stations hear the same frame.
ByteVector Beacon(std::uint16_t frameNumber) {
    test::Beacon beacon;
    beacon.frameNumber = frameNumber;
    return test::BeaconBytes(beacon);
}

// The bearing is the same in every submission: no azimuth, but an elevation of 10.5. Reading back
// thus covers both an absent and a present optional value.
Submission Heard(const ByteVector& frame, const std::string& station, std::int64_t timeMs,
                 double latitude = 50, double longitude = 14) {
    return {43017, frame, {station, timeMs, latitude, longitude, std::nullopt, 10.5, "1.3"}};
}

// Asks for the widest range there is. The end of a range is exclusive, so only a reception at
// INT64_MAX itself would be left out.
std::vector<StoredReception> AllReceptions(const FrameStore& store) {
    std::vector<StoredReception> all;
    store.ForEachReception(INT64_MIN, INT64_MAX,
                           [&](const StoredReception& reception) { all.push_back(reception); });
    return all;
}

std::vector<StoredFrame> AllFrames(const FrameStore& store) {
    std::vector<StoredFrame> all;
    store.ForEachFrame(INT64_MIN, INT64_MAX,
                       [&](const StoredFrame& frame) { all.push_back(frame); });
    return all;
}

class SqliteStoreTest : public ::testing::Test {
  protected:
    test::TempDir dir_;
    // Initialized from `dir_`, which must therefore stay declared before it. Each test has its own
    // fixture object, and so starts without a database.
    std::string path_ = dir_.File("frames.db");
};

// Which receptions become one frame: the rule of the telemetry table's merge.
TEST_F(SqliteStoreTest, ReceptionsAreOneFrameWhenTheTableWouldMergeThem) {
    struct Case {
        const char* name;
        std::string secondStation;
        std::int64_t secondAfterMs;
        std::uint16_t secondFrameNumber;
        bool oneFrame;
    };
    const Case cases[] = {
        {"another station, same second", "OK2B", 0, 1, true},
        {"another station, five minutes later", "OK2B", 300'000, 1, true},
        {"another station, five minutes and a second later", "OK2B", 301'000, 1, false},
        {"another station, earlier", "OK2B", -200'000, 1, true},
        {"another station, other bytes", "OK2B", 0, 2, false},
        {"the same station again, six minutes later", "OK1A", 360'000, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        SqliteStore store(dir.File("frames.db"));
        const Added first = store.Add(Heard(Beacon(1), "OK1A", kNoon));
        const Added second =
            store.Add(Heard(Beacon(c.secondFrameNumber), c.secondStation, kNoon + c.secondAfterMs));
        EXPECT_TRUE(first.newFrame);
        EXPECT_TRUE(second.newReception);
        EXPECT_EQ(second.newFrame, !c.oneFrame);
        EXPECT_EQ(second.frameId == first.frameId, c.oneFrame);
        EXPECT_EQ(store.FrameCount(), c.oneFrame ? 1u : 2u);
        EXPECT_EQ(AllReceptions(store).size(), 2u);
    }
}

TEST_F(SqliteStoreTest, AReceptionSentAgainIsKeptOnce) {
    SqliteStore store(path_);
    const Added first = store.Add(Heard(Beacon(1), "OK1A", kNoon));
    const Added again = store.Add(Heard(Beacon(1), "OK1A", kNoon));
    EXPECT_EQ(again.frameId, first.frameId);
    EXPECT_FALSE(again.newFrame);
    EXPECT_FALSE(again.newReception);
    EXPECT_EQ(AllReceptions(store).size(), 1u);
    EXPECT_EQ(store.Stations({}, 10).at(0).frames, 1u);
}

// The same station sending the same bytes within five minutes of its
// reception of them (a second decoder, a recording sent again) has one
// reception, at the earliest time it sent.
TEST_F(SqliteStoreTest, AStationSendingTheSameBytesAgainHasOneReception) {
    struct Case {
        const char* name;
        std::int64_t againAfterMs;
        bool oneReception;
    };
    const Case cases[] = {
        {"the same time", 0, true},
        {"1 ms later", 1, true},
        {"8 ms later", 8, true},
        {"five minutes later", 300'000, true},
        {"five minutes and a second later", 301'000, false},
        {"1 ms earlier", -1, true},
        {"four minutes earlier", -240'000, true},
        {"six minutes earlier", -360'000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        SqliteStore store(dir.File("frames.db"));
        const Added first = store.Add(Heard(Beacon(1), "OK1A", kNoon));
        const Added again = store.Add(Heard(Beacon(1), "OK1A", kNoon + c.againAfterMs));
        EXPECT_EQ(again.newReception, !c.oneReception);
        EXPECT_EQ(again.frameId == first.frameId, c.oneReception);
        const auto receptions = AllReceptions(store);
        ASSERT_EQ(receptions.size(), c.oneReception ? 1u : 2u);
        const std::int64_t earliest = std::min(kNoon, kNoon + c.againAfterMs);
        EXPECT_EQ(receptions.front().reception.timeMs, earliest);
        EXPECT_EQ(AllFrames(store).front().timeMs, earliest);
        const Station station = store.Stations({}, 10).at(0);
        EXPECT_EQ(station.frames, receptions.size());
        EXPECT_EQ(station.firstMs, earliest);
    }
}

// A station's reception is found by its own time, not only by the frame's
// first: here another station heard the frame four minutes before it.
TEST_F(SqliteStoreTest, AStationsReceptionIsFoundLateInAFrame) {
    SqliteStore store(path_);
    const Added first = store.Add(Heard(Beacon(1), "DL9X", kNoon));
    store.Add(Heard(Beacon(1), "OK1A", kNoon + 240'000));
    const Added again = store.Add(Heard(Beacon(1), "OK1A", kNoon + 480'000));
    EXPECT_EQ(again.frameId, first.frameId);
    EXPECT_FALSE(again.newReception);
    EXPECT_EQ(store.FrameCount(), 1u);
    EXPECT_EQ(AllReceptions(store).size(), 2u);
}

// The count of frames is kept as they are added, not counted per call: it
// grows by new frames only, and a store opened again starts from the count
// on disk.
TEST_F(SqliteStoreTest, TheFrameCountGrowsByNewFramesOnly) {
    const struct {
        const char* name;
        Submission submission;
        std::uint64_t frames;  // after it
    } kSteps[] = {
        {"a first frame", Heard(Beacon(1), "OK1A", kNoon), 1},
        {"sent again", Heard(Beacon(1), "OK1A", kNoon), 1},
        {"sent again earlier", Heard(Beacon(1), "OK1A", kNoon - 2000), 1},
        {"heard by another station", Heard(Beacon(1), "DL9X", kNoon + 1000), 1},
        {"other bytes", Heard(Beacon(2), "OK1A", kNoon + 20'000), 2},
        {"the same bytes an hour later", Heard(Beacon(1), "OK1A", kNoon + 3'600'000), 3},
    };
    {
        SqliteStore store(path_);
        EXPECT_EQ(store.FrameCount(), 0u);
        for (const auto& step : kSteps) {
            SCOPED_TRACE(step.name);
            store.Add(step.submission);
            EXPECT_EQ(store.FrameCount(), step.frames);
            EXPECT_EQ(AllFrames(store).size(), step.frames);
        }
    }
    SqliteStore again(path_);
    EXPECT_EQ(again.FrameCount(), 3u);
    again.Add(Heard(Beacon(3), "OK1A", kNoon + 40'000));
    EXPECT_EQ(again.FrameCount(), 4u);
}

TEST_F(SqliteStoreTest, EverythingIsReadBackAfterReopening) {
    {
        SqliteStore store(path_);
        store.Add(Heard(Beacon(1), "OK1A", kNoon, 50.1, 14.4));
        store.Add(Heard(Beacon(1), "DL9X", kNoon + 1500, 48.5, -11.25));
        store.Add(Heard(Beacon(2), "OK1A", kNoon + 20'000, 50.1, 14.4));
    }
    const SqliteStore store(path_);
    const auto frames = AllFrames(store);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].frame, Beacon(1));
    EXPECT_EQ(frames[0].receptions, 2u);
    EXPECT_EQ(frames[0].timeMs, kNoon);
    EXPECT_EQ(frames[1].frame, Beacon(2));

    const auto receptions = AllReceptions(store);
    ASSERT_EQ(receptions.size(), 3u);
    const Reception& dl = receptions[1].reception;
    EXPECT_EQ(dl.station, "DL9X");
    EXPECT_EQ(dl.timeMs, kNoon + 1500);
    EXPECT_DOUBLE_EQ(dl.latitude, 48.5);
    EXPECT_DOUBLE_EQ(dl.longitude, -11.25);
    EXPECT_FALSE(dl.azimuth);
    EXPECT_EQ(dl.elevation, 10.5);
    EXPECT_EQ(dl.version, "1.3");
    EXPECT_EQ(receptions[1].frameId, frames[0].id);

    const auto latest = store.LatestFrames(1, kNoon + 20'000);
    ASSERT_EQ(latest.size(), 1u);
    EXPECT_EQ(latest[0].frame, Beacon(2));
    // A moment earlier the newer frame is still ahead of the clock.
    const auto before = store.LatestFrames(2, kNoon + 19'999);
    ASSERT_EQ(before.size(), 1u);
    EXPECT_EQ(before[0].frame, Beacon(1));
}

TEST_F(SqliteStoreTest, AStationIsDescribedByItsReceptions) {
    SqliteStore store(path_);
    store.Add(Heard(Beacon(2), "OK1A", kNoon + 60'000, 50, 14));
    // Sent late, after the newer one: the place stays the newer reception's.
    store.Add(Heard(Beacon(1), "OK1A", kNoon, 51, 15));
    store.Add(Heard(Beacon(1), "DL9X", kNoon + 1000, 48, 11));
    EXPECT_TRUE(store.KnowsStation("OK1A"));
    EXPECT_FALSE(store.KnowsStation("OK1"));  // a callsign, not its beginning
    EXPECT_FALSE(store.KnowsStation("G4XYZ"));
    const auto stations = store.Stations({}, 10);
    ASSERT_EQ(stations.size(), 2u);
    EXPECT_EQ(stations[1].callsign, "DL9X");  // heard before OK1A's last
    const Station& ok = stations[0];
    EXPECT_EQ(ok.callsign, "OK1A");
    EXPECT_EQ(ok.frames, 2u);
    EXPECT_EQ(ok.firstMs, kNoon);
    EXPECT_EQ(ok.lastMs, kNoon + 60'000);
    EXPECT_DOUBLE_EQ(ok.latitude, 50);
    EXPECT_DOUBLE_EQ(ok.longitude, 14);
}

// Pages of stations, most recently heard first and by callsign among those
// heard at once, each page starting after the last one's end.
TEST_F(SqliteStoreTest, StationsAreReadInPagesHeardLastFirst) {
    SqliteStore store(path_);
    const char* heardAtOnce[] = {"OK1C", "OK1A", "OK1B"};
    for (const char* callsign : heardAtOnce) store.Add(Heard(Beacon(1), callsign, kNoon));
    store.Add(Heard(Beacon(2), "DL9X", kNoon + 60'000));
    store.Add(Heard(Beacon(3), "G4XYZ", kNoon - 60'000));
    EXPECT_EQ(store.StationCount(), 5u);
    std::vector<std::string> order;
    std::optional<StationKey> after;
    for (int page = 0; page < 5; ++page) {
        const auto stations = store.Stations(after, 2);
        if (stations.empty()) break;
        EXPECT_LE(stations.size(), 2u);
        for (const Station& station : stations) order.push_back(station.callsign);
        after = StationKey{stations.back().lastMs, stations.back().callsign};
    }
    EXPECT_EQ(order, (std::vector<std::string>{"DL9X", "OK1A", "OK1B", "OK1C", "G4XYZ"}));
}

TEST_F(SqliteStoreTest, ReadsAreLimitedToTheTimesAsked) {
    SqliteStore store(path_);
    for (std::uint16_t n = 0; n < 10; ++n) store.Add(Heard(Beacon(n), "OK1A", kNoon + n * 1000));
    std::vector<std::int64_t> times;
    store.ForEachFrame(kNoon + 2000, kNoon + 5000,
                       [&](const StoredFrame& frame) { times.push_back(frame.timeMs); });
    // The start is included and the end is not: from 2000 to 5000 gives 2000, 3000 and 4000.
    // Ranges that meet therefore share no frame.
    EXPECT_EQ(times, (std::vector<std::int64_t>{kNoon + 2000, kNoon + 3000, kNoon + 4000}));
    std::size_t receptions = 0;
    // A range one millisecond long still finds the reception at its start.
    store.ForEachReception(kNoon + 9000, kNoon + 9001,
                           [&](const StoredReception&) { ++receptions; });
    EXPECT_EQ(receptions, 1u);
}

struct Numbered {
    std::string station;
    std::int64_t timeMs;
    std::int64_t number;
    // Lets whole vectors be compared, so order, times and numbers are checked in one step.
    bool operator==(const Numbered&) const = default;
};

// `after` is exclusive: passing the last number seen gives only what was stored later.
std::vector<Numbered> ReceptionsSince(const FrameStore& store, std::int64_t after,
                                      std::size_t limit = 1000) {
    std::vector<Numbered> read;
    store.ForEachReceptionSince(after, limit, [&](const StoredReception& stored) {
        read.push_back({stored.reception.station, stored.reception.timeMs, stored.number});
    });
    return read;
}

// A reader that remembers the last number it saw gets every reception once,
// also one sent long after the frame was heard, and nothing twice.
TEST_F(SqliteStoreTest, ReceptionsAreReadOnceInTheOrderTheyWereStored) {
    {
        SqliteStore store(path_);
        // The later time is stored first, so numbers by storing and numbers by time would differ
        // in the expected list.
        store.Add(Heard(Beacon(2), "OK1A", kNoon + 60'000));
        store.Add(Heard(Beacon(1), "DL9X", kNoon));
        store.Add(Heard(Beacon(2), "OK1A", kNoon + 60'000));  // sent again: kept once
        // Another station's reception of a frame already kept.
        store.Add(Heard(Beacon(2), "DL9X", kNoon + 60'400));
        const std::vector<Numbered> all = ReceptionsSince(store, 0);
        const std::vector<Numbered> expected = {
            {"OK1A", kNoon + 60'000, 1}, {"DL9X", kNoon, 2}, {"DL9X", kNoon + 60'400, 3}};
        EXPECT_EQ(all, expected);
        // After number 1 and with a limit of 1, only number 2 is given, although 3 is there as
        // well.
        EXPECT_EQ(ReceptionsSince(store, 1, 1), (std::vector<Numbered>{expected[1]}));
        EXPECT_EQ(ReceptionsSince(store, 3), std::vector<Numbered>{});
    }
    // Numbers go on from the last after reopening: a reader's place holds.
    SqliteStore store(path_);
    // An hour older than anything stored before, yet it gets number 4. A reader going by time
    // would have passed it already; one going by number still finds it.
    store.Add(Heard(Beacon(3), "OK1A", kNoon - 3'600'000));
    EXPECT_EQ(ReceptionsSince(store, 3), (std::vector<Numbered>{{"OK1A", kNoon - 3'600'000, 4}}));
}

// A database kept before receptions were numbered: they are numbered in time
// order when it is opened, and new ones follow them.
TEST_F(SqliteStoreTest, ReceptionsOfAnOlderDatabaseGetNumbersWhenOpened) {
    {
        SqliteStore store(path_);
        store.Add(Heard(Beacon(2), "OK1A", kNoon + 60'000));
        store.Add(Heard(Beacon(1), "DL9X", kNoon));
        store.Add(Heard(Beacon(1), "OK1A", kNoon + 900));
    }
    {
        Connection old(path_, false);
        old.Execute(
            "DROP TABLE frame_count; DROP TABLE rollups; DROP TABLE rollup_backlog; "
            "DROP INDEX receptions_by_station; DROP INDEX receptions_by_number; "
            "ALTER TABLE receptions DROP COLUMN number; "
            "DROP TABLE health_events; DROP TABLE alarms; DROP TABLE health_marks; "
            "PRAGMA user_version = 0;");
    }
    SqliteStore store(path_);
    store.Add(Heard(Beacon(3), "DL9X", kNoon + 120'000));
    const std::vector<Numbered> expected = {{"DL9X", kNoon, 1},
                                            {"OK1A", kNoon + 900, 2},
                                            {"OK1A", kNoon + 60'000, 3},
                                            {"DL9X", kNoon + 120'000, 4}};
    EXPECT_EQ(ReceptionsSince(store, 0), expected);
}

std::vector<Rollup> AllRollups(const FrameStore& store, std::string_view field, std::int64_t span) {
    return store.Rollups(field, span, INT64_MIN, INT64_MAX);
}

// Each plotted field's minutes and hours, written with the frames: a frame
// sent late lands in its own minute, a reception of a frame already kept
// adds nothing, and ties in time keep the order the frames came in.
TEST_F(SqliteStoreTest, FramesAreRolledUpByMinuteAndHourAsTheyAreStored) {
    // The computer's temperature, another in each frame.
    const auto& field =
        *std::ranges::find(PlottedFields(), std::string_view("obc_temp_c"), &TelemetryColumn::name);
    const auto measured = [](std::uint16_t n) {
        test::Beacon beacon;
        beacon.frameNumber = n;
        for (std::size_t w = 0; w < beacon.words.size(); ++w)
            beacon.words[w] = static_cast<std::uint16_t>(n * 7 % 13 * 10 + w);
        return test::BeaconBytes(beacon);
    };
    const auto value = [&](std::uint16_t n) { return *PlottedValue(field, measured(n)); };
    ASSERT_NE(value(1), value(2));
    // Half past an hour: a whole minute.
    const std::int64_t t0 = kNoon / kHourMs * kHourMs + 30 * kMinuteMs;
    SqliteStore store(path_);
    const struct {
        std::uint16_t frame;
        std::int64_t timeMs;
        const char* station;
    } kHeard[] = {
        {1, t0 + 30'000, "OK1A"}, {2, t0 + 10'000, "OK1A"},  {3, t0 + 50'000, "OK1A"},
        {4, t0 + 50'000, "OK1A"}, {1, t0 + 31'000, "DL9X"},  {5, t0 + 70'000, "OK1A"},
        {6, t0 - 1, "OK1A"},      {7, t0 + kHourMs, "OK1A"},
    };
    for (const auto& heard : kHeard)
        store.Add(Heard(measured(heard.frame), heard.station, heard.timeMs));
    const std::int64_t minute = t0, hour = t0 - 30 * kMinuteMs;
    const auto lowest = [&](std::initializer_list<std::pair<std::uint16_t, std::int64_t>> points) {
        std::pair<std::uint16_t, std::int64_t> low = *points.begin(), high = low;
        for (const auto& point : points) {
            if (value(point.first) < value(low.first)) low = point;
            if (value(point.first) > value(high.first)) high = point;
        }
        return std::pair(RollupPoint{low.second, value(low.first)},
                         RollupPoint{high.second, value(high.first)});
    };
    const auto [low, high] =
        lowest({{1, t0 + 30'000}, {2, t0 + 10'000}, {3, t0 + 50'000}, {4, t0 + 50'000}});
    const auto minutes = AllRollups(store, field.name, kMinuteMs);
    ASSERT_EQ(minutes.size(), 4u);
    EXPECT_EQ(minutes[0], (Rollup{minute - kMinuteMs,
                                  1,
                                  {t0 - 1, value(6)},
                                  {t0 - 1, value(6)},
                                  {t0 - 1, value(6)},
                                  {t0 - 1, value(6)}}));
    EXPECT_EQ(minutes[1],
              (Rollup{minute, 4, {t0 + 10'000, value(2)}, low, high, {t0 + 50'000, value(4)}}));
    EXPECT_EQ(minutes[2].startMs, minute + kMinuteMs);
    EXPECT_EQ(minutes[3].startMs, minute + kHourMs);
    const auto hours = AllRollups(store, field.name, kHourMs);
    ASSERT_EQ(hours.size(), 2u);
    EXPECT_EQ(hours[0].startMs, hour);
    EXPECT_EQ(hours[0].count, 6u);
    EXPECT_EQ(hours[0].first, (RollupPoint{t0 - 1, value(6)}));
    EXPECT_EQ(hours[0].last, (RollupPoint{t0 + 70'000, value(5)}));
    EXPECT_EQ(hours[1].count, 1u);
    EXPECT_EQ(store.FirstRollup(field.name, kHourMs), hours.front());
    EXPECT_EQ(store.LastRollup(field.name, kMinuteMs), minutes.back());
    const auto extremes = store.RollupExtremes(field.name, kMinuteMs, minute, INT64_MAX);
    ASSERT_TRUE(extremes);
    EXPECT_EQ(extremes->first, std::min({low.value, value(5), value(7)}));
    EXPECT_EQ(extremes->second, std::max({high.value, value(5), value(7)}));
    EXPECT_FALSE(store.LastRollup("no such field", kMinuteMs));
}

// A database kept before roll-ups is rolled up once, when it is opened, and
// says how far it has come: the roll-ups of a database that had them all along.
TEST_F(SqliteStoreTest, ADatabaseKeptBeforeRollupsIsRolledUpWhenOpened) {
    const auto& fields = PlottedFields();
    std::vector<std::vector<Rollup>> expected;
    {
        SqliteStore store(path_);
        for (std::uint16_t n = 0; n < 300; ++n)
            store.Add(Heard(Beacon(n), n % 2 ? "OK1A" : "DL9X", kNoon + n * 7'000));
        for (const auto& field : fields) {
            for (const std::int64_t span : {kMinuteMs, kHourMs})
                expected.push_back(AllRollups(store, field.name, span));
        }
    }
    ASSERT_GT(expected.front().size(), 10u);
    {
        Connection old(path_, false);
        old.Execute(
            "DROP TABLE frame_count; DROP TABLE rollups; DROP TABLE rollup_backlog; "
            "PRAGMA user_version = 4;");
    }
    std::vector<std::string> told;
    const auto tell = [&told](const std::string& note) { told.push_back(note); };
    for (const char* opening : {"first", "again"}) {
        SCOPED_TRACE(std::string("opened ") + opening);
        const SqliteStore store(path_, nullptr, tell);
        EXPECT_EQ(store.FrameCount(), 300u) << "counted once, when the count was not kept yet";
        std::size_t i = 0;
        for (const auto& field : fields) {
            for (const std::int64_t span : {kMinuteMs, kHourMs}) {
                SCOPED_TRACE(std::string(field.name) + " by " + std::to_string(span) + " ms");
                EXPECT_EQ(AllRollups(store, field.name, span), expected[i++]);
            }
        }
        // Once: opened again, nothing is rolled up twice.
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told.back(), "rolling up the frames kept before: 300 of 300 frame numbers");
    }
}

// Many threads at once: every acknowledged frame is there, each once.
TEST_F(SqliteStoreTest, ConcurrentSubmissionsAreAllKept) {
    constexpr int kThreads = 16, kEach = 50;
    {
        SqliteStore store(path_);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            // `t` is captured by value because the loop goes on changing it; `store` by reference,
            // as the threads are joined before the block closes it.
            threads.emplace_back([&store, t] {
                for (int i = 0; i < kEach; ++i) {
                    // Gives each thread its own 50 numbers, 0 to 799 overall, so no two threads
                    // send the same frame. The second station's reception 5 ms later merges with
                    // the first, making 800 frames and 1600 receptions.
                    const auto n = static_cast<std::uint16_t>(t * kEach + i);
                    store.Add(Heard(Beacon(n), "ST" + std::to_string(t), kNoon + n * 10));
                    // Every frame heard by a second station too.
                    store.Add(Heard(Beacon(n), "XX" + std::to_string(t), kNoon + n * 10 + 5));
                }
            });
        }
        // Must come before the block ends: destroying a thread that was not joined ends the
        // program.
        for (auto& thread : threads) thread.join();
    }
    const SqliteStore store(path_);
    EXPECT_EQ(store.FrameCount(), std::uint64_t{kThreads * kEach});
    EXPECT_EQ(AllReceptions(store).size(), std::size_t{2 * kThreads * kEach});
    for (const StoredFrame& frame : AllFrames(store))
        EXPECT_EQ(frame.receptions, 2u) << "frame " << frame.id;
    // Numbered in the order of the commits, none twice, none skipped.
    std::int64_t expected = 0;
    store.ForEachReceptionSince(0, 2 * kThreads * kEach, [&](const StoredReception& stored) {
        EXPECT_EQ(stored.number, ++expected);
    });
    // The callback checks only the receptions it is given; this shows that all 1600 came.
    EXPECT_EQ(expected, 2 * kThreads * kEach);
}

// Submissions without a pause, and a reader that always holds a snapshot of
// the log: the log is still started again from its beginning, so its file
// stays within a bound of its own rather than growing by every frame.
TEST_F(SqliteStoreTest, TheLogStaysBoundedUnderSustainedSubmissions) {
    constexpr int kThreads = 16, kEach = 1500;
    constexpr std::uintmax_t kLogBound = 32u << 20;
    const std::string log = path_ + "-wal";
    SqliteStore store(path_);
    std::atomic<bool> writing{true};
    std::atomic<std::uintmax_t> largestLog{0};
    std::thread reader([&] {
        while (writing) store.LatestFrames(20, INT64_MAX);
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                const int n = t * kEach + i;
                store.Add(Heard(Beacon(static_cast<std::uint16_t>(n)), "ST" + std::to_string(t),
                                kNoon + std::int64_t{n} * 1000));
                std::error_code missing;
                const std::uintmax_t size = std::filesystem::file_size(log, missing);
                if (!missing && size > largestLog) largestLog = size;
            }
        });
    }
    for (auto& writer : writers) writer.join();
    writing = false;
    reader.join();
    EXPECT_EQ(store.FrameCount(), std::uint64_t{kThreads * kEach});
    EXPECT_LT(largestLog.load(), kLogBound) << "the log grew to " << largestLog << " bytes";
}

// One writer per database: a second store on it (another server) is
// refused, naming it, and takes it once the first is gone.
TEST_F(SqliteStoreTest, AStoreIsTheOnlyWriterOfItsDatabase) {
    {
        SqliteStore first(path_);
        first.Add(Heard(Beacon(1), "OK1A", kNoon));
        try {
            SqliteStore second(path_);
            ADD_FAILURE() << "a second store opened the database";
        } catch (const StoreUnavailable& refused) {
            EXPECT_NE(std::string(refused.what()).find(path_ + ": in use by another server"),
                      std::string::npos)
                << refused.what();
        }
        first.Add(Heard(Beacon(2), "OK1A", kNoon + 1000));
    }
    const SqliteStore again(path_);
    EXPECT_EQ(again.FrameCount(), 2u);
}

// A database deleted or replaced while open: what is written to it is not
// what the next start reads, so no frame is acknowledged from then on, and
// the file is named once.
TEST_F(SqliteStoreTest, ADatabaseGoneWhileOpenTakesNoMoreFrames) {
    struct Case {
        const char* name;
        std::string file;  // the file it names
        std::function<void(const std::string& path)> lose;
    };
    const Case cases[] = {
        {"deleted", "frames.db", [](const std::string& path) { std::filesystem::remove(path); }},
        {"its log deleted", "frames.db-wal",
         [](const std::string& path) { std::filesystem::remove(path + "-wal"); }},
        {"another file moved over it", "frames.db",
         [](const std::string& path) {
             { SqliteStore other(path + ".other"); }
             std::filesystem::rename(path + ".other", path);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string path = dir.File("frames.db");
        std::vector<std::string> told;
        SqliteStore store(path, [&told](const std::string& problem) { told.push_back(problem); });
        store.Add(Heard(Beacon(1), "OK1A", kNoon));
        c.lose(path);
        EXPECT_THROW(store.Add(Heard(Beacon(2), "OK1A", kNoon + 1000)), StoreUnavailable);
        EXPECT_THROW(store.Add(Heard(Beacon(3), "OK1A", kNoon + 2000)), StoreUnavailable);
        EXPECT_EQ(store.FrameCount(), 1u) << "a refused frame is not counted";
        ASSERT_EQ(told.size(), 1u);
        EXPECT_TRUE(told[0].starts_with(dir.File(c.file) + ": deleted or replaced")) << told[0];
    }
}

TEST_F(SqliteStoreTest, AStoreThatCannotBeOpenedSaysSo) {
    // The parent folders don't exist, and the store throws its own exception type instead of
    // making them.
    EXPECT_THROW(SqliteStore(dir_.File("missing/folder/frames.db")), StoreUnavailable);
}

// A frame's hash is kept in the database and looked up by later versions: it
// never changes.
TEST_F(SqliteStoreTest, AFramesStoredHashIsTheSameInEveryVersion) {
    { SqliteStore(path_).Add(Heard(test::Hex("C0 DB 00 41 42"), "OK1A", kNoon)); }
    Connection connection(path_, false);
    Statement hash(connection, "SELECT hash FROM frames");
    ASSERT_TRUE(hash.Step());
    EXPECT_EQ(hash.Int(0), -8961823411921230393);
}

}  // namespace
}  // namespace velkor::store
