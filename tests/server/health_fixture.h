// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Fixtures for the server's judging: passes whose values cross their limits,
// the events the core derives for the stations' captures, and a server that
// judges, on a clock the test sets.

#include <atomic>
#include <map>
#include <sstream>

#include "../cli/json_reader.h"
#include "eventtable.h"
#include "healthstore.h"
#include "satframes.h"
#include "server_fixture.h"

namespace velkor::test {

// Builds beacon frames with values that leave their limits at known places, works out the events
// expected from them, and runs a server that judges frames sent to it over HTTP. A test can give
// the same frames to Submit and to CoreEvents and compare the two event texts, with Lines to set
// apart the silence and heard_again events. The server's clock stands still until SetNow moves it.
constexpr std::int64_t kPassMs = 1725408022000;  // 2024-09-04T00:00:22Z
constexpr std::int64_t kHourMs = 3'600'000;

// Positions in beacon.words, counted from 0; a plain enum, so that the names index it without a
// cast.
enum Word { kBatteryTemp = 1, kRadiation = 5, kBootCounter = 12 };

// A beacon inside the built-in limits, heard at `timeMs`.
inline HeardFrame Nominal(std::int64_t timeMs) {
    Beacon beacon;
    // One number per ten seconds after kPassMs: a frame 25 s on gets 2, and two frames within the
    // same ten seconds share one. The remainder keeps later numbers within 16 bits.
    beacon.frameNumber = static_cast<std::uint16_t>((timeMs - kPassMs) / 10'000 % 60'000);
    beacon.satelliteTime = static_cast<std::uint32_t>(timeMs / 1000);
    beacon.words = {200, 150, 100, 180, 200, 10, 8100, 200, 2600, 2400, 5000, 400, 100};
    return {BeaconBytes(beacon), timeMs};
}

// Six frames ten seconds apart from `startMs`: the battery cold for two, a
// radiation spike, a reboot.
inline std::vector<HeardFrame> TroubledPass(std::int64_t startMs, std::uint16_t boot = 100) {
    std::vector<HeardFrame> pass;
    for (int i = 0; i < 6; ++i) {
        Beacon beacon;
        // Six numbers out of every seven, so passes with neighbouring boot counts do not share
        // any: 100 gives 700 to 705, 101 gives 707 to 712.
        beacon.frameNumber = static_cast<std::uint16_t>(boot * 7 + i);
        beacon.satelliteTime = static_cast<std::uint32_t>((startMs + 10'000 * i) / 1000);
        beacon.words = {200, 150, 100, 180, 200, 10, 8100, 200, 2600, 2400, 5000, 400, boot};
        // Negative values go in as 16-bit two's complement: -47 becomes 65489.
        if (i == 1) beacon.words[kBatteryTemp] = static_cast<std::uint16_t>(-47);
        if (i == 2) beacon.words[kBatteryTemp] = static_cast<std::uint16_t>(-120);
        if (i == 3) beacon.words[kRadiation] = 304;
        if (i >= 4) beacon.words[kBootCounter] = static_cast<std::uint16_t>(boot + 1);
        pass.push_back({BeaconBytes(beacon), startMs + 10'000 * i});
    }
    return pass;
}

using Stations = std::map<std::string, std::vector<HeardFrame>>;

// What velkor-dump --events --format=json prints for the stations' captures
// given in callsign order.
inline std::string CoreEvents(const Stations& stations) {
    const TempDir dir;
    // Sized before the loop, so that no element moves once a source has been built on it.
    std::vector<CaptureFrames> frames(stations.size());
    std::vector<std::unique_ptr<CaptureSource>> sources;
    std::vector<const FrameSource*> merged;
    std::size_t index = 0;
    for (const auto& [callsign, heard] : stations) {
        const std::string path = dir.File(callsign + ".kss");
        std::vector<HeardFrame> inOrder = heard;
        std::ranges::stable_sort(inOrder, {}, &HeardFrame::timeMs);
        RecordCapture(path, inOrder);
        LoadCaptureFrames(path, frames[index], {});
        sources.push_back(std::make_unique<CaptureSource>(frames[index]));
        merged.push_back(sources.back().get());
        ++index;
    }
    const TelemetryTable table(merged);
    std::string json;
    OutBuffer out([&json](std::string_view part) { json.append(part); });
    WriteEvents(DeriveEvents(table, LimitsTable()), EventLayout::Json, out);
    // Text still in the buffer could otherwise be missing from the json returned.
    out.Flush();
    return json;
}

// The lines of `json` whose event is or is not one of the server's own.
inline std::string Lines(const std::string& json, bool serversOwn) {
    std::istringstream lines(json);
    std::string kept;
    for (std::string line; std::getline(lines, line);) {
        const bool own = line.find("\"event\":\"silence\"") != std::string::npos ||
                         line.find("\"event\":\"heard_again\"") != std::string::npos;
        // Lines keep their order and each one kept ends in a newline. The search above matches the
        // text exactly, so it counts on JSON with no space after the colon.
        if (own == serversOwn) kept += line + "\n";
    }
    return kept;
}

inline std::vector<Json> ParseJsonLines(const std::string& text) {
    std::istringstream lines(text);
    std::vector<Json> values;
    for (std::string line; std::getline(lines, line);) values.push_back(JsonReader::Read(line));
    return values;
}

// A server judging the frames, on a clock the test sets.
class JudgingServer {
  public:
    explicit JudgingServer(const TempDir& dir, server::ServerOptions options = LoopbackOptions(),
                           std::int64_t nowMs = kPassMs + 48 * kHourMs)
        : now_(nowMs),
          store_(dir.File("frames.db")),
          health_(dir.File("frames.db")),
          server_(
              store_, std::move(options), [this] { return now_.load(); }, &health_) {
        // The port is stored before the thread starts, so Port and Client can be used as soon as
        // the constructor is done.
        port_ = server_.Bind();
        thread_ = std::thread([this] { server_.Run(); });
    }
    ~JudgingServer() {
        // Run has to be told to end first, or join would go on waiting; a thread not joined when
        // destroyed would end the program.
        server_.Stop();
        thread_.join();
    }
    void SetNow(std::int64_t ms) { now_ = ms; }
    int Port() const { return port_; }
    httplib::Client Client() const {
        httplib::Client client(kLoopback, port_);
        client.set_connection_timeout(5);
        client.set_read_timeout(20);
        return client;
    }
    // A failed ASSERT leaves only this method: the frames after it are not sent, but the calling
    // test goes on.
    void Submit(const std::string& station, const std::vector<HeardFrame>& frames) {
        auto client = Client();
        for (const HeardFrame& heard : frames) {
            const auto result = client.Post("/api/telemetry/", SidsForm(station, heard));
            ASSERT_TRUE(result);
            ASSERT_EQ(result->status, 201) << result->body;
        }
    }
    std::string Events(const std::string& query = "") {
        auto client = Client();
        const auto result = client.Get("/api/events" + query);
        if (!result || result->status != 200) return "failed";
        EXPECT_EQ(result->get_header_value("Content-Type"), "application/x-ndjson");
        return result->body;
    }

  private:
    // The clock and both stores are declared before server_, which uses them, and so are destroyed
    // after it.
    std::atomic<std::int64_t> now_;
    store::SqliteStore store_;
    store::SqliteHealthStore health_;
    server::TelemetryServer server_;
    int port_ = 0;
    std::thread thread_;
};

inline std::vector<HeardFrame> Concat(std::vector<HeardFrame> a, const std::vector<HeardFrame>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace velkor::test
