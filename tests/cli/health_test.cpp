// SPDX-License-Identifier: GPL-3.0-or-later
// velkor-dump --events and --check on captures whose values cross their limits.

#include <gtest/gtest.h>

#include "csv_reader.h"
#include "dump_fixture.h"
#include "eventtable.h"
#include "json_reader.h"

namespace velkor::test {
namespace {

// Builds synthetic captures of stamped beacons whose raw words are set to cross chosen limits,
// then runs velkor-dump on them and compares its output and exit status. Nominal gives a beacon
// inside the limits, a test overwrites single words, and Capture turns the beacons into bytes that
// the fixture's folder holds as a file. The fixture also points the user's configuration folder
// into that scratch folder, so limits come from the program itself, a --limits file or a file the
// test puts there. The expected texts depend on the start time, the ten-second spacing and the raw
// words below, so a change to one of these shifts them.
constexpr std::uint64_t kPassMillis = 1725408022000;  // 2024-09-04T00:00:22Z

// Indices into Beacon::words, matching the order of the list in Nominal; the values are positions,
// so reordering that list means changing them too.
enum Word { kBatteryTemp = 1, kRadiation = 5, kBootCounter = 12 };

// A beacon with its values inside the built-in limits, `second` into the pass.
Beacon Nominal(int second) {
    // The satellite clock and the frame number both follow `second`: 20 gives frame number 502 and
    // a time 20 s after the pass start. The "frame 3" in the expected events is something else,
    // the position in the capture counted from 1.
    Beacon beacon;
    beacon.frameNumber = static_cast<std::uint16_t>(500 + second / 10);
    beacon.satelliteTime = static_cast<std::uint32_t>(kPassMillis / 1000 + second);
    // Raw words before scaling: 150 is shown as 15.0 for battery_temp_c and 10 as 0.10 for
    // radiation_usv_h, while 2400 and 100 appear unscaled as battery_remaining_capacity_mah and
    // boot_counter.
    beacon.words = {200, 150, 100, 180, 200, 10, 8100, 200, 2600, 2400, 5000, 400, 100};
    return beacon;
}

// Beacons each behind its numeric stamp, ten seconds apart.
ByteVector Capture(const std::vector<Beacon>& beacons) {
    ByteVector bytes;
    // The stamps follow the position in the vector, not the beacon's own satellite time. The two
    // agree for Nominal(0), Nominal(10), Nominal(20) and so on; beacons with another spacing need
    // their stamps made by hand.
    int second = 0;
    for (const Beacon& beacon : beacons) {
        const ByteVector stamp =
            StampFrame(kPassMillis + 1000 * static_cast<std::uint64_t>(second));
        const ByteVector frame = BeaconFrame(beacon);
        bytes.insert(bytes.end(), stamp.begin(), stamp.end());
        bytes.insert(bytes.end(), frame.begin(), frame.end());
        second += 10;
    }
    return bytes;
}

// A pass with the battery cold for two frames, a radiation spike and a reboot.
ByteVector TroubledPass() {
    std::vector<Beacon> beacons;
    // The first beacon stays nominal, so the later changes have a green state and a boot counter
    // of 100 to be compared with.
    for (int i = 0; i < 6; ++i) beacons.push_back(Nominal(10 * i));
    // Negative readings are stored as 16-bit two's complement: -47 becomes 65489 and is read back
    // as -4.7, which is yellow; -120 on the next beacon is -12.0, which is red.
    beacons[1].words[kBatteryTemp] = static_cast<std::uint16_t>(-47);
    beacons[2].words[kBatteryTemp] = static_cast<std::uint16_t>(-120);
    beacons[3].words[kRadiation] = 304;
    beacons[4].words[kBootCounter] = 101;
    // The new count has to be repeated here, because Nominal sets 100 again. Two beacons with 101
    // also show that a reboot is reported at the change and not once more while the count stays.
    beacons[5].words[kBootCounter] = 101;
    return Capture(beacons);
}

// Writes the characters as they are, without a terminating zero, and returns the path for use on a
// command line.
std::string WriteText(const TempDir& folder, const std::string& name, const std::string& text) {
    return folder.Write(name, ByteVector(text.begin(), text.end()));
}

// Each test in a folder of its own, with no limits of the user's own unless
// the test writes them.
class Health : public ::testing::Test {
  protected:
    void SetUp() override {
        // Read before setenv replaces it. An empty string stands for an unset variable as well as
        // an empty one, and TearDown unsets the variable in both cases.
        savedConfig_ = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
        ::setenv("XDG_CONFIG_HOME", folder_.File("config").c_str(), 1);
        pass_ = folder_.Write("pass.kss", TroubledPass());
    }
    void TearDown() override {
        if (savedConfig_.empty()) {
            ::unsetenv("XDG_CONFIG_HOME");
        } else {
            ::setenv("XDG_CONFIG_HOME", savedConfig_.c_str(), 1);
        }
    }
    // Runs in the scratch folder, so a relative name such as x.kss would land there and go away
    // with it.
    DumpRun Run(const std::vector<std::string>& args) { return RunDump(args, folder_.Path()); }

