// SPDX-License-Identifier: GPL-3.0-or-later
// velkor-dump --submit: the program against the strict SiDS test server, after
// the pass and while listening. Every server is on a loopback port, and every
// program a test starts is stopped by its id.

#include "submit.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <csignal>
#include <numeric>

#include "dump.h"
#include "fakekiss.h"
#include "passcapture.h"
#include "process.h"
#include "pseudoterminal.h"
#include "sidsserver.h"

namespace velkor::test {
namespace {

using namespace std::chrono_literals;

// A station.conf of its own: a test never reads the user's.
std::string StationConf(const TempDir& dir) {
    const std::string text =
        "callsign = PA3XYZ\nlatitude = 52.1\nlongitude = -4.3\nnorad = 99999\n";
    return dir.Write("station.conf", ByteVector(text.begin(), text.end()));
}

ChildProcess Submit(const TempDir& dir, std::vector<std::string> more) {
    std::vector<std::string> argv{VELKOR_DUMP_PATH, "--submit", "--station", StationConf(dir)};
    argv.insert(argv.end(), more.begin(), more.end());
    return ChildProcess(argv);
}

// The beacon numbers a server accepted, in order (0 for a frame of no beacon).
std::vector<int> AcceptedBeacons(const SidsTestServer& server, int last) {
    std::vector<int> numbers;
    for (const auto& fields : server.Accepted()) {
        int number = 0;
        for (int candidate = 1; candidate <= last && number == 0; ++candidate) {
            if (PassBeaconHex(candidate) == fields.at("frame")) number = candidate;
        }
        numbers.push_back(number);
    }
    return numbers;
}

TEST(Submit, ACaptureAfterThePassEveryFrameWithItsOwnTime) {
    const TempDir dir;
    const std::string capture = dir.Write("pass.kss", PassBytes(1, 40));
    SidsTestServer server;
    ChildProcess dump = Submit(dir, {server.Url(), capture});
    EXPECT_EQ(dump.Wait(), 0) << dump.Err();
    EXPECT_EQ(server.Malformed(), std::vector<std::string>{});
    const auto accepted = server.Accepted();
    ASSERT_EQ(accepted.size(), 40u);
    for (int number = 1; number <= 40; ++number) {
        const auto& fields = accepted[static_cast<std::size_t>(number - 1)];
        EXPECT_EQ(fields.at("frame"), PassBeaconHex(number));
        EXPECT_EQ(fields.at("source"), "PA3XYZ");
        EXPECT_EQ(fields.at("longitude"), "4.3W");
    }
    EXPECT_EQ(accepted[1].at("timestamp"), "2024-09-04T00:00:32.250Z");
    EXPECT_NE(dump.Err().find(capture + ": " + server.Url() + ": 40 accepted, 0 waiting"),
              std::string::npos)
        << dump.Err();
    // A second run has nothing left to send.
    ChildProcess again = Submit(dir, {server.Url(), capture});
    EXPECT_EQ(again.Wait(), 0) << again.Err();
    EXPECT_EQ(server.Requests(), 40u);
}

TEST(Submit, DryRunPrintsTheRequestsAndSendsNothing) {
    const TempDir dir;
    const std::string capture = dir.Write("pass.kss", PassBytes(1, 3));
    SidsTestServer server;
    ChildProcess dump = Submit(dir, {"--dry-run", server.Url(), capture});
    EXPECT_EQ(dump.Wait(), 0) << dump.Err();
    const std::string out = dump.Out();
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 3);
    EXPECT_TRUE(out.starts_with("POST " + server.Url() + " noradID=99999&source=PA3XYZ&timestamp=" +
                                "2024-09-04T00%3A00%3A22.000Z&frame=" + PassBeaconHex(1) +
                                "&locator=longLat&longitude=4.3W&latitude=52.1N&version=velkor-"))
        << out;
    EXPECT_EQ(server.Requests(), 0u);
    EXPECT_EQ(server.Connections(), 0u);
    EXPECT_EQ(FilesIn(dir.Path()), (std::set<std::string>{"pass.kss", "station.conf"}))
        << "no state file";
}

// Without a URL on the command line or in station.conf, SatNOGS DB is the
// server, and a dry run is the one way a test looks at it: nothing leaves.
TEST(Submit, WithoutAServerNamedSatnogsDbIsTheOne) {
    const TempDir dir;
    const std::string capture = dir.Write("pass.kss", PassBytes(1, 2));
    ChildProcess dump = Submit(dir, {"--dry-run", capture});
    EXPECT_EQ(dump.Wait(), 0) << dump.Err();
    const std::string out = dump.Out();
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2);
    EXPECT_TRUE(out.starts_with("POST https://db.satnogs.org/api/telemetry/ noradID=99999&"))
        << out;
}

