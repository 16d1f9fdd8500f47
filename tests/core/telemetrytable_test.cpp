// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetrytable.h"

#include <gtest/gtest.h>

#include "failure.h"
#include "heardframes.h"
#include "rxdate.h"
#include "satframes.h"
#include "tablecolumns.h"

namespace velkor {
namespace {

using test::Beacon;
using test::BeaconBytes;
using test::ByteVector;
using test::ColumnNamed;

// A capture as the table sees it, built in the test: frames with the stamps
// of their reception second (or none).
class ListSource : public FrameSource {
  public:
    // Adds the beacon with this frame number, received at `seconds` (none: unstamped).
    ListSource& Add(std::uint16_t frameNumber, std::optional<std::int64_t> seconds) {
        // All other fields keep their defaults, so two calls with the same number give the same
        // bytes. That is how the tests make one frame heard by two captures.
        Beacon beacon;
        beacon.frameNumber = frameNumber;
        return AddFrame(BeaconBytes(beacon), seconds);
    }
    ListSource& AddFrame(ByteVector frame, std::optional<std::int64_t> seconds) {
        // Both lists grow together: a frame and its stamp share one index, so an unstamped frame
        // still needs an entry, an empty one.
        frames_.push_back(std::move(frame));
        // Stamps are in milliseconds: 1725451200 becomes 1725451200000. The cast expects a time
        // that is not negative.
        stamps_.push_back(seconds ? test::StampData(static_cast<std::uint64_t>(*seconds) * 1000)
                                  : ByteVector{});
        return *this;
    }
    std::size_t FrameCount() const override { return frames_.size(); }
    Bytes Frame(std::size_t index) const override { return frames_[index]; }
    Bytes Stamp(std::size_t index) const override { return stamps_[index]; }