    TempDir folder_;
    std::string pass_;
    std::string savedConfig_;
};

TEST_F(Health, EventsAsTextCsvAndJsonTellTheSameEventsInTimeOrder) {
    const DumpRun text = Run({"--events", pass_});
    ASSERT_EQ(text.status, 0) << text.err;
    // Within a frame the events follow the order of the fields, with the reboot last: frame 4 has
    // the battery's recovery before the radiation alarm. A jump over a level is one event, as in
    // red to green at 15.0, and the sixth frame changes nothing and gives no line.
    EXPECT_EQ(text.out,
              "2024-09-04T00:00:32Z frame 2: battery_temp_c yellow: -4.7 below 0 (was green)\n"
              "2024-09-04T00:00:42Z frame 3: battery_temp_c red: -12.0 below -10 (was yellow)\n"
              "2024-09-04T00:00:52Z frame 4: battery_temp_c green: 15.0 (was red)\n"
              "2024-09-04T00:00:52Z frame 4: radiation_usv_h red: 3.04 above 2.5 (was green)\n"
              "2024-09-04T00:01:02Z frame 5: radiation_usv_h green: 0.10 (was red)\n"
              "2024-09-04T00:01:02Z frame 5: reboot: boot counter 100 to 101\n");

    const DumpRun csv = Run({"--events", "--format=csv", pass_});
    ASSERT_EQ(csv.status, 0) << csv.err;
    const std::vector<Row> rows = ParseCsv(csv.out);
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[0], Row(std::begin(kEventColumns), std::end(kEventColumns)));
    // A limit event leaves the sixth cell empty and fills the next two with the new and the old
    // level. The reboot in the last row does the reverse: the old count 100 in the sixth cell and
    // no levels.
    EXPECT_EQ(rows[3], (Row{"2024-09-04T00:00:52Z", "4", "limit", "battery_temp_c", "15.0", "",
                            "green", "red", "battery_temp_c green: 15.0 (was red)"}));
    EXPECT_EQ(rows[6], (Row{"2024-09-04T00:01:02Z", "5", "reboot", "boot_counter", "101", "100", "",
                            "", "reboot: boot counter 100 to 101"}));

    const DumpRun json = Run({"--events", "--format=json", pass_});
    ASSERT_EQ(json.status, 0) << json.err;
    const std::vector<std::string> lines = Lines(json.out);
    ASSERT_EQ(lines.size(), 6u);
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const Json event = JsonReader::Read(lines[n]);
        // Row 0 of the CSV is the header, so JSON line n belongs to row n + 1.
        const Row& row = rows[n + 1];
        for (std::size_t i = 0; i < row.size(); ++i) {
            const Json& value = event[kEventColumns[i]];
            // An empty CSV cell must be a JSON null, not an empty string or a left-out value.
            if (row[i].empty()) {
                EXPECT_EQ(value.kind, Json::Kind::Null) << kEventColumns[i];
            } else {
                // Holds for numbers too, since the reader keeps their text in `string`; 15.0
                // therefore has to keep its trailing zero in both formats. The kinds are checked
                // separately below.
                EXPECT_EQ(value.string, row[i]) << kEventColumns[i];
            }
        }
        EXPECT_EQ(event["frame"].kind, Json::Kind::Number);
        EXPECT_EQ(event["value"].kind, Json::Kind::Number);
    }
}

