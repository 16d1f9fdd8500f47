// SPDX-License-Identifier: GPL-3.0-or-later
#include "submitter.h"

#include <gtest/gtest.h>

#include <mutex>

#include "passcapture.h"
#include "sids.h"
#include "sidsserver.h"
#include "submitstate.h"

namespace velkor {
namespace {

using namespace std::chrono_literals;
using test::PassBeaconHex;
using test::PassBytes;
using test::SidsFault;
using test::SidsTestServer;
using test::TempDir;

// Runs the Submitter against local test servers and compares what the servers took, what Status
// reports and which messages came out. A test writes a capture of numbered beacons, fills in
// Options and constructs the Submitter, which begins work without a further call. Without follow
// it finishes by itself and WaitFor returns true; with follow it keeps watching the capture until
// Stop. The callbacks hold references to Messages objects, so these are declared before the
// Submitter and outlive it. Progress is kept on disk beside the capture, which is how a later
// Submitter in the same folder goes on from an earlier one.
Station TestStation() {
    Station station;
    station.callsign = "PA3XYZ";
    station.latitude = 45.1;
    station.longitude = -3.25;
    station.norad = 99999;
    return station;
}

// The messages a submitter gave, from its thread.
class Messages {
  public:
    void Add(const std::string& message) {
        // Messages arrive on the submitter's thread while the test thread reads them, so both
        // sides take the lock.
        const std::lock_guard lock(mutex_);
        messages_.push_back(message);
    }
    // Returns a copy, so the caller can go through it after the lock is released while new
    // messages are still being added.
    std::vector<std::string> All() const {
        const std::lock_guard lock(mutex_);
        return messages_;
    }
    // Counts messages, not occurrences: a message that holds the text twice counts once.
    std::size_t Containing(const std::string& text) const {
        const std::lock_guard lock(mutex_);
        return static_cast<std::size_t>(std::ranges::count_if(
            messages_, [&](const std::string& m) { return m.find(text) != std::string::npos; }));
    }

  private:
    // Mutable, so that the const readers can lock it.
    mutable std::mutex mutex_;
    std::vector<std::string> messages_;
};

// Quick retries and a short timeout, so that faults pass in moments.
SubmitterOptions Options(const std::string& capture, std::vector<std::string> servers,
                         Messages& messages) {
    // The callback refers to the caller's Messages, which must therefore outlive the Submitter.
    // Fields not named here, such as follow and onBack, keep their defaults, and tests that need
    // them set them before handing the options over.
    return {.capture = capture,
            .servers = std::move(servers),
            .station = TestStation(),
            .onMessage = [&messages](const std::string& m) { messages.Add(m); },
            .firstRetry = 50ms,
            .lastRetry = 200ms,
            .timeout = 1000ms,
            .poll = 50ms};
}

// The beacon numbers a server accepted, in the order it accepted them.
std::vector<int> AcceptedBeacons(const SidsTestServer& server) {
    std::vector<int> numbers;
    for (const auto& fields : server.Accepted()) {
        int number = 0;
        // Finds the number by trying beacons 1 to 500 until one encodes to the same hex. A frame
        // that matches none is listed as 0 and not dropped, so it shows up as a mismatch. Tests
        // that use beacons above 500 would have to raise the limit.
        for (int candidate = 1; candidate <= 500 && number == 0; ++candidate) {
            if (PassBeaconHex(candidate) == fields.at("frame")) number = candidate;
        }
        numbers.push_back(number);
    }
    return numbers;
}

std::vector<int> Beacons(int first, int last) {
    std::vector<int> numbers;
    // Both ends are included: Beacons(50, 60) has 11 numbers.
    for (int number = first; number <= last; ++number) numbers.push_back(number);
    return numbers;
}

TEST(Submitter, AWholeCaptureEveryFrameWithItsOwnTime) {
    const TempDir dir;
    const std::string capture = dir.Write("pass.kss", PassBytes(1, 20));
    SidsTestServer server;
    Messages messages;
    Submitter submitter(Options(capture, {server.Url()}, messages));
    ASSERT_TRUE(submitter.WaitFor(20s));

    EXPECT_EQ(server.Malformed(), std::vector<std::string>{});
    const auto accepted = server.Accepted();
    ASSERT_EQ(accepted.size(), 20u);
    for (int number = 1; number <= 20; ++number) {
        // Beacon n is expected at index n - 1, so this checks the order of sending as well as the
        // content.
        const auto& fields = accepted[static_cast<std::size_t>(number - 1)];
        EXPECT_EQ(fields.at("frame"), PassBeaconHex(number));
        EXPECT_EQ(fields.at("timestamp"), SidsTimestamp(test::BeaconMillis(number)));
        EXPECT_EQ(fields.at("noradID"), "99999");
        EXPECT_EQ(fields.at("source"), "PA3XYZ");
        // The sign becomes a letter: -3.25 is sent as 3.25W and 45.1 as 45.1N.
        EXPECT_EQ(fields.at("longitude"), "3.25W");
        EXPECT_EQ(fields.at("latitude"), "45.1N");
    }
    // A literal time beside the computed ones: a mistake in SidsTimestamp would otherwise appear
    // on both sides of the comparison and go unnoticed.
    EXPECT_EQ(accepted.front().at("timestamp"), "2024-09-04T00:00:22.000Z");
    EXPECT_EQ(server.Connections(), 1u) << "one connection kept alive for every frame";
    const auto status = submitter.Status();
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0].accepted, 20u);
    EXPECT_EQ(status[0].waiting, 0u);
    // The progress must also be on disk, since the next run starts from there and not from Status.
    EXPECT_EQ(LoadState(StatePath(capture, server.Url()))->frames, 20u);
    EXPECT_EQ(messages.All(), std::vector<std::string>{});
}