  private:
    std::vector<ByteVector> frames_, stamps_;
};

// Noon UTC. The tests write every reception time as an offset from it in seconds.
constexpr std::int64_t kT = 1725451200;  // a pass on 4 September 2024

// What the tests compare of a table row. `source` is the index, in the list given to the table, of
// the capture the row is shown from; `captures` is how many captures hold the frame. A failure
// prints {2, 1, 1} as `#2 of 1 x1`.
struct Shown {
    int frameNumber;  // the beacon's own frame number
    std::size_t source;
    std::uint32_t captures;
    bool operator==(const Shown&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Shown& s) {
    return out << "#" << s.frameNumber << " of " << s.source << " x" << s.captures;
}

// Reads the table back through its public calls and checks on the way that rows are numbered from
// 1 without a gap, whatever the caller goes on to compare.
std::vector<Shown> RowsOf(const TelemetryTable& table) {
    std::vector<Shown> rows;
    for (std::size_t row = 0; row < table.RowCount(); ++row) {
        const TelemetryRow r = table.Row(row);
        EXPECT_EQ(r.number, static_cast<std::int64_t>(row + 1)) << "row " << row;
        // The frame number is stored low byte first in bytes 22 and 23, so 07 00 reads as 7.
        rows.push_back({r.frame[22] | r.frame[23] << 8, table.SourceOf(row), r.captures});
    }
    return rows;
}

// The order of `sources` matters: it gives the indices used in `rows` and settles ties between
// receptions in the same second.
struct MergeCase {
    std::string what;
    std::vector<ListSource> sources;
    std::vector<Shown> rows;
};

// An unstamped frame takes the time of the one before it in its capture. With 1 at kT, 2 unstamped
// and 3 at kT + 30, frame 2 goes ahead of another capture's frame at kT + 5. The same rule decides
// the unstamped copy: it counts as heard at kT, earlier than the stamped one at kT + 10, so the
// row names source 1.
TEST(TelemetryTable, MergesCapturesInReceptionOrder) {
    const auto none = std::nullopt;
    // A row names the capture that heard the frame first: 1 at kT + 2 in source 0 and at kT + 1 in
    // source 1 gives {1, 1, 2}. On equal times the earlier source is named. Copies join up to 300
    // seconds apart, so 301 seconds make a second row. Within a single capture nothing is joined
    // or reordered.
    const MergeCase cases[] = {
        {"one capture is shown in its own order, even where its clock went back",
         {ListSource().Add(1, kT + 20).Add(2, kT + 10).Add(3, none)},
         {{1, 0, 1}, {2, 0, 1}, {3, 0, 1}}},
        {"one capture holding a frame twice shows it twice",
         {ListSource().Add(1, kT).Add(1, kT + 1)},
         {{1, 0, 1}, {1, 0, 1}}},
        {"two stations' frames interleave by reception time",
         {ListSource().Add(1, kT).Add(3, kT + 20), ListSource().Add(2, kT + 10).Add(4, kT + 30)},
         {{1, 0, 1}, {2, 1, 1}, {3, 0, 1}, {4, 1, 1}}},
        {"the same frame heard by two stations is shown once, at its first reception",
         {ListSource().Add(1, kT + 2).Add(2, kT + 12),
          ListSource().Add(1, kT + 1).Add(2, kT + 12).Add(3, kT + 22)},
         {{1, 1, 2}, {2, 0, 2}, {3, 1, 1}}},
        {"the same bytes five minutes apart are two frames; five minutes is still one",
         {ListSource().Add(1, kT).Add(2, kT), ListSource().Add(2, kT + 300).Add(1, kT + 301)},
         {{1, 0, 1}, {2, 0, 2}, {1, 1, 1}}},
        {"a capture given three times shows each frame once, held three times",
         {ListSource().Add(1, kT).Add(2, kT + 10), ListSource().Add(1, kT).Add(2, kT + 10),
          ListSource().Add(1, kT).Add(2, kT + 10)},
         {{1, 0, 3}, {2, 0, 3}}},
        {"a frame without a reception time stays after the previous one of its capture",
         {ListSource().Add(1, kT).Add(2, none).Add(3, kT + 30),
          ListSource().Add(4, kT + 5).Add(5, kT + 20)},
         {{1, 0, 1}, {2, 0, 1}, {4, 1, 1}, {5, 1, 1}, {3, 0, 1}}},
        {"frames without a reception time before any other come first",
         {ListSource().Add(4, kT), ListSource().Add(1, none).Add(2, none).Add(3, kT + 5)},
         {{1, 1, 1}, {2, 1, 1}, {4, 0, 1}, {3, 1, 1}}},
        {"an unstamped copy counts as heard again near its predecessor's time",
         {ListSource().Add(1, kT).Add(2, kT + 10), ListSource().Add(1, kT).Add(2, none)},
         {{1, 0, 2}, {2, 1, 2}}},
        {"frames of one second from several captures are taken in the captures' order",
         {ListSource().Add(3, kT + 5), ListSource().Add(1, kT).Add(4, kT + 5).Add(6, kT + 9),
          ListSource().Add(2, kT).Add(5, kT + 5)},
         {{1, 1, 1}, {2, 2, 1}, {3, 0, 1}, {4, 1, 1}, {5, 2, 1}, {6, 1, 1}}},
        {"no capture, no row", {}, {}},
    };
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<const FrameSource*> sources;
        // By reference, so that the pointers lead to the case's own sources, which outlive the
        // table, and not to copies gone after each turn.
        for (const ListSource& source : c.sources) sources.push_back(&source);
        const TelemetryTable table(sources);
        EXPECT_EQ(RowsOf(table), c.rows);
    }
}

TEST(TelemetryTable, RefusesMoreSourcesThanItsRowsCanName) {
    const HeardFrames station;
    // One station listed 65,535 times: the limit concerns the number of sources, so a single
    // object is enough to reach it. One more must throw.
    std::vector<const FrameSource*> sources(65'535, &station);
    EXPECT_NO_THROW(TelemetryTable{sources});
    sources.push_back(&station);
    EXPECT_THROW(TelemetryTable{sources}, std::length_error);
}

TEST(TelemetryTable, FramesASourceGainsAreAddedAtTheEnd) {
    ListSource recorded, live;
    recorded.Add(1, kT).Add(2, kT + 10);
    live.Add(2, kT + 10);
    // The table is given pointers and reads the sources again in Update, so both must live as long
    // as it does.
    TelemetryTable table({&recorded, &live});
    EXPECT_EQ(RowsOf(table), (std::vector<Shown>{{1, 0, 1}, {2, 0, 2}}));
    live.Add(3, kT + 20).Add(4, kT + 30);
    table.Update();
    EXPECT_EQ(RowsOf(table), (std::vector<Shown>{{1, 0, 1}, {2, 0, 2}, {3, 1, 1}, {4, 1, 1}}));
    // RxTime counts rows from 0, so 3 is the fourth row, frame 4.
    EXPECT_EQ(table.RxTime(3), kT + 30);
}

TEST(TelemetryTable, OneCaptureHasNoCapturesColumnSeveralHaveIt) {
    ListSource a, b;
    // Looks for the column by its kind, so the check depends neither on its title nor on its
    // position.
    const auto hasCaptures = [](const TelemetryTable& table) {
        return std::ranges::any_of(table.Columns(), [](const TelemetryColumn& column) {
            return column.kind == ColumnKind::Captures;
        });
    };
    // Both sources are empty: the number of sources decides about the column, not what they have
    // heard.
    EXPECT_FALSE(hasCaptures(TelemetryTable({&a})));
    EXPECT_TRUE(hasCaptures(TelemetryTable({&a, &b})));
}

TEST(Summarize, CountsTheRowsAndTheirReceptionTimeSpan) {
    Beacon typeTwo, cut;
    typeTwo.messageType = 2;
    // Reports 9 data frames while holding 3, so that `frames` can be told apart from a count of
    // rows.
    class Mixed : public ListSource {
      public:
        std::uint64_t DataFrameCount() const override { return 9; }
    } mixed;
    // The times are deliberately out of order and one is absent: `first` and `last` must be the
    // smallest and largest time, not those of the first and last row.
    mixed.Add(1, kT + 50).Add(2, std::nullopt).Add(3, kT - 5);
    ListSource copy;
    copy.Add(1, kT + 50);
    const TelemetryTable table({&mixed, &copy});
    const TableSummary summary = Summarize(table);
    EXPECT_EQ(summary.frames, 9u);
    // Four receptions make three rows, because the copy's frame 1 joins the one received in the
    // same second. That row is the one counted in `heardAgain`.
    EXPECT_EQ(summary.satelliteFrames, 3u);
    EXPECT_EQ(summary.heardAgain, 1u);
    EXPECT_EQ(summary.otherTypes, 0u);
    EXPECT_EQ(summary.undecodable, 0u);
    EXPECT_EQ(summary.first, kT - 5);
    EXPECT_EQ(summary.last, kT + 50);
}

// Sources of raw frames, for counts by kind.
class RawSource : public FrameSource {
  public:
    explicit RawSource(std::vector<ByteVector> frames) : frames_(std::move(frames)) {}
    std::size_t FrameCount() const override { return frames_.size(); }
    Bytes Frame(std::size_t index) const override { return frames_[index]; }
    // Without stamps no row has a reception time, which is why the summary below expects kNoTime.
    Bytes Stamp(std::size_t) const override { return {}; }

  private:
    std::vector<ByteVector> frames_;
};

TEST(Summarize, CountsOtherTypesAndFramesTheWindowCannotDecode) {
    Beacon typeTwo;
    typeTwo.messageType = 2;
    const ByteVector full = BeaconBytes(Beacon{});
    // One whole beacon, one of type 2, and the whole one cut to 40 and to 20 bytes. Each is a row,
    // but the two cut ones count as undecodable and the type 2 one only as another type.
    const RawSource source({full, BeaconBytes(typeTwo), ByteVector(full.begin(), full.begin() + 40),
                            ByteVector(full.begin(), full.begin() + 20)});
    const TableSummary summary = Summarize(TelemetryTable({&source}));
    EXPECT_EQ(summary.satelliteFrames, 4u);
    EXPECT_EQ(summary.otherTypes, 1u);
    EXPECT_EQ(summary.undecodable, 2u);
    EXPECT_EQ(summary.first, kNoTime);
}

TEST(StatsOf, GivesLatestMinimumAndMaximumOfAColumn) {
    std::vector<ByteVector> frames;
    // The words are signed tenths of a degree: 0x0019 is 25, so 2.5, and 0xFF38 is -200 in 16
    // bits, so -20.0.
    for (const std::uint16_t obc : {0x0019, 0xFF38, 0x0064}) {  // 2.5, -20.0, 10.0 °C
        Beacon beacon;
        beacon.words[0] = obc;
        frames.push_back(BeaconBytes(beacon));
    }
    Beacon typeTwo;
    typeTwo.messageType = 2;
    frames.push_back(BeaconBytes(typeTwo));  // holds no temperature
    const RawSource source(frames);
    const TelemetryTable table({&source});
    const std::size_t column = ColumnNamed(table, "obc_temp_c");
    const ColumnStats stats = StatsOf(table, column);
    // The type 2 row adds no value. `latest` is therefore the third row's 10.0, although a row
    // follows it.
    EXPECT_EQ(stats.count, 3u);
    EXPECT_DOUBLE_EQ(stats.latest, 10.0);
    EXPECT_DOUBLE_EQ(stats.min, -20.0);
    EXPECT_DOUBLE_EQ(stats.max, 10.0);
}

// One string holds every field, so a single comparison covers the whole summary and a failure
// shows both sides in full.
std::string Text(const TableSummary& s) {
    return "frames " + std::to_string(s.frames) + ", rows " + std::to_string(s.satelliteFrames) +
           ", other types " + std::to_string(s.otherTypes) + ", not decodable " +
           std::to_string(s.undecodable) + ", heard again " + std::to_string(s.heardAgain) +
           ", from " + std::to_string(s.first) + " to " + std::to_string(s.last);
}

// std::to_string writes six decimals, so differences smaller than that are not seen.
std::string Text(const ColumnStats& s) {
    return std::to_string(s.count) + " values, latest " + std::to_string(s.latest) + ", " +
           std::to_string(s.min) + " to " + std::to_string(s.max);
}

// Kept up step by step as a live source grows, the statistics are those of
// every row counted at once, also when a row already taken is heard by
// another capture, a clock goes back, or a column is first asked for late.
TEST(TableStatistics, KeptUpAsTheTableGrowsEqualsCountingEveryRow) {
    const auto temperature = [](std::uint16_t word, std::uint8_t messageType = 1) {
        Beacon beacon;
        beacon.words[0] = word;
        beacon.messageType = messageType;
        return BeaconBytes(beacon);
    };
    // Used by both captures: the bytes must be identical for the second reception to join the
    // first row.
    const ByteVector shared = temperature(0x0050);
    const ByteVector whole = temperature(0x0010);
    struct Step {
        const char* name;
        std::vector<std::pair<ByteVector, std::optional<std::int64_t>>> live, other;
        bool askTemperature;  // ask for the temperature's statistics from this step on
    };
    // The second step adds no row but changes one already counted, so looking at new rows alone
    // would miss `heardAgain`. The last step adds nothing, and extending then must change nothing.
    const Step steps[] = {
        {"first frames", {{temperature(0x0019), kT}, {shared, kT + 10}}, {}, false},
        {"the other capture hears a row already taken", {}, {{shared, kT + 12}}, false},
        {"the temperature asked for late", {{temperature(0xFF38), kT + 20}}, {}, true},
        {"unstamped, type 2 and a cut frame",
         {{temperature(0x0064), std::nullopt},
          {temperature(0x0001, 2), kT + 30},
          {ByteVector(whole.begin(), whole.begin() + 40), kT + 31}},
         {},
         true},
        {"a clock gone back", {{temperature(0x0002), kT - 100}}, {}, true},
        {"nothing new", {}, {}, true},
    };
    ListSource live, other;
    TelemetryTable table({&live, &other});
    TableStatistics statistics;
    const std::size_t column = ColumnNamed(table, "obc_temp_c");
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        for (const auto& [frame, time] : step.live) live.AddFrame(frame, time);
        for (const auto& [frame, time] : step.other) other.AddFrame(frame, time);
        table.Update();
        // Must follow Update, which is what brings the sources' new frames into the table.
        statistics.Extend(table);
        EXPECT_EQ(Text(statistics.Summary()), Text(Summarize(table)));
        // First true in the third step, when the table already has rows: the statistics must then
        // take in the earlier 2.5 and 8.0 as well.
        if (step.askTemperature) {
            EXPECT_EQ(Text(statistics.Stats(table, column)), Text(StatsOf(table, column)));
        }
    }
    // The steps did reach every count (the cut frame still holds the temperature).
    const TableSummary& summary = statistics.Summary();
    // Seven rows come from 2 + 0 + 1 + 3 + 1 + 0 in the six steps. The clock gone back sets
    // `first`, the cut frame `last`.
    EXPECT_EQ(Text(summary), Text({.frames = 0,
                                   .satelliteFrames = 7,
                                   .otherTypes = 1,
                                   .undecodable = 1,
                                   .heardAgain = 1,
                                   .first = kT - 100,
                                   .last = kT + 31}));
    // The six values are 2.5, 8.0, -20.0, 10.0, 1.6 from the cut frame and 0.2; the type 2 row has
    // none. `latest` goes by row order, so it is 0.2 although that row has the earliest time.
    EXPECT_EQ(Text(statistics.Stats(table, column)),
              Text({.count = 6, .latest = 0.2, .min = -20.0, .max = 10.0}));
}

TEST(LoadCaptureFrames, LoadsAsTheWindowAndKeepsWhatWasCompleteBeforeACut) {
    test::TempDir folder;
    const ByteVector whole = test::Join({test::StampFrame(1725451200000), test::BeaconFrame({}),
                                         test::OtherStationFrame(), test::StampFrame(1725451210000),
                                         test::BeaconFrame({})});
    CaptureFrames frames;
    std::uint64_t lastReported = 0;
    const auto progress = [&](std::uint64_t done, std::uint64_t total) {
        EXPECT_LE(done, total);
        lastReported = done;
    };
    // The result counts data frames: two beacons and another station's frame. The two stamps are
    // left out, and the other station's frame is not among the two the source gives below.
    EXPECT_EQ(LoadCaptureFrames(folder.Write("whole.kss", whole), frames, progress), 3u);
    EXPECT_EQ(lastReported, whole.size());
    const CaptureSource source(frames, 3);
    ASSERT_EQ(source.FrameCount(), 2u);
    // The second beacon carries the stamp right before it, turned from milliseconds into seconds.
    EXPECT_EQ(RxTimeOf(source.Stamp(1)), 1725451210);
    EXPECT_TRUE(std::ranges::equal(source.Frame(0), BeaconBytes({})));

    // Adds the opening C0 of a frame, its command byte and one byte of data, with no closing C0.
    const ByteVector cut = test::Join({whole, {0xC0, 0x00, 0x86}});
    EXPECT_THROW(LoadCaptureFrames(folder.Write("cut.kss", cut), frames, {}), IoError);
    // Two, not four: the frames read before the cut are kept, but not added to those of the
    // previous load.
    EXPECT_EQ(CaptureSource(frames).FrameCount(), 2u);
    // An empty file is no error. It loads nothing and clears what was there.
    EXPECT_EQ(LoadCaptureFrames(folder.Write("empty.kss", {}), frames, {}), 0u);
    EXPECT_EQ(CaptureSource(frames).FrameCount(), 0u);
}

// A long merge says how far it got, and whoever is told can stop it.
TEST(TelemetryTable, AMergeTellsItsProgressAndCanBeStopped) {
    constexpr std::size_t kFrames = 40000;
    ListSource source;
    for (std::size_t n = 0; n < kFrames; ++n) {
        // 40,000 fits in 16 bits, so every frame number is different and the cast loses nothing.
        source.Add(static_cast<std::uint16_t>(n), kT + static_cast<std::int64_t>(n));
    }
    std::vector<std::pair<std::size_t, std::size_t>> told;
    const TelemetryTable table(
        {&source}, [&](std::size_t taken, std::size_t total) { told.emplace_back(taken, total); });
    EXPECT_EQ(table.RowCount(), kFrames);
    // Progress is told after every 16,384 frames taken. The third time would be at 49,152, beyond
    // the 40,000 there are, and the end itself is not told.
    const std::vector<std::pair<std::size_t, std::size_t>> expected = {{16384, kFrames},
                                                                       {32768, kFrames}};
    EXPECT_EQ(told, expected);

    // A type of the test's own: catching it proves that the callback's exception leaves the
    // constructor unchanged.
    struct Stop {};
    EXPECT_THROW(TelemetryTable({&source}, [](std::size_t, std::size_t) { throw Stop{}; }), Stop);
}

// A capture larger than the memory there is fails at once, before anything is
// read, and the frames loaded before stay.
TEST(LoadCaptureFrames, ACaptureLargerThanTheMemoryFailsBeforeReading) {
    test::TempDir folder;
    CaptureFrames frames;
    ASSERT_EQ(LoadCaptureFrames(folder.Write("pass.kss", test::BeaconFrame({})), frames, {}), 1u);
    // 64 GiB in a sparse file, which takes up hardly any disk space. The shift needs the 64-bit
    // type, since the result does not fit in an int.
    const std::string huge = folder.Sparse("huge.kss", std::uint64_t{64} << 30);
    EXPECT_THROW(LoadCaptureFrames(huge, frames, {}), OutOfMemory);
    // The refused load leaves the earlier beacon in place, unlike the cut and empty files above,
    // whose loads replace what was there.
    EXPECT_EQ(CaptureSource(frames).FrameCount(), 1u);
}

}  // namespace
}  // namespace velkor