TEST_F(Health, EventsOfSeveralCapturesAreThoseOfTheirMergedFrames) {
    // A second station heard the cold frame too, and one more after the pass.
    std::vector<Beacon> beacons = {Nominal(10), Nominal(80)};
    beacons[0].words[kBatteryTemp] = static_cast<std::uint16_t>(-47);
    beacons[1].words[kBatteryTemp] = static_cast<std::uint16_t>(-47);
    ByteVector other;
    // Built by hand because Capture would stamp the second beacon 10 s after the start instead of
    // 80 s. The first beacon and its stamp equal the second frame of the troubled pass byte for
    // byte.
    for (const auto& [beacon, second] : {std::pair{beacons[0], 10}, std::pair{beacons[1], 80}}) {
        const ByteVector stamp =
            StampFrame(kPassMillis + 1000 * static_cast<std::uint64_t>(second));
        const ByteVector frame = BeaconFrame(beacon);
        other.insert(other.end(), stamp.begin(), stamp.end());
        other.insert(other.end(), frame.begin(), frame.end());
    }
    const std::string second = folder_.Write("second.kss", other);
    const DumpRun run = Run({"--events", pass_, second});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    // Six events of the first capture and one new one. The added beacon has boot counter 100 after
    // 101, and this count leaves no room for a reboot event at that fall.
    ASSERT_EQ(lines.size(), 7u) << run.out;
    EXPECT_EQ(lines[0],
              "2024-09-04T00:00:32Z frame 2: battery_temp_c yellow: -4.7 below 0 (was green)");
    // Frame 7, not 8: six frames of the pass plus one, as the frame both stations heard counts
    // once. The battery had recovered to 15.0 in between, so the level before is green again.
    EXPECT_EQ(lines[6],
              "2024-09-04T00:01:42Z frame 7: battery_temp_c yellow: -4.7 below 0 (was green)");
}