TEST(Submitter, ARejectedFrameIsReportedOnceAndNotSentAgain) {
    const TempDir dir;
    const std::string capture = dir.Write("pass.kss", PassBytes(1, 8));
    SidsTestServer server;
    // Set before the Submitter exists, because sending begins with its construction.
    server.RejectFrame(PassBeaconHex(3));
    Messages messages;
    Submitter submitter(Options(capture, {server.Url()}, messages));
    ASSERT_TRUE(submitter.WaitFor(20s));
    EXPECT_EQ(AcceptedBeacons(server), (std::vector<int>{1, 2, 4, 5, 6, 7, 8}));
    // Eight frames make eight requests. Sending the rejected frame again would make nine.
    EXPECT_EQ(server.Requests(), 8u);
    ASSERT_EQ(messages.All().size(), 1u);
    // HTTP 400 is taken as a verdict on this one frame, so the sender reports it and moves on to
    // frame 4. HTTP 500 and 429 are treated as an outage instead, where the frame waits and is
    // tried again.
    EXPECT_EQ(messages.Containing("frame 3 (2024-09-04T00:00:42.500Z) rejected: HTTP 400"), 1u)
        << messages.All()[0];
    EXPECT_EQ(submitter.Status()[0].rejected, 1u);
}

// Each fault for a while, then the server as usual: every frame accepted
// exactly once, in order, and the outage told once.
TEST(Submitter, AfterEveryKindOfFaultEachFrameExactlyOnceInOrder) {
    // Each row has its own way in and out of the fault, as GoAway is undone by ComeBack and not by
    // SetFault. The message is the text that the outage report must contain.
    const struct {
        const char* name;
        std::function<void(SidsTestServer&)> start;
        std::function<void(SidsTestServer&)> end;
        const char* message;
    } cases[] = {
        {"refused (500)", [](auto& s) { s.SetFault(SidsFault::Refuse); },
         [](auto& s) { s.SetFault(SidsFault::None); }, "HTTP 500"},
        {"too busy (429)", [](auto& s) { s.SetFault(SidsFault::Busy); },
         [](auto& s) { s.SetFault(SidsFault::None); }, "HTTP 429"},
        {"hanging", [](auto& s) { s.SetFault(SidsFault::Hang); },
         [](auto& s) { s.SetFault(SidsFault::None); }, "Operation timed out"},
        {"resetting", [](auto& s) { s.SetFault(SidsFault::Reset); },
         [](auto& s) { s.SetFault(SidsFault::None); }, "127.0.0.1"},
        {"gone", [](auto& s) { s.GoAway(); }, [](auto& s) { s.ComeBack(); }, "127.0.0.1"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const TempDir dir;
        const std::string capture = dir.Write("pass.kss", PassBytes(1, 12));
        SidsTestServer server;
        row.start(server);
        Messages messages;
        SubmitterOptions options = Options(capture, {server.Url()}, messages);
        // A hanging server shows an error only when the timeout has passed. The loop below waits
        // about 50 times 20 ms, one second, which the usual timeout of 1000 ms would use up
        // entirely.
        options.timeout = 300ms;
        Submitter submitter(std::move(options));
        // Several attempts fail before the server is itself again.
        for (int i = 0; i < 50 && submitter.Status()[0].lastError.empty(); ++i) {
            std::this_thread::sleep_for(20ms);
        }
        // Leaves time for further attempts to fail, so a sender that reported each failure would
        // be caught by the message count below.
        std::this_thread::sleep_for(600ms);
        EXPECT_TRUE(submitter.Status()[0].down);
        row.end(server);
        ASSERT_TRUE(submitter.WaitFor(20s));
        // The exact list rules out gaps, repeats and reordering at once: a frame sent twice would
        // make it longer than 12.
        EXPECT_EQ(AcceptedBeacons(server), Beacons(1, 12));
        ASSERT_EQ(messages.All().size(), 1u) << "one message per outage";
        EXPECT_EQ(messages.Containing(row.message), 1u) << messages.All()[0];
        EXPECT_EQ(messages.Containing("the frames wait, trying again every 50 ms to 200 ms"), 1u);
        EXPECT_FALSE(submitter.Status()[0].down);
    }
}

// A server that was down and answers again is told once, apart from the
// problems; a server never down is not.
TEST(Submitter, TheEndOfAnOutageIsToldOnce) {
    const TempDir dir;
    const std::string capture = dir.Write("pass.kss", PassBytes(1, 8));
    SidsTestServer up;
    SidsTestServer down;
    down.GoAway();
    Messages messages;
    Messages backs;
    // Status follows the order of this list, so index 0 is the server that is down.
    SubmitterOptions options = Options(capture, {down.Url(), up.Url()}, messages);
    // Recoveries go to a collector of their own, so they cannot be mistaken for problems in the
    // counts below.
    options.onBack = [&backs](const std::string& m) { backs.Add(m); };
    Submitter submitter(std::move(options));
    ASSERT_TRUE(up.WaitForAccepted(8));
    // The eight accepted frames say nothing about the other server, so its down flag is awaited
    // separately, for up to 500 times 10 ms. ComeBack before that point could mean no outage was
    // noticed and none would be reported as over.
    for (int i = 0; i < 500 && !submitter.Status()[0].down; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(submitter.Status()[0].down);
    EXPECT_EQ(backs.All(), std::vector<std::string>{});
    down.ComeBack();
    ASSERT_TRUE(submitter.WaitFor(20s));
    EXPECT_EQ(AcceptedBeacons(down), Beacons(1, 8));
    ASSERT_EQ(backs.All().size(), 1u);
    // Only the start is compared, since the length of the outage differs from run to run.
    EXPECT_TRUE(backs.All()[0].starts_with(down.Url() + ": answers again after "))
        << backs.All()[0];
    EXPECT_EQ(messages.All().size(), 1u) << "the outage, told once";
}

TEST(Submitter, TwoServersOneDownNeverHoldsBackTheOther) {
    const TempDir dir;
    const std::string capture = dir.Write("pass.kss", PassBytes(1, 15));
    SidsTestServer up;
    SidsTestServer down;
    down.GoAway();
    Messages messages;
    Submitter submitter(Options(capture, {down.Url(), up.Url()}, messages));
    ASSERT_TRUE(up.WaitForAccepted(15));
    // The server can count a frame before the submitter has taken in the answer, so Status gets a
    // moment to catch up.
    std::this_thread::sleep_for(100ms);
    auto status = submitter.Status();
    EXPECT_EQ(status[1].accepted, 15u);
    EXPECT_EQ(status[0].accepted, 0u);
    // Frames for the absent server stay counted as waiting while the other one finishes, so
    // progress is kept per server.
    EXPECT_EQ(status[0].waiting, 15u);
    EXPECT_TRUE(status[0].down);
    EXPECT_NE(StatusText(status).find(down.Url() + ": 0 accepted, 15 waiting (down: "),
              std::string::npos)
        << StatusText(status);
    down.ComeBack();
    ASSERT_TRUE(submitter.WaitFor(20s));
    EXPECT_EQ(AcceptedBeacons(down), Beacons(1, 15));
    EXPECT_EQ(AcceptedBeacons(up), Beacons(1, 15));
}

TEST(Submitter, ARecordingThatGrowsWhileTheServerIsAway) {
    const TempDir dir;
    const std::string capture = dir.Write("live.kss", PassBytes(1, 5));
    SidsTestServer server;
    Messages messages;
    SubmitterOptions options = Options(capture, {server.Url()}, messages);
    // Must be set before the options are moved into the Submitter.
    options.follow = true;
    Submitter submitter(std::move(options));
    // Gone once the answers are in: a frame in flight could be sent twice.
    ASSERT_TRUE(server.WaitForAccepted(5));
    // Handled changes on the submitter's side, so it shows that the answers were taken in, which
    // the server's own count cannot. The wait is bounded at about five seconds.
    for (int i = 0; i < 500 && submitter.Status()[0].handled < 5; ++i)
        std::this_thread::sleep_for(10ms);
    server.GoAway();
    // Five batches of five frames, 6 to 10 up to 26 to 30, are added while nothing can be
    // delivered.
    for (int first = 6; first <= 30; first += 5) {
        test::AppendTo(capture, PassBytes(first, first + 4));
        submitter.Notify();
        std::this_thread::sleep_for(30ms);
    }
    server.ComeBack();
    test::AppendTo(capture, PassBytes(31, 33));  // found by the poll, without Notify
    ASSERT_TRUE(server.WaitForAccepted(33));
    // All 33 frames are through at this point, yet the wait must run out, because with follow an
    // empty queue does not end the work.
    EXPECT_FALSE(submitter.WaitFor(100ms)) << "a recording is followed until Stop";
    submitter.Stop();
    ASSERT_TRUE(submitter.WaitFor(5s));
    EXPECT_EQ(AcceptedBeacons(server), Beacons(1, 33));
    // Five Notify calls during the outage must not produce five reports.
    EXPECT_EQ(messages.All().size(), 1u);
}

TEST(Submitter, ANewRunGoesOnWhereTheServerStopped) {
    const TempDir dir;
    const std::string capture = dir.Write("pass.kss", PassBytes(1, 10));
    SidsTestServer server;
    Messages messages;
    {
        // The inner block destroys the first Submitter before the capture grows, so the second one
        // has only the files on disk to go by.
        Submitter first(Options(capture, {server.Url()}, messages));
        ASSERT_TRUE(first.WaitFor(20s));
    }
    test::AppendTo(capture, PassBytes(11, 14));
    Submitter second(Options(capture, {server.Url()}, messages));
    ASSERT_TRUE(second.WaitFor(20s));
    EXPECT_EQ(AcceptedBeacons(server), Beacons(1, 14));
    // Accepted counts this run alone, while handled counts from the start of the capture: 10
    // frames from the earlier run and 4 new ones make 14.
    EXPECT_EQ(second.Status()[0].accepted, 4u);
    EXPECT_EQ(second.Status()[0].handled, 14u);
}

TEST(Submitter, AStateThatDoesNotFitTheCaptureStopsThatServerOnly) {
    const TempDir dir;
    const std::string capture = dir.Write("pass.kss", PassBytes(1, 6));
    SidsTestServer server;
    SidsTestServer other;
    Messages messages;
    {
        // Leaves a state on disk for this server alone: 6 frames, with the hashes of beacons 1 and
        // 6.
        Submitter first(Options(capture, {server.Url()}, messages));
        ASSERT_TRUE(first.WaitFor(20s));
    }
    // The new capture has 11 frames, more than the 6 in the state, so the count alone would raise
    // no doubt. The hashes reveal that it is another recording; without them sending would go on
    // at its seventh frame.
    dir.Write("pass.kss", PassBytes(50, 60));  // another pass recorded over it
    Submitter second(Options(capture, {server.Url(), other.Url()}, messages));
    // A halted server counts as finished, otherwise this wait would run out.
    ASSERT_TRUE(second.WaitFor(20s));
    EXPECT_EQ(server.Accepted().size(), 6u) << "nothing of the new capture";
    EXPECT_EQ(AcceptedBeacons(other), Beacons(50, 60));
    EXPECT_TRUE(second.Status()[0].halted);
    EXPECT_EQ(messages.Containing(StatePath(capture, server.Url()) + ": does not fit " + capture),
              1u);
}

TEST(Submitter, FramesWithoutATimeAreSkippedAndCounted) {
    const TempDir dir;
    // The frame of beacon 3 is written without a time between timed neighbours, so the sender must
    // pass over it and still reach 4 and 5.
    const std::string capture = dir.Write(
        "gap.kss",
        test::Join({PassBytes(1, 2), test::DataFrame(test::PassBeacon(3)), PassBytes(4, 5)}));
    SidsTestServer server;
    Messages messages;
    Submitter submitter(Options(capture, {server.Url()}, messages));
    ASSERT_TRUE(submitter.WaitFor(20s));
    EXPECT_EQ(AcceptedBeacons(server), (std::vector<int>{1, 2, 4, 5}));
    EXPECT_EQ(submitter.Status()[0].untimed, 1u);
    // Four accepted and one skipped make five: a skipped frame still moves the position on, so it
    // does not hold up the frames behind it.
    EXPECT_EQ(submitter.Status()[0].handled, 5u);
}

TEST(Submitter, AMissingCaptureIsToldAndEndsIt) {
    const TempDir dir;
    SidsTestServer server;
    Messages messages;
    // Follow is left off, so a capture that is not there ends the work with a message and without
    // a single request.
    Submitter submitter(Options(dir.File("none.kss"), {server.Url()}, messages));
    ASSERT_TRUE(submitter.WaitFor(5s));
    EXPECT_EQ(messages.Containing("none.kss: "), 1u);
    EXPECT_TRUE(submitter.Status()[0].halted);
    EXPECT_EQ(server.Requests(), 0u);
}

}  // namespace
}  // namespace velkor

