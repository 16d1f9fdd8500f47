// SPDX-License-Identifier: GPL-3.0-or-later
// The server in the test's process, on a loopback port: what each request is
// answered, and the tables it serves against velkor-dump's.

#include "server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>

#include "csv_reader.h"
#include "dashboard.h"
#include "passgap.h"
#include "server_fixture.h"
#include "telemetrytable.h"

namespace velkor::test {
namespace {

// Sends real HTTP requests to a TelemetryServer running on a thread of the test and checks the
// status, the body and what the store then holds. Most tests post frames of the sample pass
// through this helper and read them back with Get, comparing the text with velkor-dump's output or
// with lines built by hand. Each test has a server and store of its own, so counts start from
// zero. Here -1 stands for no answer at all, which no HTTP status can equal.
int Post(httplib::Client& client, const httplib::Params& form, std::string* body = nullptr) {
    const auto result = client.Post("/api/telemetry/", form);
    if (!result) return -1;
    if (body) *body = result->body;
    return result->status;
}

// Checks the status against the expected one and returns the body in either case, so that a
// refusal's reason can be compared too.
std::string Get(httplib::Client& client, const std::string& path, int expected = 200) {
    const auto result = client.Get(path);
    EXPECT_TRUE(result) << path;
    if (!result) return {};
    EXPECT_EQ(result->status, expected) << path << ": " << result->body;
    return result->body;
}

TEST(Server, StoresAGoodSubmissionAndRefusesBadOnesWithTheirReason) {
    const ServerInProcess server;
    auto client = server.Client();
    const auto pass = SamplePass();
    std::string body;
    EXPECT_EQ(Post(client, SidsForm("OK1A", pass[0]), &body), 201) << body;

    auto form = SidsForm("OK1A", pass[1]);
    // Params is a multimap: emplace alone would add a second value beside the first, so the old
    // one is erased.
    form.erase("frame");
    form.emplace("frame", "86A2404040");
    EXPECT_EQ(Post(client, form, &body), 400);
    EXPECT_EQ(body, "frame: not from the satellite (source address)\n");

    // Built afresh, so that the satellite number is the only thing wrong and the reason can only
    // be about it.
    form = SidsForm("OK1A", pass[1]);
    form.erase("noradID");
    form.emplace("noradID", "25544");
    EXPECT_EQ(Post(client, form, &body), 400);
    EXPECT_EQ(body, "noradID: not a satellite this server keeps\n");
    EXPECT_EQ(server.Store().FrameCount(), 1u);
}

TEST(Server, ARequestPastTheSizeLimitIsRefusedUnread) {
    auto options = LoopbackOptions();
    options.maxRequestBytes = 1024;
    const ServerInProcess server(options);
    auto form = SidsForm("OK1A", SamplePass()[0]);
    // The padding alone is longer than the 1024 bytes allowed, whatever the length of the frame.
    form.emplace("padding", std::string(2000, 'x'));
    auto client = server.Client();
    EXPECT_EQ(Post(client, form), 413);
    EXPECT_EQ(server.Store().FrameCount(), 0u);
}

TEST(Server, RatesArePerSourceAndPerAddress) {
    // The clock moves only when the test moves it, so slow runs refill nothing. It is atomic
    // because the server's threads read it, and declared before the server, which holds a
    // reference to it through the lambda.
    std::atomic<std::int64_t> now{1'725'408'100'000};
    auto options = LoopbackOptions();
    options.perSource = {1, 3};
    options.perAddress = {1, 8};
    const ServerInProcess server(options, [&now] { return now.load(); });
    auto client = server.Client();
    const auto pass = SamplePass();
    std::size_t next = 0;
    const auto post = [&](const std::string& source) {
        // Takes a new frame for each call, refused or not, so no answer depends on a frame having
        // been sent before.
        return Post(client, SidsForm(source, pass[next++]));
    };
    for (int i = 0; i < 3; ++i) EXPECT_EQ(post("OK1A"), 201) << i;
    EXPECT_EQ(post("OK1A"), 429);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(post("DL9X"), 201) << i;
    // Eight from this address so far (the refused one counts): the address is spent.
    EXPECT_EQ(post("G4XYZ"), 201);
    // G4XYZ has used one of its own three, so this refusal comes from the address's limit of
    // eight.
    EXPECT_EQ(post("G4XYZ"), 429);
    now += 1000;  // a second later: one more for the address and the source
    EXPECT_EQ(post("OK1A"), 201);
    // Three from OK1A, three from DL9X and one from G4XYZ, then one more from OK1A after the
    // second has passed; the two refused are not stored.
    EXPECT_EQ(server.Store().FrameCount(), 8u);
}

// Another address sending under a station's callsign spends its own rate,
// not the station's: nobody can silence a station from elsewhere.
TEST(Server, ACallsignIsRatedPerSendingAddress) {
    std::atomic<std::int64_t> now{1'725'408'100'000};
    auto options = LoopbackOptions();
    options.perSource = {1, 3};
    options.trustForwardedFor = true;
    const ServerInProcess server(options, [&now] { return now.load(); });
    auto client = server.Client();
    const auto pass = SamplePass();
    std::size_t next = 0;
    const auto postFrom = [&](const std::string& address) {
        client.set_default_headers({{"X-Forwarded-For", address}});
        return Post(client, SidsForm("OK1A", pass[next++]));
    };
    for (int i = 0; i < 3; ++i) EXPECT_EQ(postFrom("192.0.2.66"), 201) << i;
    EXPECT_EQ(postFrom("192.0.2.66"), 429);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(postFrom("198.51.100.7"), 201) << i;
    EXPECT_EQ(postFrom("198.51.100.7"), 429);
    EXPECT_EQ(server.Store().FrameCount(), 6u);
}

// An address brings in a bounded number of callsigns not heard before, a
// day's worth refilled through the day; callsigns already heard are not
// counted, and each address has its own bound.
TEST(Server, NewCallsignsAreBoundedPerAddressAndDay) {
    const auto pass = SamplePass();
    std::atomic<std::int64_t> now{pass.back().timeMs};
    auto options = LoopbackOptions();
    options.newCallsignsPerDay = 3;
    options.trustForwardedFor = true;
    const ServerInProcess server(options, [&now] { return now.load(); });
    auto client = server.Client();
    std::uint16_t next = 0;
    std::string body;
    const auto post = [&](const std::string& address, const std::string& source) {
        client.set_default_headers({{"X-Forwarded-For", address}});
        return Post(client, SidsForm(source, Numbered(pass.back(), next++, now)), &body);
    };
    for (const char* source : {"N1", "N2", "N3"}) EXPECT_EQ(post("192.0.2.66", source), 201);
    EXPECT_EQ(post("192.0.2.66", "N4"), 429);
    EXPECT_EQ(body, "too many new callsigns from this address today\n");
    EXPECT_EQ(post("192.0.2.66", "N1"), 201);  // heard before: not new
    EXPECT_EQ(post("198.51.100.7", "N2"), 201);
    EXPECT_EQ(post("198.51.100.7", "N4"), 201);  // another address, its own bound
    now += 8 * 3600 * 1000;                      // a third of a day: one more
    EXPECT_EQ(post("192.0.2.66", "N5"), 201);
    EXPECT_EQ(post("192.0.2.66", "N6"), 429);
    EXPECT_FALSE(server.Store().KnowsStation("N6"));
    EXPECT_TRUE(server.Store().KnowsStation("N5"));
}

// The station list a page at a time: the total, the page asked, and the key
// of the next page until the last; a bad key or size is refused.
TEST(Server, StationsAreServedInPagesHeardLastFirst) {
    const ServerInProcess server;
    auto client = server.Client();
    const auto pass = SamplePass();
    const char* callsigns[] = {"OK1A", "DL9X", "OH2B"};
    for (std::size_t i = 0; i < 3; ++i)
        ASSERT_EQ(Post(client, SidsForm(callsigns[i], pass[i])), 201);
    const std::string first = Get(client, "/api/stations?limit=2");
    const std::string nextKey = std::to_string(pass[1].timeMs) + ":DL9X";
    EXPECT_TRUE(first.starts_with("{\"total\":3,\"stations\":[{\"callsign\":\"OH2B\",")) << first;
    EXPECT_NE(first.find("},{\"callsign\":\"DL9X\","), std::string::npos) << first;
    EXPECT_TRUE(first.ends_with("}],\"next\":\"" + nextKey + "\"}\n")) << first;
    const std::string last = Get(client, "/api/stations?limit=2&after=" + nextKey);
    EXPECT_TRUE(last.starts_with("{\"total\":3,\"stations\":[{\"callsign\":\"OK1A\",")) << last;
    EXPECT_TRUE(last.ends_with("}],\"next\":null}\n")) << last;
    EXPECT_EQ(std::ranges::count(Get(client, "/api/stations"), '{'), 4);  // all on the first page
    for (const char* bad : {"limit=0", "limit=1001", "after=DL9X", "after=12:", "after=x:DL9X"}) {
        Get(client, std::string("/api/stations?") + bad, 400);
    }
}

// A station's clock may run a few minutes fast, not more; a frame dated
// ahead of the server's clock is kept but is not the latest until its time.
TEST(Server, AFrameAheadOfTheClockIsTakenOnlyWithinTheSkewAndIsNotYetTheLatest) {
    const auto pass = SamplePass();
    std::atomic<std::int64_t> now{pass.back().timeMs};
    auto options = LoopbackOptions();
    options.rules.clockSkewMinutes = 5;
    const ServerInProcess server(options, [&now] { return now.load(); });
    auto client = server.Client();
    for (const auto& heard : pass) ASSERT_EQ(Post(client, SidsForm("OK1A", heard)), 201);

    std::string body;
    const HeardFrame tooFar = Numbered(pass.back(), 900, now + 5 * 60'000 + 1000);
    EXPECT_EQ(Post(client, SidsForm("OK1A", tooFar), &body), 400);
    EXPECT_EQ(body, "timestamp: out of range (1957 to 5 minutes ahead of the server's clock)\n");
    const HeardFrame ahead = Numbered(pass.back(), 901, now + 4 * 60'000);
    ASSERT_EQ(Post(client, SidsForm("DL9X", ahead), &body), 201) << body;
    EXPECT_EQ(server.Store().FrameCount(), pass.size() + 1);

    const auto lastHeard = [](std::int64_t timeMs, const char* station) {
        return "\"last_heard\":" + std::to_string(timeMs) + ",\"last_station\":\"" + station + "\"";
    };
    std::string latest = Get(client, "/api/latest");
    EXPECT_EQ(latest.find(UpperHex(ahead.frame)), std::string::npos) << latest;
    EXPECT_NE(latest.find(lastHeard(pass.back().timeMs, "OK1A")), std::string::npos) << latest;
    EXPECT_NE(latest.find("\"time\":" + std::to_string(pass.back().timeMs)), std::string::npos);

    now = ahead.timeMs;
    latest = Get(client, "/api/latest");
    EXPECT_NE(latest.find(UpperHex(ahead.frame)), std::string::npos);
    EXPECT_NE(latest.find(lastHeard(ahead.timeMs, "DL9X")), std::string::npos) << latest;
    EXPECT_NE(latest.find("\"time\":" + std::to_string(ahead.timeMs)), std::string::npos);
}

// A store that has no room: nothing may be acknowledged.
class FullStore : public store::FrameStore {
  public:
    store::Added Add(const store::Submission&) override {
        throw store::StoreUnavailable("no room left to store the frame");
    }
    void ForEachReception(
        std::int64_t, std::int64_t,
        const std::function<void(const store::StoredReception&)>&) const override {}
    void ForEachReceptionSince(
        std::int64_t, std::size_t,
        const std::function<void(const store::StoredReception&)>&) const override {}
    std::vector<std::string> StationsHeard(std::int64_t, std::int64_t) const override {
        throw store::StoreUnavailable("disk I/O error in receptions");
    }
    std::optional<std::int64_t> FirstReceptionTime(std::int64_t, std::int64_t) const override {
        return std::nullopt;
    }
    void ForEachFrame(std::int64_t, std::int64_t,
                      const std::function<void(const store::StoredFrame&)>&) const override {}
    void ForEachFrameSince(std::int64_t,
                           const std::function<void(const store::StoredFrame&)>&) const override {}
    std::vector<store::Rollup> Rollups(std::string_view, std::int64_t, std::int64_t,
                                       std::int64_t) const override {
        return {};
    }
    std::optional<store::Rollup> FirstRollup(std::string_view, std::int64_t) const override {
        return std::nullopt;
    }
    std::optional<store::Rollup> LastRollup(std::string_view, std::int64_t) const override {
        return std::nullopt;
    }
    std::optional<std::pair<double, double>> RollupExtremes(std::string_view, std::int64_t,
                                                            std::int64_t,
                                                            std::int64_t) const override {
        return std::nullopt;
    }
    std::vector<store::StoredFrame> LatestFrames(std::size_t, std::int64_t) const override {
        return {};
    }
    std::vector<store::Station> Stations(const std::optional<store::StationKey>&,
                                         std::size_t) const override {
        throw store::StoreUnavailable("disk I/O error in stations");
    }
    std::uint64_t StationCount() const override { return 0; }
    bool KnowsStation(std::string_view) const override { return false; }
    std::uint64_t FrameCount() const override { return 0; }
};

TEST(Server, AStoreThatCannotStoreOrReadAnswers503) {
    FullStore store;
    // Put together by hand because ServerInProcess always brings its own SqliteStore. Bind comes
    // before the thread starts, so the port is known when the client connects, and Stop must come
    // before join, or Run would not return.
    server::TelemetryServer server(store, LoopbackOptions());
    const int port = server.Bind();
    std::thread serving([&server] { server.Run(); });
    httplib::Client client(kLoopback, port);
    std::string body;
    EXPECT_EQ(Post(client, SidsForm("OK1A", SamplePass()[0]), &body), 503);
    EXPECT_EQ(body, "no room left to store the frame\n");
    // A store that cannot be read says so, and nothing of its own words.
    const auto stations = client.Get("/api/stations");
    ASSERT_TRUE(stations);
    EXPECT_EQ(stations->status, 503);
    EXPECT_EQ(stations->body, "the frames cannot be read now\n");
    server.Stop();
    serving.join();
}

// A store whose time range was heard by one station more than a table
// merges, each station a frame of its own.
class CrowdedStore : public FullStore {
  public:
    std::vector<std::string> StationsHeard(std::int64_t, std::int64_t) const override {
        std::vector<std::string> callsigns;
        for (std::size_t s = 0; s <= TelemetryTable::kMostSources; ++s) {
            callsigns.push_back("ST" + std::to_string(s));
        }
        return callsigns;
    }
    void ForEachReception(
        std::int64_t, std::int64_t,
        const std::function<void(const store::StoredReception&)>&) const override {
        ++read_;
    }
    std::size_t Read() const { return read_; }

  private:
    mutable std::size_t read_ = 0;
};

// The table of more stations than it merges is refused with its reason,
// before a reception is read: the range asked must be shorter.
TEST(Server, ATableOfMoreStationsThanItMergesIsRefusedWithItsReason) {
    CrowdedStore store;
    server::TelemetryServer server(store, LoopbackOptions());
    const int port = server.Bind();
    std::thread serving([&server] { server.Run(); });
    httplib::Client client(kLoopback, port);
    client.set_read_timeout(60);
    for (const char* path : {"/api/frames.csv", "/api/frames.json"}) {
        SCOPED_TRACE(path);
        const auto result = client.Get(path);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 400);
        EXPECT_EQ(result->body,
                  "from, to: more than 65535 stations in the time range: ask for a shorter one\n");
    }
    EXPECT_EQ(store.Read(), 0u);
    server.Stop();
    serving.join();
}

TEST(Server, ServesOnlyItsOwnFilesAndDeletesNothing) {
    const ServerInProcess server;
    auto client = server.Client();
    EXPECT_NE(Get(client, "/").find("<html"), std::string::npos);
    EXPECT_NE(Get(client, "/uplot.min.js").find("uPlot"), std::string::npos);
    EXPECT_NE(Get(client, "/uplot.min.css").find(".uplot"), std::string::npos);
    EXPECT_NE(Get(client, "/favicon.ico").find("<svg"), std::string::npos);
    // The dashboard cuts its plots into passes as the telemetry window does.
    const std::string script = Get(client, "/dashboard.js");
    EXPECT_NE(script.find("const PASS_GAP_MS = 1000 * " +
                          std::to_string(static_cast<int>(kPassGapSeconds)) + ";"),
              std::string::npos);
    EXPECT_EQ(script.find('@'), std::string::npos) << "a value not written in";
    for (const char* path : {"/../../etc/passwd", "/index.html/../../etc/passwd",
                             "/%2e%2e/%2e%2e/etc/passwd", "/api/", "/dashboard.jsx"}) {
        SCOPED_TRACE(path);
        const auto result = client.Get(path);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 404);
        EXPECT_EQ(result->body.find("root:"), std::string::npos);
    }
    ASSERT_EQ(Post(client, SidsForm("OK1A", SamplePass()[0])), 201);
    const auto deleted = client.Delete("/api/frames.csv");
    ASSERT_TRUE(deleted);
    EXPECT_NE(deleted->status, 200);
    EXPECT_EQ(server.Store().FrameCount(), 1u);
}

// Sends `request` as it stands over a connection of its own and reads the
// answer until the server closes it (10 s at most): the status, or -1.
int RawExchange(int port, const std::string& request, std::string* answer = nullptr) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string read;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(request.size())) {
        char chunk[4096];
        for (ssize_t got; (got = ::recv(fd, chunk, sizeof chunk, 0)) > 0;)
            read.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(fd);
    if (answer) *answer = read;
    if (!read.starts_with("HTTP/1.1 ") || read.size() < 12) return -1;
    return std::atoi(read.c_str() + 9);
}

// A request's length is told once, in digits, for every body: otherwise the
// request is refused before its body is read, and nothing is stored.
TEST(Server, TheFramingOfARequestIsCheckedBeforeItsBody) {
    std::string body;
    for (const auto& [name, value] : SidsForm("OK1A", SamplePass()[0]))
        body += (body.empty() ? "" : "&") + name + "=" + value;
    const std::string length = std::to_string(body.size());
    struct Case {
        const char* name;
        std::string headers;
        int status;
    };
    const Case cases[] = {
        {"one length", "Content-Length: " + length + "\r\n", 201},
        {"the same length twice",
         "Content-Length: " + length + "\r\nContent-Length: " + length + "\r\n", 201},
        {"two different lengths",
         "Content-Length: " + length + "\r\nContent-Length: " + std::to_string(body.size() - 9) +
             "\r\n",
         400},
        {"a length and chunks", "Content-Length: " + length + "\r\nTransfer-Encoding: chunked\r\n",
         400},
        {"a length with a sign", "Content-Length: +" + length + "\r\n", 400},
        {"a length not a number", "Content-Length: " + length + "abc\r\n", 400},
        {"no length", "", 411},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ServerInProcess server;
        std::string answer;
        EXPECT_EQ(RawExchange(server.Port(),
                              "POST /api/telemetry/ HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                              "Content-Type: application/x-www-form-urlencoded\r\n"
                              "Connection: close\r\n" +
                                  c.headers + "\r\n" + body,
                              &answer),
                  c.status)
            << answer;
        EXPECT_EQ(server.Store().FrameCount(), c.status == 201 ? 1u : 0u);
    }
}

// Answers are never sniffed for another type; pages are never framed by
// another site.
TEST(Server, AnswersSayWhatTheyAreAndPagesRefuseFrames) {
    const ServerInProcess server;
    auto client = server.Client();
    for (const char* path : {"/", "/api/stations", "/api/latest", "/api/frames.csv", "/missing",
                             "/api/series?field=nothing"}) {
        SCOPED_TRACE(path);
        const auto result = client.Get(path);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->get_header_value_count("X-Content-Type-Options"), 1u);
        EXPECT_EQ(result->get_header_value("X-Content-Type-Options"), "nosniff");
    }
    const auto page = client.Get("/");
    ASSERT_TRUE(page);
    EXPECT_NE(page->get_header_value("Content-Security-Policy").find("frame-ancestors 'none'"),
              std::string::npos);
    const auto refused = client.Post("/api/telemetry/", httplib::Params{});
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 400);
    EXPECT_EQ(refused->get_header_value("X-Content-Type-Options"), "nosniff");
}

