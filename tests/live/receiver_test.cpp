// SPDX-License-Identifier: GPL-3.0-or-later
#include "receiver.h"

#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "capture.h"
#include "fakekiss.h"
#include "hextext.h"
#include "kissstream.h"
#include "pseudoterminal.h"
#include "recorder.h"
#include "satframes.h"

namespace velkor {
namespace {

using namespace std::chrono_literals;
using test::ByteVector;
using test::FakeKissServer;
using test::FrameEntry;
using test::Hex;
using test::Join;
using test::KissSession;
using test::PseudoTerminal;

// Whether `done` holds within 20 s, looked at every millisecond: for what
// another thread changes without telling.
bool Eventually(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// A receiver on a thread of its own, as the telemetry window runs it, with
// what it handed on written down.
class Listening {
  public:
    explicit Listening(const std::string& endpoint, ReceiverOptions options = {})
        : receiver_(ParseEndpoint(endpoint), Callbacks(), options), thread_([this] { Run(); }) {}
    ~Listening() { Stop(); }

    // Waits (at most 20 s) until `done` holds for what was seen.
    bool WaitFor(const std::function<bool(const Listening&)>& done) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 20s, [&] { return done(*this); });
    }
    bool WaitForFrames(std::size_t count) {
        return WaitFor([count](const Listening& l) { return l.frames_.size() >= count; });
    }
    // Waits (at most 20 s) until `done` holds for the receiver's counts.
    bool WaitForCounts(const std::function<bool(const ReceiverCounts&)>& done) const {
        return Eventually([&] { return done(Counts()); });
    }
    void ReconnectNow() { receiver_.ReconnectNow(); }
    void Stop() {
        receiver_.Stop();
        if (thread_.joinable()) thread_.join();
    }

    // Read under the lock (inside WaitFor) or once stopped.
    std::vector<std::string> frames_;  // "[command:data]"
    std::vector<std::string> states_;  // "state message"
    std::vector<std::string> warnings_;
    std::vector<std::int64_t> rxMillis_;
    std::string failure_;  // what Run threw
    ReceiverCounts Counts() const { return receiver_.Counts(); }