namespace velkor {
namespace {

TEST(Submitter, ARecordingNotYetMadeIsWaitedFor) {
    const TempDir dir;
    const std::string capture = dir.File("soon.kss");
    SidsTestServer server;
    Messages messages;
    SubmitterOptions options = Options(capture, {server.Url()}, messages);
    options.follow = true;
    Submitter submitter(std::move(options));
    // Three poll intervals of 50 ms pass without a file. With follow that must neither halt the
    // server nor give a message.
    std::this_thread::sleep_for(150ms);
    // There is no Notify, so the poll has to discover the new file.
    dir.Write("soon.kss", PassBytes(1, 4));
    ASSERT_TRUE(server.WaitForAccepted(4));
    submitter.Stop();
    ASSERT_TRUE(submitter.WaitFor(5s));
    EXPECT_EQ(AcceptedBeacons(server), Beacons(1, 4));
    EXPECT_EQ(messages.All(), std::vector<std::string>{});
}

}  // namespace
}  // namespace velkor

namespace velkor {
namespace {

TEST(Submitter, TwoProgramsNeverSendOneCaptureToOneServerSideBySide) {
    const TempDir dir;
    const std::string capture = dir.Write("live.kss", PassBytes(1, 5));
    SidsTestServer server;
    SidsTestServer other;
    Messages messages;
    // With follow the first Submitter stays at work after its five frames, and so keeps the lock
    // while the second one starts.
    SubmitterOptions live = Options(capture, {server.Url()}, messages);
    live.follow = true;
    Submitter first(std::move(live));
    // Accepted frames prove that the first already holds the lock. Without this wait the second
    // could get it first and the roles would be swapped.
    ASSERT_TRUE(server.WaitForAccepted(5));
    // Both submitters live in one process here, so the lock must also hold between two users
    // inside a process. POSIX record locks set with fcntl would not, as they belong to the process
    // as a whole.
    Submitter second(Options(capture, {server.Url(), other.Url()}, messages));
    ASSERT_TRUE(second.WaitFor(20s));
    EXPECT_TRUE(second.Status()[0].halted);
    EXPECT_EQ(messages.Containing(StatePath(capture, server.Url()) +
                                  ".lock: another program is submitting this capture"),
              1u);
    EXPECT_EQ(AcceptedBeacons(other), Beacons(1, 5)) << "another server is not held back";
    first.Stop();
    ASSERT_TRUE(first.WaitFor(5s));
    // Still each beacon once: the second Submitter sent this server nothing.
    EXPECT_EQ(AcceptedBeacons(server), Beacons(1, 5));
    // Once the first has ended, the lock is free again.
    test::AppendTo(capture, PassBytes(6, 7));
    // The first object still exists, so the lock must be released when its work ends and not
    // merely in its destructor. The third then continues from the saved state and adds beacons 6
    // and 7.
    Submitter third(Options(capture, {server.Url()}, messages));
    ASSERT_TRUE(third.WaitFor(20s));
    EXPECT_EQ(AcceptedBeacons(server), Beacons(1, 7));
}

}  // namespace
}  // namespace velkor