// The page's files go in the smallest form the client takes, compressed
// when the program was built; the answers made per request go as they are,
// whatever the client takes, so that none waits for a slow compression.
TEST(Server, PageFilesGoCompressedAsTheClientTakesAndAnswersAsTheyAre) {
    const ServerInProcess server(LoopbackOptions(), [] { return std::int64_t{1725408600000}; });
    auto raw = server.Client();
    raw.set_decompress(false);
    auto decoding = server.Client();
    const struct {
        const char* accepted;
        std::string coding;
    } kCases[] = {
        {"identity", ""},         {"gzip", "gzip"},
        {"br, gzip", "br"},       {"gzip, br;q=0", "gzip"},
        {"br;q=0, gzip;q=0", ""}, {"*", "br"},
        {"GZip;q=0.5", "gzip"},   {"*, br;q=0, gzip;q=0", ""},
        {"deflate", ""},
    };
    for (const server::DashboardFile& file : server::DashboardFiles()) {
        const std::string identity(reinterpret_cast<const char*>(file.data), file.size);
        for (const auto& [accepted, coding] : kCases) {
            SCOPED_TRACE(std::string(file.path) + " with Accept-Encoding: " + accepted);
            const httplib::Headers headers{{"Accept-Encoding", accepted}};
            const auto sent = raw.Get(file.path, headers);
            ASSERT_TRUE(sent);
            EXPECT_EQ(sent->status, 200);
            EXPECT_EQ(sent->get_header_value("Content-Encoding"), coding);
            EXPECT_EQ(sent->get_header_value("Vary"), "Accept-Encoding");
            EXPECT_EQ(sent->get_header_value("Content-Type"), file.type);
            if (coding.empty()) {
                EXPECT_EQ(sent->body, identity);
            } else {
                EXPECT_LT(sent->body.size(), identity.size());
            }
            const auto decoded = decoding.Get(file.path, headers);
            ASSERT_TRUE(decoded);
            EXPECT_EQ(decoded->body, identity);
        }
    }

    auto station = server.Client();
    for (const HeardFrame& heard : SamplePass())
        ASSERT_EQ(Post(station, SidsForm("OK1A", heard)), 201);
    for (const char* path : {"/api/frames.csv", "/api/frames.json", "/api/latest", "/api/stations",
                             "/api/series?field=obc_temp_c", "/missing"}) {
        SCOPED_TRACE(path);
        const auto plain = raw.Get(path, {{"Accept-Encoding", "identity"}});
        const auto offered = raw.Get(path, {{"Accept-Encoding", "br, gzip"}});
        ASSERT_TRUE(plain);
        ASSERT_TRUE(offered);
        EXPECT_EQ(offered->status, plain->status);
        EXPECT_FALSE(offered->has_header("Content-Encoding"));
        EXPECT_GT(offered->body.size(), 5u);
        EXPECT_EQ(offered->body, plain->body);
    }
}

