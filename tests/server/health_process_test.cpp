// SPDX-License-Identifier: GPL-3.0-or-later
// The satellite's health the same on the command line and on the server:
// captures with a cold battery, a radiation spike and a reboot, submitted by
// velkor-dump --submit to velkor-server, give the server the events
// velkor-dump --events prints for them, also with a pass sent hours late and
// after a restart.

#include <gtest/gtest.h>

#include "health_fixture.h"

namespace velkor::test {
namespace {

void Stop(ServerProcess& server) {
    server.Process().Signal(SIGTERM);
    ASSERT_EQ(server.Process().Wait(), 0) << server.Process().Err();
}

std::string Get(const ServerProcess& server, const std::string& path) {
    auto client = server.Client();
    const auto result = client.Get(path);
    return result && result->status == 200 ? result->body : "(failed)";
}

TEST(ServerProcess, ItsEventsAreVelkorDumpsForTheSameCaptures) {
    const TempDir dir;
    const std::string limits = dir.File("limits.conf");
    {
        std::ofstream(limits) << "# tight, so that the nominal values cross them too\n"
                                 "battery_temp_c = -10 0 14 50\n";
    }
    const std::vector<std::string> serving = {"--limits", limits, "--silence-hours", "1"};
    auto server = std::make_unique<ServerProcess>(dir.File("frames.db"), serving);
    ASSERT_GT(server->Port(), 0) << server->Process().Err();
    const std::string url =
        "http://127.0.0.1:" + std::to_string(server->Port()) + "/api/telemetry/";

    const auto passA = TroubledPass(kPassMs);
    const auto passB = TroubledPass(kPassMs + 3 * kHourMs, 101);
    const auto passC = TroubledPass(kPassMs + 6 * kHourMs, 102);
    std::vector<HeardFrame> passBLater;  // heard 2 s after OK1A by its own clock
    for (const HeardFrame& heard : passB) passBLater.push_back({heard.frame, heard.timeMs + 2000});
    struct Station {
        std::string callsign;
        std::vector<HeardFrame> frames;
    };
    // In the order they submit: DL9X sends the first pass hours after the others.
    const Station stations[] = {{"OK1A", Concat(passB, passC)},
                                {"DL9X", Concat(passA, passBLater)}};
    std::map<std::string, std::string> captures;  // by callsign
    for (const Station& station : stations) {
        const std::string capture = dir.File(station.callsign + ".kss");
        RecordCapture(capture, station.frames);
        captures[station.callsign] = capture;
        ChildProcess submit({"/usr/bin/env", "HOME=" + dir.Path().string(), VELKOR_DUMP_PATH,
                             "--submit", url, "--source", station.callsign, "--location",
                             "50.08,14.42", "--norad", std::to_string(kNorad), capture});
        ASSERT_EQ(submit.Wait(std::chrono::seconds(60)), 0) << submit.Err();
    }
    std::vector<std::string> dumpArgs = {"/usr/bin/env",
                                         "HOME=" + dir.Path().string(),
                                         "XDG_CONFIG_HOME=" + dir.File("config"),
                                         VELKOR_DUMP_PATH,
                                         "--events",
                                         "--format=json",
                                         "--limits",
                                         limits};
    for (const auto& [callsign, capture] : captures) dumpArgs.push_back(capture);
    ChildProcess dump(dumpArgs);
    ASSERT_EQ(dump.Wait(), 0) << dump.Err();
    const std::string expected = dump.Out();
    for (const char* kind : {"\"event\":\"limit\",\"field\":\"battery_temp_c\"",
                             "\"field\":\"radiation_usv_h\"", "\"event\":\"reboot\""}) {
        EXPECT_NE(expected.find(kind), std::string::npos) << kind << "\n" << expected;
    }

    const std::string served = Get(*server, "/api/events");
    EXPECT_EQ(Lines(served, false), expected);
    const auto own = ParseJsonLines(Lines(served, true));
    // Silent and heard again between the passes, and silent since the last.
    ASSERT_EQ(own.size(), 5u) << served;
    for (std::size_t i = 0; i < own.size(); ++i) {
        EXPECT_EQ(own[i]["event"].string, i % 2 == 0 ? "silence" : "heard_again");
    }

    // Derived again at start, by the same limits: the same list.
    Stop(*server);
    server = std::make_unique<ServerProcess>(dir.File("frames.db"), serving);
    ASSERT_GT(server->Port(), 0) << server->Process().Err();
    EXPECT_EQ(Get(*server, "/api/events"), served);
    const std::string alarms = Get(*server, "/api/alarms");
    EXPECT_NE(alarms.find("\"field\":\"battery_temp_c\",\"level\":\"red\""), std::string::npos)
        << alarms;
    Stop(*server);
}

}  // namespace
}  // namespace velkor::test
