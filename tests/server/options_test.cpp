// SPDX-License-Identifier: GPL-3.0-or-later
#include "options.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "fixtures.h"

namespace velkor::server {
namespace {

// Runs argument lists through ParseSettings and checks the settings that come out, or that a
// UsageError does. One test reads the packaged configuration file alone and then with options
// around it; the other feeds in lists with one mistake each.
Settings Parse(std::vector<std::string_view> args) {
    return ParseSettings(args);
}

TEST(ServerSettings, ThePackagedConfigFileReadsAndTheCommandLineWins) {
    const Settings packaged = Parse({"--config", VELKOR_SERVER_CONF});
    EXPECT_EQ(packaged.server.host, "127.0.0.1");
    EXPECT_EQ(packaged.server.port, 8073);
    EXPECT_EQ(packaged.server.rules.norads, std::set<int>{99999});
    EXPECT_EQ(packaged.server.perSource.perSecond, 20);
    EXPECT_EQ(packaged.server.perAddress.burst, 20000);
    EXPECT_FALSE(packaged.server.trustForwardedFor);

    // --listen stands before --config and still wins over the file's address, so precedence does
    // not follow position. The brackets around the IPv6 host are dropped.
    const Settings over = Parse({"--listen", "[::1]:9000", "--config", VELKOR_SERVER_CONF,
                                 "--norad=43017", "--trust-forwarded-for", "--db", "x.db"});
    EXPECT_EQ(over.server.host, "::1");
    EXPECT_EQ(over.server.port, 9000);
    // Satellites add up instead of replacing each other: 43017 from the command line joins the
    // file's 99999.
    EXPECT_EQ(over.server.rules.norads, (std::set<int>{43017, 99999}));
    EXPECT_TRUE(over.server.trustForwardedFor);
    EXPECT_EQ(over.database, "x.db");
}

TEST(ServerSettings, MistakesAreUsageErrors) {
    const test::TempDir dir;
    // The second line lacks its equals sign. The inner block closes the stream, so the text is on
    // disk before it is parsed.
    const std::string badLine = dir.File("bad.conf");
    { std::ofstream(badLine) << "norad = 99999\nlisten 127.0.0.1:1\n"; }
    // Rows about another option carry a valid --norad, so that the missing satellite of the first
    // row cannot be what makes them throw.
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
    };
    for (const auto& args : cases) {
        std::string line;
        for (const auto arg : args) line += std::string(arg) + " ";
        SCOPED_TRACE(line);
        EXPECT_THROW(Parse(args), UsageError);
    }
}

}  // namespace
}  // namespace velkor::server
