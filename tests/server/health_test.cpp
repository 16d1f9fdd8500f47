// SPDX-License-Identifier: GPL-3.0-or-later
// The satellite's health on the server: the core's events over the stations'
// frames, also when a station sends a pass hours late, and the server's own
// silence events.

#include <gtest/gtest.h>

#include "health_fixture.h"

namespace velkor::test {
namespace {

// The events the server serves are the core's over the same captures, however
// the stations' frames arrive: in order, a pass sent hours late, a station
// sending its part of a pass after the others were judged.
TEST(ServerHealth, EventsAreTheCoresOverTheMergedCapturesWhateverTheOrderOfArrival) {
    struct Upload {
        std::string station;
        std::vector<HeardFrame> frames;
    };
    const auto early = TroubledPass(kPassMs);
    const auto later = TroubledPass(kPassMs + 2 * kHourMs, 101);
    const auto third = TroubledPass(kPassMs + 4 * kHourMs, 102);
    std::vector<HeardFrame> shifted;  // the same pass heard 3 s later by another station
    for (const HeardFrame& heard : later) shifted.push_back({heard.frame, heard.timeMs + 3000});
    const std::vector<HeardFrame> between = {Nominal(kPassMs + 2 * kHourMs + 5000),
                                             Nominal(kPassMs + 2 * kHourMs + 25'000)};
    struct Case {
        const char* name;
        std::vector<Upload> uploads;  // each judged before the next comes
    };
    const Case cases[] = {
        {"one station, in order", {{"OK1A", Concat(early, later)}}},
        {"a pass sent late", {{"OK1A", later}, {"OK1A", third}, {"OK1A", early}}},
        {"another station's earlier pass sent late",
         {{"OK1A", Concat(later, third)}, {"DL2B", early}}},
        {"a station's part of a pass after the others'",
         {{"OK1A", Concat(early, Concat(later, third))}, {"DL2B", shifted}, {"G3C", between}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        JudgingServer server(dir);
        Stations stations;
        for (const Upload& upload : c.uploads) {
            server.Submit(upload.station, upload.frames);
            auto& heard = stations[upload.station];
            heard.insert(heard.end(), upload.frames.begin(), upload.frames.end());
            const std::string expected = CoreEvents(stations);
            ASSERT_NE(expected.find("reboot"), std::string::npos);
            EXPECT_EQ(Lines(server.Events(), false), expected);
        }
    }
}

// Not hearing the satellite for the hours set is a silence, and hearing it
// again is told too: between passes, and after the last one once the time
// has come.
TEST(ServerHealth, SilenceAndHeardAgain) {
    const TempDir dir;
    server::ServerOptions options = LoopbackOptions();
    options.silenceHours = 3;
    JudgingServer server(dir, options);
    const auto first = TroubledPass(kPassMs);
    const std::int64_t lastOfFirst = first.back().timeMs;
    const auto second = TroubledPass(kPassMs + 5 * kHourMs, 101);
    server.SetNow(second.back().timeMs + 1000);
    server.Submit("OK1A", Concat(first, second));
    const auto own = ParseJsonLines(Lines(server.Events(), true));
    ASSERT_EQ(own.size(), 2u) << server.Events();
    EXPECT_EQ(own[0]["event"].string, "silence");
    EXPECT_EQ(own[0]["rx_time_utc"].string,
              SidsTime(lastOfFirst + 3 * kHourMs).substr(0, 19) + "Z");
    EXPECT_EQ(own[0]["text"].string, "not heard for 3 h");
    EXPECT_EQ(own[1]["event"].string, "heard_again");
    EXPECT_EQ(own[1]["rx_time_utc"].string, SidsTime(second.front().timeMs).substr(0, 19) + "Z");
    EXPECT_EQ(own[1]["frame"].number, 7);

    // Three hours after the last frame: silent again, told once.
    server.SetNow(second.back().timeMs + 3 * kHourMs - 1);
    EXPECT_EQ(ParseJsonLines(Lines(server.Events(), true)).size(), 2u);
    server.SetNow(second.back().timeMs + 3 * kHourMs);
    const auto now = ParseJsonLines(Lines(server.Events(), true));
    ASSERT_EQ(now.size(), 3u);
    EXPECT_EQ(now[2]["event"].string, "silence");
    server.SetNow(second.back().timeMs + 9 * kHourMs);
    EXPECT_EQ(ParseJsonLines(Lines(server.Events(), true)).size(), 3u);

    // from and to as the other endpoints take them.
    const std::string from = "?from=" + std::to_string(kPassMs + 4 * kHourMs);
    const auto later = ParseJsonLines(server.Events(from));
    ASSERT_FALSE(later.empty());
    EXPECT_EQ(later.front()["event"].string, "heard_again");
    const auto early = ParseJsonLines(server.Events("?to=2024-09-04T00:00:35Z"));
    ASSERT_FALSE(early.empty());
    for (const auto& event : early) EXPECT_LT(event["rx_time_utc"].string, "2024-09-04T00:00:35Z");
    auto client = server.Client();
    EXPECT_EQ(client.Get("/api/events?from=yesterday")->status, 400);
}

// The alarms a troubled pass raises, served to anyone; changing them is for
// a signed-in member on the server's own page.
TEST(ServerHealth, AlarmsAreServedAndChangedOnlyBySignedInMembersOfThisOrigin) {
    const TempDir dir;
    JudgingServer server(dir);
    server.Submit("OK1A", TroubledPass(kPassMs));
    auto client = server.Client();
    const auto answer = client.Get("/api/alarms");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->get_header_value("X-Content-Type-Options"), "nosniff");
    const Json alarms =
        JsonReader::Read(answer->body.substr(0, answer->body.find(",\"alarms\"")) + "}");
    EXPECT_EQ(alarms["member"].kind, Json::Kind::Null);
    // The battery: -4.7 then -12.0, then back to 10.0 (unacknowledged, so kept).
    const auto battery = answer->body.find("{\"field\":\"battery_temp_c\"");
    ASSERT_NE(battery, std::string::npos) << answer->body;
    const Json alarm = JsonReader::Read(
        answer->body.substr(battery, answer->body.find('}', battery) - battery + 1));
    EXPECT_EQ(alarm["level"].string, "red");
    EXPECT_EQ(alarm["state"].string, "raised");
    EXPECT_EQ(alarm["worst_value"].string, "-12.0");
    EXPECT_EQ(alarm["time"].number, kPassMs + 10'000);
    EXPECT_EQ(alarm["frame_time"].number, kPassMs + 20'000);
    EXPECT_NE(answer->body.find("{\"field\":\"radiation_usv_h\""), std::string::npos);

    struct Case {
        const char* name;
        std::string path;
        httplib::Headers headers;
        int status;
    };
    const Case cases[] = {
        {"no session", "/api/alarms/battery_temp_c/acknowledge", {}, 401},
        {"no session, shelving", "/api/alarms/battery_temp_c/shelve?minutes=30", {}, 401},
        {"another origin",
         "/api/alarms/battery_temp_c/acknowledge",
         {{"Origin", "http://evil.example"}},
         403},
        {"another origin, shelving",
         "/api/alarms/battery_temp_c/shelve?minutes=30",
         {{"Origin", "http://evil.example"}},
         403},
        {"not a field name", "/api/alarms/..%2Fetc/acknowledge", {}, 404},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = client.Post(c.path, c.headers, "", "application/x-www-form-urlencoded");
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.status);
    }
    EXPECT_NE(client.Get("/api/alarms")->body.find("\"state\":\"raised\""), std::string::npos);
}

}  // namespace
}  // namespace velkor::test