TEST(Submit, AStationWithoutItsCallsignIsAUsageErrorBeforeAnythingIsSent) {
    const TempDir dir;
    const std::string capture = dir.Write("pass.kss", PassBytes(1, 3));
    const std::string text = "latitude = 52.1\nlongitude = 4.3\n";
    const std::string conf = dir.Write("bare.conf", ByteVector(text.begin(), text.end()));
    SidsTestServer server;
    ChildProcess dump({VELKOR_DUMP_PATH, "--submit", "--station", conf, server.Url(), capture});
    EXPECT_EQ(dump.Wait(), 2);
    EXPECT_NE(dump.Err().find(
                  "--submit needs the station's callsign and NORAD number: set them in " + conf),
              std::string::npos)
        << dump.Err();
    EXPECT_EQ(server.Connections(), 0u);
    // The command line completes it.
    ChildProcess given({VELKOR_DUMP_PATH, "--submit", "--station", conf, "--source", "DL1ABC",
                        "--norad", "12345", server.Url(), capture});
    EXPECT_EQ(given.Wait(), 0) << given.Err();
    ASSERT_EQ(server.Accepted().size(), 3u);
    EXPECT_EQ(server.Accepted()[0].at("source"), "DL1ABC");
    EXPECT_EQ(server.Accepted()[0].at("noradID"), "12345");
}

// Killed in the middle of a burst, then run again: no frame missing, at most
// the one in flight sent twice.
TEST(Submit, KilledDuringABurstAndRunAgainLosesNothing) {
    const TempDir dir;
    constexpr int kFrames = 400;
    const std::string capture = dir.Write("pass.kss", PassBytes(1, kFrames));
    SidsTestServer server;
    {
        ChildProcess dump = Submit(dir, {server.Url(), capture});
        // The state's sync once a second can wait on a disk busy with other
        // writes for seconds: the bound is for a hang, not for speed.
        ASSERT_TRUE(server.WaitForAccepted(120, 60s))
            << server.Accepted().size() << " accepted; " << dump.Err();
        dump.Signal(SIGKILL);
        EXPECT_EQ(dump.Wait(), std::nullopt);
    }
    const std::size_t beforeRestart = server.Accepted().size();
    ASSERT_LT(beforeRestart, static_cast<std::size_t>(kFrames)) << "killed too late to tell";
    ChildProcess again = Submit(dir, {server.Url(), capture});
    EXPECT_EQ(again.Wait(), 0) << again.Err();

    const std::vector<int> numbers = AcceptedBeacons(server, kFrames);
    std::vector<int> distinct;
    int duplicates = 0;
    for (const int number : numbers) {
        if (!distinct.empty() && distinct.back() == number) {
            ++duplicates;
        } else {
            distinct.push_back(number);
        }
    }
    std::vector<int> all(kFrames);
    std::iota(all.begin(), all.end(), 1);
    EXPECT_EQ(distinct, all);
    EXPECT_LE(duplicates, 1);
}