  private:
    ReceiverCallbacks Callbacks() {
        return {
            .onFrame =
                [this](std::uint8_t command, Bytes data, std::int64_t rxMillis) {
                    Note([&] {
                        frames_.push_back(FrameEntry(command, data));
                        rxMillis_.push_back(rxMillis);
                    });
                },
            .onState =
                [this](LinkState state, const std::string& message) {
                    static constexpr const char* kNames[] = {"connecting", "connected", "lost"};
                    Note([&] {
                        states_.push_back(std::string(kNames[static_cast<int>(state)]) + " " +
                                          message);
                    });
                },
            .onWarning =
                [this](const std::string& message) { Note([&] { warnings_.push_back(message); }); },
        };
    }
    template <typename Change>
    void Note(Change&& change) {
        {
            std::lock_guard lock(mutex_);
            change();
        }
        changed_.notify_all();
    }
    void Run() {
        try {
            receiver_.Run();
        } catch (const std::exception& error) {
            Note([&] { failure_ = error.what(); });
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    Receiver receiver_;
    std::thread thread_;
};

// Everything a modem may send wrong, over two connections: the frames that
// are whole come through unchanged and in order, nothing else does.
TEST(Receiver, HandsOnEveryWholeFrameOfABadStream) {
    test::Beacon escaped;
    escaped.frameNumber = 0xDBC0;
    const ByteVector beacon = test::BeaconFrame({});
    const ByteVector beaconWithEscapes = test::BeaconFrame(escaped);
    const ByteVector other = test::OtherStationFrame();
    const ByteVector badEscape = Hex("C0 00 A6 A0 DB 41 DB C0");
    const ByteVector port1 = test::DataFrame(Hex("86 A2 40 40"), 0x10);
    KissSession first;
    first.pieces = {Hex("41 54 5A 0D"), beacon, Hex("C0 C0 C0"), badEscape};
    for (auto& piece : test::BytewisePieces(beaconWithEscapes)) first.pieces.push_back(piece);
    first.pieces.push_back(Join({other, Hex("C0 09 00 00 01 C0"), port1}));
    first.pieces.push_back({beacon.begin(), beacon.begin() + 20});  // then the connection ends
    KissSession second;
    second.pieces = {Hex("33"), beacon};
    second.hangUp = false;
    FakeKissServer server({first, second});

    Listening listening(server.Address(), {.firstRetry = 20ms, .lastRetry = 40ms});
    ASSERT_TRUE(listening.WaitForFrames(6));
    listening.Stop();
    EXPECT_EQ(listening.frames_,
              (std::vector<std::string>{FrameEntry(beacon), FrameEntry(badEscape),
                                        FrameEntry(beaconWithEscapes), FrameEntry(other),
                                        FrameEntry(port1), FrameEntry(beacon)}));
    const std::string where = server.Address();
    EXPECT_EQ(listening.states_,
              (std::vector<std::string>{
                  "connecting connecting to " + where, "connected connected to " + where,
                  "lost " + where +
                      ": the modem closed the connection; trying again every 20 ms to 40 ms",
                  "connected connected to " + where + " again"}));
    EXPECT_EQ(
        listening.warnings_,
        (std::vector<std::string>{"dropped a frame of command byte 09 that is not a time stamp",
                                  "dropped a frame cut off by the end of the connection"}));
    EXPECT_EQ(listening.Counts().frames, 6u);
    EXPECT_EQ(listening.Counts().cut, 1u);
    EXPECT_EQ(listening.Counts().notRecorded, 1u);
}

// A faulty modem sends the same fault by the thousand: said once, counted,
// and the count said when the run ends.
TEST(Receiver, SaysAWarningOfOneKindOnceAndThenHowManyMore) {
    ByteVector faults;
    for (int i = 0; i < 100'000; ++i) faults.insert(faults.end(), {0xC0, 0x09, 0x01, 0x02, 0xC0});
    const ByteVector beacon = test::BeaconFrame({});
    KissSession session;
    session.pieces = {faults, beacon};
    session.hangUp = false;
    FakeKissServer server({session});
    Listening listening(server.Address());
    ASSERT_TRUE(listening.WaitForFrames(1));
    EXPECT_EQ(listening.Counts().notRecorded, 100'000u);
    listening.Stop();
    EXPECT_EQ(listening.warnings_,
              (std::vector<std::string>{
                  "dropped a frame of command byte 09 that is not a time stamp",
                  "dropped a frame of command byte 09 that is not a time stamp (99999 more)"}));
}

// A modem that sends its own time stamp (command byte 09, eight bytes of
// milliseconds, escaped or not) before a frame gives that frame its time: the
// stamp is not a frame of its own, nor a fault.
TEST(Receiver, TakesTheModemsTimeStampAsTheFramesReceptionTime) {
    test::TempDir dir;
    const std::string path = dir.File("live.kss");
    const ByteVector beacon = test::BeaconFrame({});
    const ByteVector other = test::OtherStationFrame();
    const std::int64_t t1 = 1'725'408'000'123, t2 = 0x0192'C0DB'0001, t3 = 1'725'408'009'000;
    const auto stamp = [](std::int64_t millis) {
        const auto bytes = StampBytes(millis);
        return test::DataFrame(ByteVector(bytes.begin(), bytes.end()), 0x09);
    };
    KissSession session;
    // The second stamp of two in a row stamps the frame; a frame without a
    // stamp of its own gets ours.
    session.pieces = {Join({stamp(t1), beacon, other, stamp(t2), stamp(t3)}), beacon};
    session.hangUp = false;
    FakeKissServer server({session});
    const std::int64_t before = std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::system_clock::now().time_since_epoch())
                                    .count();
    CaptureRecorder recorder(path);
    Listening listening(server.Address(), {.recorder = &recorder});
    ASSERT_TRUE(listening.WaitForFrames(3));
    listening.Stop();
    ASSERT_EQ(listening.rxMillis_.size(), 3u);
    EXPECT_EQ(listening.rxMillis_[0], t1);
    EXPECT_GE(listening.rxMillis_[1], before);
    EXPECT_EQ(listening.rxMillis_[2], t3);
    EXPECT_EQ(listening.frames_, (std::vector<std::string>{FrameEntry(beacon), FrameEntry(other),
                                                           FrameEntry(beacon)}));
    EXPECT_EQ(listening.warnings_, std::vector<std::string>{});
    EXPECT_EQ(listening.Counts().modemStamps, 3u);
    EXPECT_EQ(listening.Counts().frames, 3u);

    std::vector<std::string> recorded;
    Capture capture(path);
    ReadCapture(capture, [&](std::uint8_t command, Bytes data) {
        recorded.push_back(FrameEntry(command, data));
    });
    const auto stampEntry = [](std::int64_t millis) {
        return "[09:" + FrameText(StampBytes(millis)) + "]";
    };
    EXPECT_EQ(recorded, (std::vector<std::string>{
                            stampEntry(t1), FrameEntry(beacon), stampEntry(listening.rxMillis_[1]),
                            FrameEntry(other), stampEntry(t3), FrameEntry(beacon)}));
}

// A server that accepts and closes at once is one outage: said once, tried
// ever less often (each wait twice the one before, up to the longest), not
// at the first wait's pace.
TEST(Receiver, AServerThatClosesAtOnceIsTriedLessAndLessOften) {
    constexpr auto kFirst = 100ms;
    std::vector<KissSession> closing(5);
    FakeKissServer server(closing);
    Listening listening(server.Address(), {.firstRetry = kFirst, .lastRetry = 4 * kFirst});
    ASSERT_TRUE(Eventually([&] { return server.Accepted() == 5; }));
    listening.Stop();
    const auto accepted = server.AcceptTimes();
    ASSERT_EQ(accepted.size(), 5u);
    const std::chrono::milliseconds waits[] = {kFirst, 2 * kFirst, 4 * kFirst, 4 * kFirst};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE("try " + std::to_string(i + 2));
        EXPECT_GE(accepted[i + 1] - accepted[i], waits[i]);
    }
    const std::string where = server.Address();
    EXPECT_EQ(listening.states_,
              (std::vector<std::string>{
                  "connecting connecting to " + where, "connected connected to " + where,
                  "lost " + where +
                      ": the modem closed the connection; trying again every 100 ms to 400 ms"}));
}

// A path that is not a terminal can never be a TNC: refused at once, not
// tried again and again.
TEST(Receiver, RefusesAPathThatIsNotASerialLine) {
    test::TempDir dir;
    const std::string file = dir.Write("notes.txt", Hex("41 42"));
    for (const std::string& path : {std::string("/dev/null"), file, dir.Path().string()}) {
        Receiver receiver(ParseEndpoint(path), {});
        try {
            receiver.Run();
            ADD_FAILURE() << path << ": received from";
        } catch (const LinkError& error) {
            EXPECT_EQ(std::string(error.what()), path + ": not a serial line");
        }
    }
}

TEST(Receiver, MegabytesWithoutAFrameEndKeepMemoryBounded) {
    KissSession session;
    session.pieces = {Hex("C0 00")};
    for (int i = 0; i < 48; ++i) session.pieces.push_back(ByteVector(64 << 10, 0x41));  // 3 MiB
    const ByteVector beacon = test::BeaconFrame({});
    session.pieces.push_back(beacon);
    session.hangUp = false;
    FakeKissServer server({session});
    Listening listening(server.Address());
    ASSERT_TRUE(listening.WaitForFrames(1));
    listening.Stop();
    EXPECT_EQ(listening.frames_, std::vector<std::string>{FrameEntry(beacon)});
    EXPECT_EQ(listening.warnings_, std::vector<std::string>{"dropped a frame longer than 64 KiB"});
    EXPECT_EQ(listening.Counts().oversized, 1u);
}

// The server is not up yet: said once, however often it is tried, and the
// receiver connects by itself once it is.
TEST(Receiver, WaitsForAServerThatIsNotUpYet) {
    KissSession session;
    session.pieces = {test::BeaconFrame({})};
    session.hangUp = false;
    FakeKissServer server({session}, FakeKissServer::Start::Later);
    const std::string where = server.Address();
    Listening listening(where, {.firstRetry = 20ms, .lastRetry = 40ms});
    // Refused at once and again after each wait.
    ASSERT_TRUE(listening.WaitForCounts([](const ReceiverCounts& c) { return c.tries >= 3; }));
    server.Listen();
    ASSERT_TRUE(listening.WaitForFrames(1));
    listening.Stop();
    EXPECT_EQ(listening.states_,
              (std::vector<std::string>{
                  "connecting connecting to " + where,
                  "lost " + where + ": Connection refused; trying again every 20 ms to 40 ms",
                  "connected connected to " + where}));
}

// Asked from another thread while it waits to try again, the receiver tries
// at once; the natural tries would come an hour after each failure.
TEST(Receiver, ReconnectNowEndsTheWaitAtOnce) {
    std::vector<KissSession> closing(3);  // accepted and closed at once: each try fails
    KissSession last;
    last.pieces = {test::BeaconFrame({})};
    last.hangUp = false;
    closing.push_back(last);
    FakeKissServer server(closing);
    const auto start = std::chrono::steady_clock::now();
    Listening listening(server.Address(), {.firstRetry = 1h, .lastRetry = 1h});
    for (int tries = 1; tries <= 3; ++tries) {
        // Asked until the next try comes: an ask before the connection has
        // failed finds no wait to end.
        while (server.Accepted() <= tries) {
            listening.ReconnectNow();
            std::this_thread::sleep_for(10ms);
            ASSERT_LT(std::chrono::steady_clock::now() - start, 20s) << "try " << tries;
        }
    }
    ASSERT_TRUE(listening.WaitForFrames(1));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    listening.Stop();
    const std::string where = server.Address();
    EXPECT_EQ(listening.states_.back(), "connected connected to " + where + " again");
}

// Connected, or not yet failed: there is no wait to end, and asking changes
// nothing (no second connection, no state).
TEST(Receiver, ReconnectNowWithoutAWaitChangesNothing) {
    KissSession idle;
    idle.pieces = {test::BeaconFrame({})};
    idle.hangUp = false;
    FakeKissServer server({idle, idle});
    Listening listening(server.Address());
    listening.ReconnectNow();  // before it has connected
    ASSERT_TRUE(listening.WaitForFrames(1));
    listening.ReconnectNow();  // connected
    // A frame sent after the ask is handled after it: by then a try it
    // started would have been counted.
    ASSERT_TRUE(server.Send(test::BeaconFrame({})));
    ASSERT_TRUE(listening.WaitForFrames(2));
    EXPECT_EQ(listening.Counts().tries, 1u);
    const int accepted = server.Accepted();
    listening.Stop();
    EXPECT_EQ(accepted, 1);
    const std::string where = server.Address();
    EXPECT_EQ(listening.states_, (std::vector<std::string>{"connecting connecting to " + where,
                                                           "connected connected to " + where}));
}

TEST(Receiver, StopsOnRequestFromAnotherThread) {
    KissSession idle;
    idle.hangUp = false;
    FakeKissServer server({idle});
    Listening listening(server.Address());
    ASSERT_TRUE(listening.WaitFor([](const Listening& l) { return l.states_.size() == 2; }));
    listening.Stop();  // returns only once Run has returned
    EXPECT_EQ(listening.failure_, "");

    Receiver never(ParseEndpoint(server.Address()), {});
    never.Stop();
    never.Run();  // stopped before it ran: returns at once
}

// Whichever callback throws, at whichever step: the exception comes out of
// Run, and only after what was recorded has been synced.
TEST(Receiver, ACallbacksExceptionEndsRunAfterTheRecordingIsSynced) {
    const ByteVector beacon = test::BeaconFrame({});
    const ByteVector cut(beacon.begin(), beacon.begin() + 20);
    const struct {
        const char* name;
        std::vector<ByteVector> pieces;  // then the modem hangs up
        std::string throwAt;             // a state, or "warning"
        std::uint64_t frames;
    } cases[] = {
        {"onState on connecting", {beacon}, "connecting", 0},
        {"onState on connected", {beacon}, "connected", 0},
        {"onState on lost", {beacon}, "lost", 1},
        {"onWarning on a frame cut off", {beacon, cut}, "warning", 1},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        test::TempDir dir;
        CaptureRecorder recorder(dir.File("live.kss"));
        KissSession session;
        session.pieces = row.pieces;
        FakeKissServer server({session});
        static constexpr const char* kNames[] = {"connecting", "connected", "lost"};
        ReceiverCallbacks callbacks{
            .onState =
                [&](LinkState state, const std::string&) {
                    if (row.throwAt == kNames[static_cast<int>(state)]) {
                        throw std::runtime_error(row.throwAt);
                    }
                },
            .onWarning =
                [&](const std::string&) {
                    if (row.throwAt == "warning") throw std::runtime_error(row.throwAt);
                },
        };
        Receiver receiver(ParseEndpoint(server.Address()), callbacks, {.recorder = &recorder});
        try {
            receiver.Run();
            ADD_FAILURE() << "Run returned";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(error.what(), row.throwAt);
        }
        EXPECT_FALSE(recorder.Unsynced());
        EXPECT_EQ(receiver.Counts().frames, row.frames);
    }
}

TEST(Receiver, RecordsEveryFrameBeforeHandingItOn) {
    test::TempDir dir;
    const std::string path = dir.File("live.kss");
    const ByteVector beacon = test::BeaconFrame({});
    const ByteVector other = test::OtherStationFrame();
    KissSession session;
    session.pieces = {Join({beacon, other, beacon})};
    session.hangUp = false;
    FakeKissServer server({session});
    {
        CaptureRecorder recorder(path);
        Listening listening(server.Address(), {.recorder = &recorder});
        ASSERT_TRUE(listening.WaitForFrames(3));
        listening.Stop();
        std::vector<std::string> recorded;
        Capture capture(path);
        ReadCapture(capture, [&](std::uint8_t command, Bytes data) {
            recorded.push_back(FrameEntry(command, data));
        });
        ASSERT_EQ(recorded.size(), 6u);
        for (std::size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE("frame " + std::to_string(i + 1));
            ByteVector stamp;
            for (int shift = 56; shift >= 0; shift -= 8) {
                stamp.push_back(static_cast<std::uint8_t>(listening.rxMillis_[i] >> shift));
            }
            EXPECT_EQ(recorded[2 * i], "[09:" + FrameText(stamp) + "]");
            EXPECT_EQ(recorded[2 * i + 1], listening.frames_[i]);
        }
        EXPECT_FALSE(recorder.Unsynced());
    }
}

// A pseudo-terminal stands in for a serial TNC: the line is set raw, 8N1, at
// the rate asked for, and frames come through as over TCP.
TEST(Receiver, ReadsASerialTnc) {
    const PseudoTerminal tnc;
    ASSERT_GE(tnc.Master(), 0);
    const std::string& device = tnc.Device();
    const ByteVector beacon = test::BeaconFrame({});
    const ByteVector other = test::OtherStationFrame();
    {
        Listening listening(device + ":19200");
        ASSERT_TRUE(listening.WaitFor([](const Listening& l) { return l.states_.size() == 2; }));
        termios line{};
        ASSERT_EQ(::tcgetattr(tnc.Master(), &line), 0);
        EXPECT_EQ(::cfgetispeed(&line), B19200);
        EXPECT_EQ(line.c_lflag & (ICANON | ECHO | ISIG), 0u);
        EXPECT_EQ(line.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        EXPECT_EQ(line.c_cflag & (PARENB | CSTOPB), 0u);
        // 0x0D, 0x11 and 0x7F bytes would be changed or eaten by a line not set raw.
        const ByteVector controls = test::DataFrame(Hex("A6 A0 A4 96 88 0D 0A 11 13 7F 03 1A"));
        for (const ByteVector& frame : {beacon, controls, other}) {
            ASSERT_EQ(::write(tnc.Master(), frame.data(), frame.size()),
                      static_cast<ssize_t>(frame.size()));
        }
        ASSERT_TRUE(listening.WaitForFrames(3));
        listening.Stop();
        EXPECT_EQ(listening.frames_,
                  (std::vector<std::string>{FrameEntry(beacon), FrameEntry(controls),
                                            FrameEntry(other)}));
    }
}

}  // namespace
}  // namespace velkor