// Two stations that heard the pass overlapping, each with its capture: the
// server's table of their submissions is velkor-dump's of the captures.
TEST(Server, TheFramesTableIsVelkorDumpsOfTheStationsCaptures) {
    const TempDir dir;
    const ServerInProcess server;
    auto client = server.Client();
    const auto pass = SamplePass();
    // The slices and time range below reach into the pass by fixed index, up to frame 24.
    ASSERT_GT(pass.size(), 30u);
    struct Station {
        std::string callsign;
        std::size_t first, last;   // frames of the pass heard
        std::int64_t clockOffset;  // its clock against the other's
    };
    // Frames 12 to 23 are heard by both, OK1A stamping them 1.7 s later than DL9X.
    const Station stations[] = {{"DL9X", 0, 24, 0}, {"OK1A", 12, pass.size(), 1700}};
    std::vector<std::string> captures;
    for (const Station& station : stations) {
        std::vector<HeardFrame> heard(pass.begin() + static_cast<std::ptrdiff_t>(station.first),
                                      pass.begin() + static_cast<std::ptrdiff_t>(station.last));
        for (HeardFrame& frame : heard) {
            frame.timeMs += station.clockOffset;
            // The form and the capture carry the same shifted time, so both programs work from the
            // same receptions.
            ASSERT_EQ(Post(client, SidsForm(station.callsign, frame)), 201);
        }
        captures.push_back(dir.File(station.callsign + ".kss"));
        RecordCapture(captures.back(), heard);
    }
    ChildProcess dump({VELKOR_DUMP_PATH, "--format=csv", captures[0], captures[1]});
    ASSERT_EQ(dump.Wait(), 0) << dump.Err();
    const std::string expected = dump.Out();
    // The twelve frames heard twice must be single rows in the expected table too, or the
    // comparison would not show that the server joins them.
    ASSERT_EQ(ParseCsv(expected).size(), pass.size() + 1);
    EXPECT_EQ(Get(client, "/api/frames.csv"), expected);

    // JSON rows: one a frame, the same frames.
    const std::string json = Get(client, "/api/frames.json");
    EXPECT_EQ(static_cast<std::size_t>(std::ranges::count(json, '\n')), pass.size());
    EXPECT_NE(json.find("\"frame_hex\":\"" + UpperHex(pass.back().frame) + "\""),
              std::string::npos);

    // A time range holds the frames received within it.
    const std::string from = SidsTime(pass[10].timeMs), to = SidsTime(pass[20].timeMs);
    const auto rows = ParseCsv(Get(client, "/api/frames.csv?from=" + from + "&to=" + to));
    // The header and ten frames, 10 to 19: the start of the range is included and its end, the
    // time of frame 20, is not.
    ASSERT_EQ(rows.size(), 11u);
    EXPECT_EQ(rows[1].back(), UpperHex(pass[10].frame));
    Get(client, "/api/frames.csv?from=yesterday", 400);
}