TEST(Submit, TwoServersOneDownTheRunEndsWithItsFramesWaiting) {
    const TempDir dir;
    const std::string capture = dir.Write("pass.kss", PassBytes(1, 10));
    SidsTestServer up;
    SidsTestServer down;
    down.GoAway();
    ChildProcess dump = Submit(dir, {down.Url(), up.Url(), capture});
    ASSERT_TRUE(up.WaitForAccepted(10));
    ASSERT_TRUE(dump.WaitFor([](const std::string&, const std::string& err) {
        return err.find("the frames wait") != std::string::npos;
    }));
    dump.Signal(SIGINT);
    EXPECT_EQ(dump.Wait(), 1) << "frames wait for one server";
    EXPECT_NE(dump.Err().find(down.Url() + ": 0 accepted, 10 waiting (down: "), std::string::npos)
        << dump.Err();
    EXPECT_NE(dump.Err().find(up.Url() + ": 10 accepted, 0 waiting"), std::string::npos)
        << dump.Err();
    // Back again, the next run sends it what waits, and nothing to the other.
    down.ComeBack();
    ChildProcess again = Submit(dir, {down.Url(), up.Url(), capture});
    EXPECT_EQ(again.Wait(), 0) << again.Err();
    EXPECT_EQ(AcceptedBeacons(down, 10), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(up.Requests(), 10u);
}

// Live: the server is away for part of the pass; every frame recorded is
// accepted exactly once, in order, once it is back.
TEST(Submit, WhileListeningTheServerAwayForPartOfThePass) {
    const TempDir dir;
    constexpr int kFrames = 12;
    std::vector<ByteVector> pieces;
    for (int number = 1; number <= kFrames; ++number)
        pieces.push_back(DataFrame(PassBeacon(number)));
    FakeKissServer modem({{.pieces = pieces, .hangUp = false}});
    SidsTestServer server;
    server.GoAway();
    const std::string recording = dir.File("live.kss");
    ChildProcess dump({VELKOR_DUMP_PATH, "--listen", modem.Address(), "--record", recording,
                       "--format=csv", "--submit", "--station", StationConf(dir), server.Url()});
    ASSERT_TRUE(dump.WaitFor([&](const std::string& out, const std::string& err) {
        return std::count(out.begin(), out.end(), '\n') >= kFrames + 1 &&
               err.find("the frames wait") != std::string::npos;
    })) << dump.Err();
    server.ComeBack();
    ASSERT_TRUE(server.WaitForAccepted(kFrames, 30s)) << dump.Err();
    std::this_thread::sleep_for(200ms);
    dump.Signal(SIGINT);
    EXPECT_EQ(dump.Wait(), 0) << dump.Err();
    std::vector<int> all(kFrames);
    std::iota(all.begin(), all.end(), 1);
    EXPECT_EQ(AcceptedBeacons(server, kFrames), all);
    EXPECT_EQ(server.Malformed(), std::vector<std::string>{});
    EXPECT_NE(dump.Err().find("submitted: " + server.Url() + ": 12 accepted, 0 waiting"),
              std::string::npos)
        << dump.Err();
    // Back again: said once, as a line of its own.
    const std::string back = "\nvelkor-dump: " + server.Url() + ": answers again after ";
    const std::string err = "\n" + dump.Err();
    const auto first = err.find(back);
    EXPECT_NE(first, std::string::npos) << dump.Err();
    EXPECT_EQ(err.find(back, first + 1), std::string::npos) << dump.Err();
}

}  // namespace
}  // namespace velkor::test

namespace velkor::test {
namespace {

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// On a terminal a status line is rewritten in place while frames wait, and
// cleared before the summary.
TEST(Submit, AStatusLineOnATerminal) {
    const TempDir dir;
    const std::string capture = dir.Write("pass.kss", PassBytes(1, 5));
    SidsTestServer server;
    server.GoAway();
    PseudoTerminal terminal;
    ASSERT_GE(terminal.Master(), 0);
    std::FILE* errors = std::fopen(terminal.Device().c_str(), "w");
    ASSERT_NE(errors, nullptr);
    const std::string conf = StationConf(dir);
    const std::string url = server.Url();
    const std::vector<std::string_view> args{"--submit", "--station", conf, url, capture};
    DumpOptions options = ParseArguments(args);
    ResolveSubmission(*options.submit);
    std::thread comeBack([&server] {
        std::this_thread::sleep_for(900ms);
        server.ComeBack();
    });
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    OutBuffer out(devNull);
    // The first retry is 2 s after the failure: time for several status lines.
    EXPECT_EQ(RunSubmit(options, out, errors), 0);
    comeBack.join();
    std::fclose(errors);
    ::close(devNull);

    std::string shown;
    ::fcntl(terminal.Master(), F_SETFL, O_NONBLOCK);
    char chunk[4096];
    for (ssize_t got; (got = ::read(terminal.Master(), chunk, sizeof chunk)) > 0;) {
        shown.append(chunk, static_cast<std::size_t>(got));
    }
    const std::string status =
        "\r\033[K" + capture + ": " + server.Url() + ": 0 accepted, 5 waiting (down: ";
    EXPECT_GE(Count(shown, status), 3u) << shown;
    // The server's return, then the summary, each on a line of its own: the
    // status line cleared before the first, and before the second if shown
    // again in between.
    EXPECT_NE(shown.find("\r\033[Kvelkor-dump: " + server.Url() + ": answers again after "),
              std::string::npos)
        << shown;
    const auto summary =
        shown.find("velkor-dump: " + capture + ": " + server.Url() + ": 5 accepted, 0 waiting");
    ASSERT_NE(summary, std::string::npos) << shown;
    const std::string before = shown.substr(0, summary);
    EXPECT_TRUE(before.ends_with("\r\033[K") || before.ends_with("\n")) << shown;
    EXPECT_EQ(server.Accepted().size(), 5u);
}

}  // namespace
}  // namespace velkor::test