TEST_F(Health, CheckJudgesTheLatestValuesAsAMonitoringPlugin) {
    const std::string quiet = folder_.Write("quiet.kss", Capture({Nominal(0), Nominal(10)}));
    const std::vector<Beacon> cold = {Nominal(0), [] {
                                          Beacon b = Nominal(10);
                                          b.words[kBatteryTemp] = static_cast<std::uint16_t>(-47);
                                          b.words[kRadiation] = 304;
                                          return b;
                                      }()};
    const std::string coldPass = folder_.Write("cold.kss", Capture(cold));
    // The bounds run from red low to red high. With -5 as the red low bound, -4.7 is still yellow,
    // as it is under the built-in bound of -10, so both cold cases expect the same line.
    const std::string tight = WriteText(folder_, "tight.conf", "battery_temp_c = -5 0 40 45\n");
    const struct {
        std::vector<std::string> args;
        int status;
        std::string line;
    } cases[] = {
        {{"--check", quiet}, 0, "VELKOR OK - 13 fields within limits|"},
        {{"--check", "--limits", tight, coldPass},
         2,
         "VELKOR CRITICAL - radiation_usv_h 3.04 above 2.5 (red), battery_temp_c -4.7 below 0 "
         "(yellow)|"},
        {{"--check", coldPass},
         2,
         "VELKOR CRITICAL - radiation_usv_h 3.04 above 2.5 (red), battery_temp_c -4.7 below 0 "
         "(yellow)|"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(CommandLine(c.args));
        const DumpRun run = Run(c.args);
        EXPECT_EQ(run.status, c.status) << run.err;
        const std::vector<std::string> lines = Lines(run.out);
        ASSERT_EQ(lines.size(), 1u) << run.out;
        EXPECT_TRUE(lines[0].starts_with(c.line)) << lines[0];
    }
    // Performance data for every field, with the yellow and the red range.
    const DumpRun run = Run({"--check", "--limits", tight, coldPass});
    const std::string line = Lines(run.out).at(0);
    const std::string performance = line.substr(line.find('|') + 1);
    // Each entry is value;yellow range;red range. In a range "~:" means no lower bound and a
    // trailing colon no upper one. The file sets the battery temperature alone, so radiation keeps
    // its built-in 1 and 2.5. The space at the end of the searched text keeps 45 from matching a
    // longer number.
    EXPECT_NE(performance.find("battery_temp_c=-4.7;0:40;-5:45 "), std::string::npos);
    EXPECT_NE(performance.find("radiation_usv_h=3.04;~:1;~:2.5 "), std::string::npos);
    EXPECT_NE(performance.find("battery_remaining_capacity_mah=2400;1700:;1300: "),
              std::string::npos);
    // A field without limits keeps its two semicolons with nothing after them, and no space
    // follows the last entry.
    EXPECT_TRUE(performance.ends_with(" boot_counter=100;;")) << performance;
}

TEST_F(Health, CheckIsUnknownWhenItCannotJudge) {
    const std::string bad = WriteText(folder_, "bad.conf", "battery_temp_c = -5 0 40\n");
    // Message type 2 makes this an intact frame that is not housekeeping, so the capture can be
    // read but holds nothing to judge.
    const std::string noBeacon = folder_.Write("other.kss", Capture({[] {
                                                   Beacon b = Nominal(0);
                                                   b.messageType = 2;
                                                   return b;
                                               }()}));
    const struct {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{"--check", folder_.File("missing.kss")}, "VELKOR UNKNOWN - File not found"},
        {{"--check", "--limits", bad, pass_},
         "VELKOR UNKNOWN - " + bad +
             ":1: battery_temp_c needs four bounds (RED_LOW YELLOW_LOW YELLOW_HIGH RED_HIGH, '-' "
             "for none), not 3"},
        {{"--check", noBeacon}, "VELKOR UNKNOWN - no housekeeping frame in the captures"},
        {{"--check", "--format=csv", pass_}, "VELKOR UNKNOWN - --check prints no format"},
        {{"--check"}, "VELKOR UNKNOWN - no capture file given"},
        {{"--check", "--events", pass_}, "VELKOR UNKNOWN - --events and --check: one at a time"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(CommandLine(c.args));
        const DumpRun run = Run(c.args);
        // With --check even a wrong command line gives status 3 and one line on standard output,
        // where a monitoring system looks for the result; the same kind of mistake with --events
        // gives status 2 and a message on standard error.
        EXPECT_EQ(run.status, 3);
        const std::vector<std::string> lines = Lines(run.out);
        ASSERT_EQ(lines.size(), 1u) << run.out;
        EXPECT_TRUE(lines[0].starts_with(c.line)) << lines[0];
    }
    // The user's own limits file is read, and must be right.
    std::filesystem::create_directories(folder_.File("config/velkor"));
    WriteText(folder_, "config/velkor/limits.conf", "radiation_usv_h = - - 10 20\n");
    EXPECT_EQ(Run({"--check", pass_}).status, 0);
    // The final radiation of 0.10 is within the built-in limits as well, so it is this unknown
    // field name, refused with status 3, that shows the file is read.
    WriteText(folder_, "config/velkor/limits.conf", "radiation = - - 10 20\n");
    EXPECT_EQ(Run({"--check", pass_}).status, 3);
}

TEST_F(Health, EventsRefuseWhatTheyCannotDoAndABadLimitsFile) {
    const std::string bad = WriteText(folder_, "bad.conf", "radiation_usv_h = 1 2 3\n");
    const DumpRun badLimits = Run({"--events", "--limits", bad, pass_});
    // A limits file that cannot be used is a failure of the run, status 1, and no event is printed
    // before it is noticed. The mistakes in the table below are in the arguments themselves and
    // give status 2.
    EXPECT_EQ(badLimits.status, 1);
    EXPECT_EQ(badLimits.out, "");
    EXPECT_NE(badLimits.err.find("velkor-dump: " + bad + ":1: radiation_usv_h needs four bounds"),
              std::string::npos)
        << badLimits.err;
    const struct {
        std::vector<std::string> args;
        std::string problem;
    } refused[] = {
        {{"--events", "--listen", "localhost:8001"}, "--events reads capture files, not --listen"},
        {{"--events", "--write-hex", pass_}, "--events writes no .HEX file"},
        {{"--events", "--submit", pass_}, "--events sends nothing: not with --submit"},
        {{"--events", "--record", "x.kss", pass_}, "--record needs --listen"},
        {{"--limits", bad, pass_}, "--limits needs --events or --check"},
        {{"--events", "--limits"}, "--limits needs a value"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(CommandLine(c.args));
        const DumpRun run = Run(c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(run.err.starts_with("velkor-dump: " + c.problem + "\n")) << run.err;
    }
}

}  // namespace
}  // namespace velkor::test
