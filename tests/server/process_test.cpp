// SPDX-License-Identifier: GPL-3.0-or-later
// velkor-server as a process on loopback: what velkor-dump --submit sends it,
// and what it keeps across a restart, a kill -9 and a full disk.

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <atomic>
#include <mutex>
#include <set>

#include "csv_reader.h"
#include "server_fixture.h"

namespace velkor::test {
namespace {

// Runs the server program as a child process and checks its tables from outside, over HTTP, before
// and after it ends. Load keeps several threads posting and records which frames were answered
// 201; the tests then start a second server on the same database and look for those frames in its
// table. The first server must have exited before the second starts, and Load must be joined
// before its records are final. This pause lets the load run on for a while before the kill.
constexpr auto kLoadTime = std::chrono::milliseconds(1500);

// The frame_hex cells of the server's table.
std::set<std::string> FramesServed(const ServerProcess& server) {
    // Row 0 is the header and the hex is the last column. A failed request is recorded as a test
    // failure and gives an empty set, so the caller's comparison still runs.
    auto client = server.Client();
    const auto result = client.Get("/api/frames.csv");
    EXPECT_TRUE(result && result->status == 200);
    std::set<std::string> frames;
    if (!result) return frames;
    const auto rows = ParseCsv(result->body);
    for (std::size_t i = 1; i < rows.size(); ++i) frames.insert(rows[i].back());
    return frames;
}

// The marker returned on failure is neither a table nor JSON, so comparing it with real output
// fails and shows why.
std::string Get(const ServerProcess& server, const std::string& path) {
    auto client = server.Client();
    const auto result = client.Get(path);
    return result && result->status == 200 ? result->body : "(failed)";
}

// Asks for an orderly end and waits for exit code 0, after which the database can be opened by
// another server. A failed ASSERT leaves only this function, not the test that called it.
void Stop(ServerProcess& server) {
    server.Process().Signal(SIGTERM);
    ASSERT_EQ(server.Process().Wait(), 0) << server.Process().Err();
}

// Stations submitting unique frames from several threads until told to stop
// or the server stops answering; keeps the frames it got a 201 for.
class Load {
  public:
    // Each thread has a client of its own and a copy of the model, which is local to this
    // constructor.
    Load(int port, int stations) {
        const HeardFrame model = SamplePass().front();
        for (int s = 0; s < stations; ++s) {
            threads_.emplace_back([this, port, s, model] {
                httplib::Client client(kLoopback, port);
                // These timeouts also bound how long Join can wait for a thread whose server no
                // longer answers.
                client.set_connection_timeout(2);
                client.set_read_timeout(10);
                for (std::uint16_t n = 0; !stop_; ++n) {
                    // The bytes depend on n alone, so stations send the same frame at times 100 s
                    // apart: number 5 from station 2 is stamped 200,005 ms after the model. As
                    // acknowledged_ is a set of hex texts, it holds that frame once.
                    const HeardFrame heard = Numbered(model, n, model.timeMs + s * 100'000 + n);
                    const auto result =
                        client.Post("/api/telemetry/", SidsForm("ST" + std::to_string(s), heard));
                    // A frame whose answer was lost is not counted, though the server may have
                    // stored it.
                    if (!result) break;  // the server is gone
                    Count(result->status, UpperHex(heard.frame));
                }
            });
        }
    }
    ~Load() { Join(); }

    // Can be called again, as the destructor does after a test's own call: threads already joined
    // are passed over.
    void Join() {
        stop_ = true;
        for (auto& thread : threads_) {
            if (thread.joinable()) thread.join();
        }
    }
    // Waits until `enough` holds for the answers so far, or `limit` passes.
    bool WaitFor(const std::function<bool(const std::map<int, int>&)>& enough,
                 std::chrono::milliseconds limit) {
        // The predicate runs with mutex_ held, so it must look only at the map it is given;
        // calling Answers() from it would deadlock. The sleep is outside the lock, so that the
        // threads can go on counting.
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            {
                const std::lock_guard lock(mutex_);
                if (enough(answers_)) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    std::set<std::string> Acknowledged() {
        const std::lock_guard lock(mutex_);
        return acknowledged_;
    }
    std::map<int, int> Answers() {
        const std::lock_guard lock(mutex_);
        return answers_;
    }

  private:
    // The count and the frame change under one lock, so nobody sees a 201 counted without its
    // frame.
    void Count(int status, std::string frame) {
        const std::lock_guard lock(mutex_);
        ++answers_[status];
        if (status == 201) acknowledged_.insert(std::move(frame));
    }

    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::map<int, int> answers_;
    std::set<std::string> acknowledged_;
    std::vector<std::thread> threads_;
};

// Rate and burst far above what the load reaches, so that no 429 mixes with the answers the tests
// count.
std::vector<std::string> Unlimited() {
    return {"--rate-per-source", "100000/100000", "--rate-per-address", "100000/100000"};
}

// Two stations submit their overlapping captures with velkor-dump: the
// server's table is velkor-dump's of both captures.
TEST(ServerProcess, VelkorDumpsSubmissionsComeBackAsItsTable) {
    const TempDir dir;
    ServerProcess server(dir.File("frames.db"));
    ASSERT_GT(server.Port(), 0) << server.Process().Err();
    const auto pass = SamplePass();
    struct Station {
        std::string callsign, location;
        std::size_t first, last;
        std::int64_t clockOffset;
    };
    // DL9X hears frames 0 to 23 and OK1A 10 to the end, so 14 frames are heard twice, the second
    // time with a clock 900 ms behind.
    const Station stations[] = {{"DL9X", "48.14,11.58", 0, 24, 0},
                                {"OK1A", "50.08,14.42", 10, pass.size(), -900}};
    std::vector<std::string> captures;
    const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/api/telemetry/";
    for (const Station& station : stations) {
        std::vector<HeardFrame> heard(pass.begin() + static_cast<std::ptrdiff_t>(station.first),
                                      pass.begin() + static_cast<std::ptrdiff_t>(station.last));
        for (HeardFrame& frame : heard) frame.timeMs += station.clockOffset;
        captures.push_back(dir.File(station.callsign + ".kss"));
        RecordCapture(captures.back(), heard);
        // HOME points into the test's directory, which keeps the program away from the settings of
        // whoever runs the test. Waiting for each submission to end stores the stations in the
        // order their captures are given to the dump below.
        ChildProcess submit({"/usr/bin/env", "HOME=" + dir.Path().string(), VELKOR_DUMP_PATH,
                             "--submit", url, "--source", station.callsign, "--location",
                             station.location, "--norad", std::to_string(kNorad), captures.back()});
        ASSERT_EQ(submit.Wait(std::chrono::seconds(60)), 0) << submit.Err();
    }
    ChildProcess dump({VELKOR_DUMP_PATH, "--format=csv", captures[0], captures[1]});
    ASSERT_EQ(dump.Wait(), 0) << dump.Err();
    EXPECT_EQ(Get(server, "/api/frames.csv"), dump.Out());
    const std::string stationsJson = Get(server, "/api/stations");
    // The comma after 24 keeps a longer number such as 240 from matching.
    EXPECT_NE(stationsJson.find("\"callsign\":\"DL9X\",\"frames\":24,"), std::string::npos)
        << stationsJson;
    EXPECT_NE(stationsJson.find("\"latitude\":48.14,\"longitude\":11.58"), std::string::npos);
}

TEST(ServerProcess, ARestartKeepsEverything) {
    const TempDir dir;
    std::string table, stations;
    {
        ServerProcess server(dir.File("frames.db"));
        const auto pass = SamplePass();
        auto client = server.Client();
        for (const auto& heard : pass) {
            ASSERT_EQ(client.Post("/api/telemetry/", SidsForm("OK1A", heard))->status, 201);
        }
        // The same frame from a second station: it adds a reception but no row, so the table stays
        // at one row a frame plus the header.
        ASSERT_EQ(client.Post("/api/telemetry/", SidsForm("DL9X", pass[3]))->status, 201);
        table = Get(server, "/api/frames.csv");
        stations = Get(server, "/api/stations");
        ASSERT_EQ(ParseCsv(table).size(), pass.size() + 1);
        Stop(server);
    }
    ServerProcess again(dir.File("frames.db"));
    EXPECT_EQ(Get(again, "/api/frames.csv"), table);
    EXPECT_EQ(Get(again, "/api/stations"), stations);
}

// kill -9 in the middle of a load: every frame that got its 201 is there
// after the restart.
TEST(ServerProcess, AKilledServerLosesNoAcknowledgedFrame) {
    const TempDir dir;
    std::set<std::string> acknowledged;
    {
        ServerProcess server(dir.File("frames.db"), Unlimited());
        Load load(server.Port(), 8);
        ASSERT_TRUE(load.WaitFor(
            [](const auto& answers) { return answers.contains(201) && answers.at(201) >= 200; },
            std::chrono::seconds(30)));
        std::this_thread::sleep_for(kLoadTime);
        server.Process().Signal(SIGKILL);
        load.Join();
        // Taken after the join, when no thread can add to it any more.
        acknowledged = load.Acknowledged();
        // WaitFor has already seen 201, so a single distinct status means there was nothing else.
        EXPECT_EQ(load.Answers().size(), 1u) << "answers other than 201 under load";
    }
    ServerProcess again(dir.File("frames.db"));
    const std::set<std::string> kept = FramesServed(again);
    std::size_t missing = 0;
    for (const std::string& frame : acknowledged) missing += !kept.contains(frame);
    EXPECT_EQ(missing, 0u) << "of " << acknowledged.size() << " acknowledged";
    // More may be kept than acknowledged: the kill can fall between storing a frame and answering
    // for it.
    EXPECT_GE(kept.size(), acknowledged.size());
}

// A store that runs out of room answers 503, never 201 for a frame it did not
// keep; once there is room again, every acknowledged frame is there.
TEST(ServerProcess, NoRoomGives503AndNoFalse201) {
    struct Case {
        const char* name;
        bool tmpfs;  // a small tmpfs, else a file size limit on the server
    };
    for (const Case c : {Case{"a full tmpfs", true}, Case{"the file size limit", false}}) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        const std::string folder = dir.File("db");
        std::filesystem::create_directory(folder);
        // Mounting needs privileges; without them this case is passed over and the loop goes on to
        // the file size limit.
        if (c.tmpfs && ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=256k") != 0) {
            std::printf("a tmpfs cannot be mounted here (%s): only the file size limit is tried\n",
                        std::strerror(errno));
            continue;
        }
        const std::string database = folder + "/frames.db";
        std::set<std::string> acknowledged;
        {
            std::vector<std::string> before;
            // 262144 bytes is the tmpfs's 256k. Writing past this limit raises SIGXFSZ, which ends
            // a process by default, so the server has to survive the signal to answer 503.
            if (!c.tmpfs) before = {"/usr/bin/prlimit", "--fsize=262144", "--"};
            ServerProcess server(database, Unlimited(), before);
            ASSERT_GT(server.Port(), 0) << server.Process().Err();
            Load load(server.Port(), 4);
            EXPECT_TRUE(load.WaitFor(
                [](const auto& answers) { return answers.contains(503) && answers.at(503) >= 20; },
                std::chrono::seconds(60)));
            load.Join();
            acknowledged = load.Acknowledged();
            const auto answers = load.Answers();
            // Without at least one 201 the search for missing frames below would prove nothing.
            EXPECT_GT(answers.count(201) ? answers.at(201) : 0, 0);
            for (const auto& [status, count] : answers) {
                EXPECT_TRUE(status == 201 || status == 503) << status << " x" << count;
            }
            Stop(server);
        }
        if (c.tmpfs) {
            // A remount grows the tmpfs in place and keeps the database; unmounting it would
            // discard the files. In the other case the second server simply starts without
            // prlimit.
            ASSERT_EQ(::mount("tmpfs", folder.c_str(), "tmpfs", MS_REMOUNT, "size=16m"), 0);
        }
        {
            ServerProcess again(database);
            const std::set<std::string> kept = FramesServed(again);
            std::size_t missing = 0;
            for (const std::string& frame : acknowledged) missing += !kept.contains(frame);
            EXPECT_EQ(missing, 0u) << "of " << acknowledged.size() << " acknowledged";
            Stop(again);
        }
        // Detaches the mount even if something still holds it, before the directory beneath it
        // goes out of scope.
        if (c.tmpfs) ::umount2(folder.c_str(), MNT_DETACH);
    }
}

}  // namespace
}  // namespace velkor::test