// A table over hours and days is read a slice of time at a time: frames heard
// again minutes later across the end of a slice, two stations' frames in one
// second where a slice would end were it cut to the millisecond, and days with
// nothing: still velkor-dump's table of the captures, byte for byte.
TEST(Server, ATableOverManySlicesOfTimeIsVelkorDumpsToo) {
    const TempDir dir;
    const ServerInProcess server;
    auto client = server.Client();
    const auto pass = SamplePass();
    ASSERT_GE(pass.size(), 36u);
    // Half past a second; a frame every 590 s, so that some are heard again
    // after the end of the hour they were first heard in.
    const std::int64_t base = pass[0].timeMs / 1000 * 1000 + 500;
    const auto at = [&](std::size_t i) {
        const std::int64_t days = i >= 30 ? 3 * 24 * 3600 * 1000 : 0;
        return base + static_cast<std::int64_t>(i) * 590'000 + days;
    };
    std::map<std::string, std::vector<HeardFrame>> heard;
    for (std::size_t i = 0; i < 34; ++i) {
        heard["OK1A"].push_back({pass[i].frame, at(i)});
        // Heard again within the five minutes: one row, two captures.
        if (i % 3 == 0) heard["DL9X"].push_back({pass[i].frame, at(i) + 290'000});
        // Heard again after them: a row of its own.
        if (i % 4 == 0) heard["SP5Z"].push_back({pass[i].frame, at(i) + 580'000});
    }
    // Two stations' frames in the second an hour after the first frame, one
    // before half past and one after: the table orders them by station.
    heard["OK1A"].push_back({pass[34].frame, base + 3'600'000 - 100});
    heard["DL9X"].push_back({pass[35].frame, base + 3'600'000 + 100});
    std::vector<std::string> captures;
    for (auto& [callsign, frames] : heard) {
        std::ranges::sort(frames, {}, &HeardFrame::timeMs);
        for (const HeardFrame& frame : frames)
            ASSERT_EQ(Post(client, SidsForm(callsign, frame)), 201) << callsign;
        captures.push_back(dir.File(callsign + ".kss"));
        RecordCapture(captures.back(), frames);
    }
    std::vector<std::string> args{VELKOR_DUMP_PATH, "--format=csv"};
    args.insert(args.end(), captures.begin(), captures.end());
    ChildProcess dump(args);
    ASSERT_EQ(dump.Wait(), 0) << dump.Err();
    const std::string expected = dump.Out();
    EXPECT_EQ(Get(client, "/api/frames.csv"), expected);

    // The same from the middle of the second hour to the middle of the days.
    const std::string from = std::to_string(at(9)), to = std::to_string(at(32));
    const auto part = ParseCsv(Get(client, "/api/frames.csv?from=" + from + "&to=" + to));
    ASSERT_GT(part.size(), 2u);
    const auto all = ParseCsv(expected);
    const auto first = std::ranges::find_if(
        all, [&](const auto& row) { return row.back() == UpperHex(pass[9].frame); });
    ASSERT_NE(first, all.end());
    for (std::size_t i = 1; i < part.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        // The same cells but the frame's number in the table.
        ASSERT_LT(static_cast<std::size_t>(first - all.begin()) + i - 1, all.size());
        const auto& whole = *(first + static_cast<std::ptrdiff_t>(i - 1));
        EXPECT_EQ(std::vector(part[i].begin() + 1, part[i].end()),
                  std::vector(whole.begin() + 1, whole.end()));
    }
}

// What a reader following the server asks: the receptions after the last one
// it saw, a page at a time, each with its station and time to the millisecond.
TEST(Server, ReceptionsAreServedInPagesInTheOrderTheyWereStored) {
    const ServerInProcess server;
    auto client = server.Client();
    const auto pass = SamplePass();
    // The same bytes as pass[0] heard 437 ms later by another station, which must be listed as a
    // reception of its own.
    HeardFrame second = pass[0];
    second.timeMs += 437;
    // The later frame goes first, so that the order of storing differs from the order of time.
    ASSERT_EQ(Post(client, SidsForm("OK1A", pass[1])), 201);
    ASSERT_EQ(Post(client, SidsForm("OK1A", pass[0])), 201);
    ASSERT_EQ(Post(client, SidsForm("DL9X", second)), 201);
    // Spells out the whole line, so that the names, their order and the closing line break are all
    // checked.
    const auto line = [](int number, const char* station, const HeardFrame& heard) {
        return "{\"number\":" + std::to_string(number) + ",\"station\":\"" + station +
               "\",\"time\":" + std::to_string(heard.timeMs) + ",\"frame\":\"" +
               UpperHex(heard.frame) + "\"}\n";
    };
    EXPECT_EQ(Get(client, "/api/receptions"),
              line(1, "OK1A", pass[1]) + line(2, "OK1A", pass[0]) + line(3, "DL9X", second));
    // Numbers start at 1 and `after` is exclusive: after 1 with a limit of one gives number 2
    // alone. Past the last number the answer is a 200 with an empty body, not an error.
    EXPECT_EQ(Get(client, "/api/receptions?after=1&limit=1"), line(2, "OK1A", pass[0]));
    EXPECT_EQ(Get(client, "/api/receptions?after=3"), "");

    struct Case {
        const char* query;
        const char* reason;
    };
    // Text that is only partly a number, such as 1e3, is refused whole and not read as 1. An empty
    // value is a mistake as well, not a missing parameter.
    const Case refused[] = {
        {"after=-1", "after: not a reception number\n"},
        {"after=two", "after: not a reception number\n"},
        {"after=", "after: not a reception number\n"},
        {"after=1&limit=0", "limit: not a number from 1 to 20000\n"},
        {"limit=20001", "limit: not a number from 1 to 20000\n"},
        {"limit=1e3", "limit: not a number from 1 to 20000\n"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(Get(client, std::string("/api/receptions?") + c.query, 400), c.reason);
    }
}

TEST(Server, SeriesStationsAndLatestDescribeTheFramesKept) {
    const ServerInProcess server;
    auto client = server.Client();
    const auto pass = SamplePass();
    for (const auto& heard : pass) ASSERT_EQ(Post(client, SidsForm("OK1A", heard)), 201);
    HeardFrame late = pass.back();
    late.timeMs += 2000;
    ASSERT_EQ(Post(client, SidsForm("DL9X", late)), 201);

    const std::string series = Get(client, "/api/series?field=obc_temp_c&points=8");
    EXPECT_TRUE(series.starts_with("{\"field\":\"obc_temp_c\",\"unit\":\"°C\",\"points\":[[" +
                                   std::to_string(pass.front().timeMs) + ",23.8]"))
        << series;
    // At most eight points, as asked: first, lowest, highest and last of two
    // columns spanning the pass.
    const auto points = std::ranges::count(series, '[') - 1;
    EXPECT_LE(points, 8);
    EXPECT_GT(points, 4);
    // Every frame of message type 1 holds the field; the others none.
    const auto type1 = std::ranges::count_if(
        pass, [](const HeardFrame& heard) { return MessageTypeOf(heard.frame) == 1; });
    ASSERT_LT(type1, static_cast<std::ptrdiff_t>(pass.size()));
    const std::string all = Get(client, "/api/series?field=obc_temp_c&points=10000");
    EXPECT_EQ(std::ranges::count(all, '['), 1 + type1);
    Get(client, "/api/series?field=frame_hex", 400);
    Get(client, "/api/series?field=obc_temp_c&points=3", 400);

    const std::string stations = Get(client, "/api/stations");
    EXPECT_NE(stations.find("{\"callsign\":\"DL9X\",\"frames\":1,"), std::string::npos) << stations;
    EXPECT_NE(stations.find("{\"callsign\":\"OK1A\",\"frames\":" + std::to_string(pass.size())),
              std::string::npos);
    EXPECT_NE(stations.find("\"latitude\":50.08,\"longitude\":14.42}"), std::string::npos);

    const std::string latest = Get(client, "/api/latest");
    EXPECT_NE(latest.find("\"frames\":" + std::to_string(pass.size())), std::string::npos);
    EXPECT_NE(latest.find("\"hex\":\"" + UpperHex(pass.back().frame) + "\""), std::string::npos);
    // Named, with unit and decimals, as the telemetry window shows the field.
    EXPECT_NE(latest.find("{\"name\":\"obc_temp_c\",\"label\":\"OBC temperature\",\"unit\":\"°C\","
                          "\"decimals\":1,\"value\":"),
              std::string::npos)
        << latest;
    // Who heard the satellite last, and who heard each of the latest frames.
    EXPECT_NE(
        latest.find("\"last_heard\":" + std::to_string(late.timeMs) + ",\"last_station\":\"DL9X\""),
        std::string::npos)
        << latest;
    EXPECT_NE(latest.find("\"stations\":[\"OK1A\",\"DL9X\"],\"hex\":\"" +
                          UpperHex(pass.back().frame) + "\""),
              std::string::npos);
    EXPECT_NE(latest.find("\"stations\":[\"OK1A\"],\"hex\":\"" +
                          UpperHex(pass[pass.size() - 2].frame) + "\""),
              std::string::npos);
    // The latest values judged by the built-in limits (the pass's battery
    // is at 14.7 °C); a field without limits has no state but green.
    EXPECT_NE(latest.find("{\"name\":\"battery_temp_c\",\"label\":\"Battery temperature\","
                          "\"unit\":\"°C\",\"decimals\":1,\"value\":14.7,"
                          "\"time\":" +
                          std::to_string(pass.back().timeMs) +
                          ",\"state\":\"green\",\"limits\":[-10,0,40,50],"),
              std::string::npos)
        << latest;
    EXPECT_NE(latest.find("\"state\":\"green\",\"limits\":[null,null,null,null]"),
              std::string::npos);
    // The last day is the last day of data: the pass heard in 2024 has its
    // extremes though the server's clock runs years later.
    EXPECT_NE(latest.find("\"limits\":[-10,0,40,50],\"min\":14.7,\"max\":16.7}"), std::string::npos)
        << latest;

    EXPECT_EQ(Get(client, "/api/passes"),
              "[{\"start\":" + std::to_string(pass.front().timeMs) + ",\"end\":" +
                  std::to_string(late.timeMs) + ",\"frames\":" + std::to_string(pass.size()) +
                  ",\"stations\":[{\"callsign\":\"OK1A\",\"frames\":" +
                  std::to_string(pass.size()) + "},{\"callsign\":\"DL9X\",\"frames\":1}]}]\n");
}

// Receptions ten minutes apart or more are two passes; less, one.
TEST(Server, PassesAreSplitAtGapsOfTenMinutes) {
    struct Case {
        const char* name;
        std::int64_t gapMs;
        int passes;
    };
    const Case cases[] = {
        {"a second short of ten minutes", 599'000, 1},
        {"ten minutes", 600'000, 2},
        {"an hour", 3'600'000, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ServerInProcess server;
        auto client = server.Client();
        HeardFrame first = SamplePass()[0];
        HeardFrame second = SamplePass()[1];
        second.timeMs = first.timeMs + c.gapMs;
        ASSERT_EQ(Post(client, SidsForm("OK1A", first)), 201);
        ASSERT_EQ(Post(client, SidsForm("OK1A", second)), 201);
        const std::string passes = Get(client, "/api/passes?from=" + std::to_string(first.timeMs));
        std::ptrdiff_t starts = 0;
        for (auto at = passes.find("\"start\":"); at != std::string::npos;
             at = passes.find("\"start\":", at + 1))
            ++starts;
        EXPECT_EQ(starts, c.passes) << passes;
        EXPECT_NE(passes.find("\"end\":" + std::to_string(second.timeMs)), std::string::npos);
    }
}

}  // namespace
}  // namespace velkor::test
