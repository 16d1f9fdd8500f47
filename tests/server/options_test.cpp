// SPDX-License-Identifier: GPL-3.0-or-later
#include "options.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <vector>

#include "fixtures.h"

namespace velkor::server {
namespace {

// Turns argument lists and small configuration files into Settings and checks what comes out, then
// loads limits tables from some of those Settings. Each test passes its arguments through Parse,
// with no program name in front. Mistakes in the settings are expected as UsageError, while a
// limits file is opened only by LoadServerLimits, which reports its failures as LimitsError. Files
// a test writes live in its own TempDir and are closed before parsing starts.
Settings Parse(std::vector<std::string_view> args) {
    return ParseSettings(args);
}

TEST(ServerSettings, ThePackagedConfigFileReadsAndTheCommandLineWins) {
    // The expected values come from the file at VELKOR_SERVER_CONF or from defaults it leaves
    // alone, so changing either means changing them here.
    const Settings packaged = Parse({"--config", VELKOR_SERVER_CONF});
    EXPECT_EQ(packaged.server.host, "127.0.0.1");
    EXPECT_EQ(packaged.server.port, 8073);
    EXPECT_EQ(packaged.server.rules.norads, std::set<int>{99999});
    EXPECT_EQ(packaged.server.perSource.perSecond, 20);
    EXPECT_EQ(packaged.server.perAddress.burst, 20000);
    EXPECT_EQ(packaged.server.newCallsignsPerDay, 100);
    EXPECT_EQ(packaged.server.rules.clockSkewMinutes, 5);
    EXPECT_FALSE(packaged.server.trustForwardedFor);

    // --listen stands before --config and must still win, so precedence cannot depend on argument
    // order. Both the "--key value" and the "--key=value" forms are used.
    const Settings over = Parse({"--listen", "[::1]:9000", "--config", VELKOR_SERVER_CONF,
                                 "--norad=43017", "--trust-forwarded-for", "--db", "x.db"});
    EXPECT_EQ(over.server.host, "::1");
    EXPECT_EQ(over.server.port, 9000);
    // Satellites add up instead of replacing: 43017 from the command line joins 99999 from the
    // file.
    EXPECT_EQ(over.server.rules.norads, (std::set<int>{43017, 99999}));
    EXPECT_TRUE(over.server.trustForwardedFor);
    EXPECT_EQ(over.database, "x.db");
}

TEST(ServerSettings, MistakesAreUsageErrors) {
    const test::TempDir dir;
    // The first line written is valid and names a satellite, so only the second, which lacks "=",
    // can cause the error.
    const std::string badLine = dir.File("bad.conf");
    { std::ofstream(badLine) << "norad = 99999\nlisten 127.0.0.1:1\n"; }
    // Where --norad 99999 is given, the need for a satellite is met, so the error must come from
    // the argument beside it.
    const std::vector<std::vector<std::string_view>> cases = {
        {},                                              // no satellite
        {"--norad", "0"},                                // not a catalogue number
        {"--norad", "99999", "--listen", "8073"},        // no address
        {"--norad", "99999", "--listen", "h:70000"},     // port out of range
        {"--norad", "99999", "--rate-per-source", "5"},  // no burst
        {"--norad", "99999", "--colour", "red"},         // no such setting
        {"--norad", "99999", "stray"},                   // not an option
        {"--norad"},                                     // no value
        {"--config", "/nonexistent/velkor.conf", "--norad", "1"},
        {"--config", badLine},
        {"--norad", "99999", "--member", "ana"},                         // no hash
        {"--norad", "99999", "--member", "ana secret"},                  // not a hash
        {"--norad", "99999", "--member", "a/b $argon2id$v=19$m=65536"},  // not a name
        {"--add-member", "ana b"},
        {"--norad", "99999", "--clock-skew-minutes", "-1"},
        {"--norad", "99999", "--new-callsigns-per-day", "0"},
        {"--norad", "99999", "--clock-skew-minutes", "1441"},  // more than a day
    };
    for (const auto& args : cases) {
        std::string line;
        for (const auto arg : args) line += std::string(arg) + " ";
        // One EXPECT_THROW serves all the cases, so a failure needs the arguments to show which
        // one it was.
        SCOPED_TRACE(line);
        EXPECT_THROW(Parse(args), UsageError);
    }
}

// Each bound on what stations send: its default, and a value given.
TEST(ServerSettings, TheSubmissionBoundsHaveDefaultsAndTakeAValue) {
    struct Case {
        const char* key;
        const char* value;
        // Picks the member to compare, since one bound sits in options.rules and the other
        // directly in ServerOptions.
        std::function<long(const ServerOptions&)> read;
        long byDefault;
        long given;
    };
    const Case cases[] = {
        {"--clock-skew-minutes", "2",
         [](const ServerOptions& options) { return options.rules.clockSkewMinutes; }, 5, 2},
        {"--new-callsigns-per-day", "7",
         [](const ServerOptions& options) { return options.newCallsignsPerDay; }, 100, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // --norad is there only because settings without a satellite are refused.
        EXPECT_EQ(c.read(Parse({"--norad", "1"}).server), c.byDefault);
        EXPECT_EQ(c.read(Parse({"--norad", "1", c.key, c.value}).server), c.given);
    }
}

TEST(ServerSettings, TheLimitsFileIsLoadedOverTheBuiltInOnes) {
    const test::TempDir dir;
    const std::string limits = dir.File("limits.conf");
    { std::ofstream(limits) << "battery_temp_c = -20 -5 30 35\n"; }
    const std::string config = dir.File("server.conf");
    { std::ofstream(config) << "norad = 99999\nlimits = " << limits << "\n"; }
    const BeaconField* battery = FieldByColumn("battery_temp_c");
    ASSERT_NE(battery, nullptr);
    const LimitsTable builtIn;
    const LimitsTable fromFile = LoadServerLimits(Parse({"--config", config}));
    // The four numbers run from low to high: redLow is the first, -20, and yellowHigh the third,
    // 30.
    EXPECT_EQ(fromFile.Of(*battery).redLow, -20);
    EXPECT_EQ(fromFile.Of(*battery).yellowHigh, 30);
    // Without a setting: the built-in limits, not the desktop user's file.
    EXPECT_EQ(LoadServerLimits(Parse({"--norad", "1"})).Of(*battery), builtIn.Of(*battery));

    const std::string bad = dir.File("bad-limits.conf");
    { std::ofstream(bad) << "battery_temp_c = -20 -5 30 35\nbattery_temp_c = warm\n"; }
    // A try block is used because the message is checked too: it must hold the path and ":2:", the
    // line of the bad value.
    try {
        LoadServerLimits(Parse({"--norad", "1", "--limits", bad}));
        // Without this the test would pass when nothing is thrown.
        ADD_FAILURE() << "a bad limits file was taken";
    } catch (const LimitsError& error) {
        EXPECT_NE(std::string(error.what()).find(bad + ":2:"), std::string::npos) << error.what();
    }
    // A limits file that is named but missing is an error, not a reason to fall back on the
    // built-in limits.
    EXPECT_THROW(LoadServerLimits(Parse({"--norad", "1", "--limits", dir.File("none.conf")})),
                 LimitsError);
}

}  // namespace
}  // namespace velkor::server
