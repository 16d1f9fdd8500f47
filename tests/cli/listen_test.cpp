// SPDX-License-Identifier: GPL-3.0-or-later
// velkor-dump --listen: the program against a fake KISS server, direwolf and
// bad command lines. Every program a test starts is stopped by its id.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <cstring>
#include <filesystem>

#include "capture.h"
#include "direwolf.h"
#include "dump_fixture.h"
#include "fakekiss.h"
#include "framelists.h"
#include "frametext.h"
#include "hextext.h"
#include "kissstream.h"
#include "process.h"
#include "pseudoterminal.h"
#include "satframes.h"

namespace velkor::test {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

// velkor-dump --listen ADDRESS with more arguments, running until stopped.
ChildProcess Listen(const std::string& address, const std::vector<std::string>& more) {
    std::vector<std::string> argv{VELKOR_DUMP_PATH, "--listen", address};
    argv.insert(argv.end(), more.begin(), more.end());
    return ChildProcess(argv);
}

bool Holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// The frames of a capture as the window's reader gives them: "[command:data]".
std::vector<std::string> Recorded(const std::string& path) {
    std::vector<std::string> frames;
    Capture capture(path);
    ReadCapture(capture, [&](std::uint8_t command, Bytes data) {
        frames.push_back(FrameEntry(command, data));
    });
    return frames;
}

// The data frames of a recording, its stamps left out, each stamp checked
// to be a numeric one directly before its frame.
std::vector<std::string> RecordedData(const std::string& path) {
    std::vector<std::string> data;
    const std::vector<std::string> frames = Recorded(path);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const bool stamp = frames[i].starts_with("[09:");
        EXPECT_EQ(stamp, i % 2 == 0) << "frame " << i << " of " << path;
        if (stamp) {
            EXPECT_EQ(frames[i].size(), 4 + 3 * 8 + 1u) << frames[i];
        }
        if (!stamp) data.push_back(frames[i]);
    }
    return data;
}

// Waits (at most 30 s) until the recording holds `count` frames besides their
// stamps, that is until they have been received; the end of the run syncs them.
bool WaitForRecorded(const std::string& path, std::size_t count) {
    const auto end = std::chrono::steady_clock::now() + 30s;
    for (;;) {
        const std::string bytes = ReadFileText(path);
        std::size_t frames = 0;
        KissDeframer deframer;
        deframer.Feed(Bytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                      [&](std::uint8_t command, Bytes) { frames += command != kStampCommand; });
        if (frames >= count) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(20ms);
    }
}

struct Pass {
    ByteVector first, second, third, other, badEscape;
    std::vector<KissSession> sessions;
};

// Three beacons and two other frames over two connections, with junk before
// the first frame, fills and a frame cut by the first connection's end.
Pass MakePass() {
    Pass pass;
    Beacon beacon;
    beacon.words = {238, 166, 0xFF38, 0, 1000, 0xFF9C, 150, 0xFFFF, 300, 40000, 10000, 7, 0};
    beacon.satelliteTime = 0x66D84BC1;
    pass.first = BeaconFrame(beacon);
    beacon.frameNumber = 0xC0DB;  // escaped in the stream
    beacon.words[0] = 243;
    pass.second = BeaconFrame(beacon);
    beacon.messageType = 2;
    beacon.frameNumber = 3;
    pass.third = BeaconFrame(beacon);
    pass.other = OtherStationFrame();
    pass.badEscape = Hex("C0 00 86 A2 40 40 40 40 60 82 84 DB 41 C0");
    KissSession one;
    one.pieces = {Hex("0D 0A 41 54"), pass.first, Hex("C0 C0"), pass.other};
    for (const ByteVector& piece : BytewisePieces(pass.second)) one.pieces.push_back(piece);
    one.pieces.push_back(pass.badEscape);
    one.pieces.push_back({pass.first.begin(), pass.first.begin() + 30});
    KissSession two;
    two.pieces = {pass.third};
    two.hangUp = false;
    pass.sessions = {one, two};
    return pass;
}

// Every received frame recorded unchanged behind its own stamp, every
// satellite frame printed as the table of the recording prints it, and the
// link's ups and downs said once each.
TEST(Listen, RecordsEveryFrameAndPrintsTheSatellitesRows) {
    const Pass pass = MakePass();
    FakeKissServer server(pass.sessions);
    TempDir folder;
    const std::string recording = folder.File("live.kss");
    ChildProcess dump = Listen(server.Address(), {"--record", recording, "--format=csv"});
    ASSERT_TRUE(dump.WaitFor([](const std::string& out, const std::string&) {
        return Lines(out).size() == 4;  // the header and three rows
    })) << dump.Err();
    dump.Signal(SIGTERM);
    ASSERT_EQ(dump.Wait(), 0) << dump.Err();

    EXPECT_EQ(RecordedData(recording),
              (std::vector<std::string>{FrameEntry(pass.first), FrameEntry(pass.other),
                                        FrameEntry(pass.second), FrameEntry(pass.badEscape),
                                        FrameEntry(pass.third)}));
    const DumpRun table = RunDump({"--format=csv", recording}, folder.Path());
    EXPECT_EQ(table.status, 0) << table.err;
    EXPECT_EQ(dump.Out(), table.out);

    const std::string err = dump.Err();
    const std::string where = server.Address();
    EXPECT_EQ(Count(err, "velkor-dump: connected to " + where + "\n"), 1u) << err;
    EXPECT_EQ(Count(err, where + ": the modem closed the connection; trying again every 2 to 30 s"),
              1u)
        << err;
    EXPECT_EQ(Count(err, "dropped a frame cut off by the end of the connection"), 1u) << err;
    EXPECT_EQ(Count(err, "connected to " + where + " again"), 1u) << err;
}

// Each signal that ends a run from outside (Ctrl-C, kill, a closed
// terminal) ends it cleanly: everything received on disk, exit status 0.
TEST(Listen, EndsCleanlyOnEachSignalThatEndsARun) {
    TempDir folder;
    const ByteVector beacon = BeaconFrame({});
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        const std::string recording = folder.File("live" + std::to_string(signal) + ".kss");
        FakeKissServer modem({KissSession{{Join({beacon, OtherStationFrame(), beacon})}, false}});
        ChildProcess dump = Listen(modem.Address(), {"--record", recording, "--format=csv"});
        ASSERT_TRUE(dump.WaitFor([](const std::string& out, const std::string&) {
            return Lines(out).size() == 3;
        })) << dump.Err();
        dump.Signal(signal);
        EXPECT_EQ(dump.Wait(), 0) << dump.Err();
        EXPECT_EQ(RecordedData(recording).size(), 3u);
    }
}

// velkor-dump --listen ADDRESS with more arguments, its standard output
// (and error) as `redirect` sets them up for it, through the shell.
ChildProcess ListenRedirected(const std::string& address, const std::vector<std::string>& more,
                              const std::string& redirect) {
    std::vector<std::string> argv{"/bin/sh",        "-c",       "exec \"$0\" \"$@\" " + redirect,
                                  VELKOR_DUMP_PATH, "--listen", address};
    argv.insert(argv.end(), more.begin(), more.end());
    return ChildProcess(argv);
}

// Started with standard output or error closed, the program never takes
// their numbers for the recording or the modem's socket: the recording holds
// the frames and nothing else, and what is printed goes nowhere.
TEST(Listen, AClosedStandardStreamIsNeverTheRecording) {
    TempDir folder;
    const ByteVector beacon = BeaconFrame({});
    for (const std::string closed : {">&-", "2>&-", ">&- 2>&-"}) {
        SCOPED_TRACE("started with " + closed);
        const std::string recording = folder.File("live.kss");
        std::filesystem::remove(recording);
        FakeKissServer modem({KissSession{{Join({beacon, OtherStationFrame(), beacon})}, false}});
        ChildProcess dump =
            ListenRedirected(modem.Address(), {"--record", recording, "--format=csv"}, closed);
        ASSERT_TRUE(WaitForRecorded(recording, 3));
        dump.Signal(SIGTERM);
        EXPECT_EQ(dump.Wait(), 0);
        EXPECT_EQ(RecordedData(recording).size(), 3u);
        const DumpRun table = RunDump({"--format=csv", recording}, folder.Path());
        EXPECT_EQ(table.status, 0) << table.err;
    }
}

// A standard output nobody reads (a FIFO whose reader never reads) holds up
// neither the recording nor a stop: everything is on disk, the rows that did
// not fit are dropped with a count, and SIGTERM ends the run at once.
TEST(Listen, AStalledOutputStopsNeitherTheRecordingNorTheProgram) {
    TempDir folder;
    const std::string fifo = folder.File("out.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int stalled = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);  // a reader that never reads
    ASSERT_GE(stalled, 0);
    ByteVector beacons;
    constexpr int kFrames = 40'000;  // about ten megabytes of CSV rows
    for (int i = 0; i < kFrames; ++i) {
        const ByteVector beacon = BeaconFrame({});
        beacons.insert(beacons.end(), beacon.begin(), beacon.end());
    }
    FakeKissServer modem({KissSession{{beacons}, false}});
    const std::string recording = folder.File("live.kss");
    ChildProcess dump =
        ListenRedirected(modem.Address(), {"--record", recording, "--format=csv"}, "> " + fifo);
    EXPECT_TRUE(dump.WaitFor(
        [](const std::string&, const std::string& err) {
            return Holds(err, "standard output does not keep up");
        },
        60s))
        << dump.Err();
    EXPECT_TRUE(WaitForRecorded(recording, kFrames));
    EXPECT_EQ(RecordedData(recording).size(), static_cast<std::size_t>(kFrames));
    // It ends at once (waiting at most half a second for the reader), not
    // when it is killed; the bound leaves room for a crowded machine.
    dump.Signal(SIGTERM);
    EXPECT_EQ(dump.Wait(5s), 0) << dump.Err();
    ::close(stalled);
}

// A reader that goes away (| head) while recording stops the printing, said
// once; the recording goes on and the run ends cleanly. Without a recording
// it ends the program, as it ends cat.
TEST(Listen, AReaderThatGoesAwayStopsOnlyThePrinting) {
    TempDir folder;
    const ByteVector beacon = BeaconFrame({});
    const std::string fifo = folder.File("out.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const bool record : {true, false}) {
        SCOPED_TRACE(record ? "recording" : "not recording");
        // The second connection's frames come once the reader is gone.
        KissSession first{{beacon}, true};
        KissSession second{{Join({beacon, beacon, beacon})}, false};
        FakeKissServer modem({first, second});
        const std::string recording = folder.File(record ? "rec.kss" : "none.kss");
        std::vector<std::string> more{"--format=csv"};
        if (record) more.insert(more.end(), {"--record", recording});
        const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        ChildProcess dump = ListenRedirected(modem.Address(), more, "> " + fifo);
        std::string read;
        for (int i = 0; i < 500 && Count(read, "\n") < 2; ++i) {  // the header and a row
            char buffer[4096];
            const ssize_t n = ::read(reader, buffer, sizeof buffer);
            if (n > 0) read.append(buffer, static_cast<std::size_t>(n));
            std::this_thread::sleep_for(10ms);
        }
        ASSERT_EQ(Count(read, "\n"), 2u) << read << dump.Err();
        ::close(reader);
        if (!record) {
            EXPECT_EQ(dump.Wait(10s), std::nullopt) << "ended by SIGPIPE";
            EXPECT_FALSE(Holds(dump.Err(), "standard output")) << dump.Err();
            continue;
        }
        ASSERT_TRUE(dump.WaitFor([&](const std::string&, const std::string& err) {
            return Holds(err, "connected to " + modem.Address() + " again");
        })) << dump.Err();
        ASSERT_TRUE(WaitForRecorded(recording, 4));
        dump.Signal(SIGTERM);
        EXPECT_EQ(dump.Wait(), 0) << dump.Err();
        EXPECT_EQ(Count(dump.Err(),
                        "velkor-dump: standard output: Broken pipe; printing stopped, "
                        "recording goes on\n"),
                  1u)
            << dump.Err();
        EXPECT_EQ(RecordedData(recording).size(), 4u);
    }
}

// A full output while recording is said once in plain words; the recording
// goes on, and the run ends as a failed one.
TEST(Listen, AFullOutputIsSaidAndTheRecordingGoesOn) {
    TempDir folder;
    const ByteVector beacon = BeaconFrame({});
    FakeKissServer modem({KissSession{{Join({beacon, beacon})}, false}});
    const std::string recording = folder.File("live.kss");
    ChildProcess dump =
        ListenRedirected(modem.Address(), {"--record", recording, "--format=csv"}, "> /dev/full");
    ASSERT_TRUE(dump.WaitFor([](const std::string&, const std::string& err) {
        return Holds(err, "standard output");
    })) << dump.Err();
    ASSERT_TRUE(WaitForRecorded(recording, 2));
    dump.Signal(SIGTERM);
    EXPECT_EQ(dump.Wait(), 1) << dump.Err();
    EXPECT_EQ(Count(dump.Err(),
                    "velkor-dump: standard output: No space left on device; printing "
                    "stopped, recording goes on\n"),
              1u)
        << dump.Err();
    EXPECT_EQ(RecordedData(recording).size(), 2u);
}

// The text rows are the frames of --format=text of the recording; the JSON
// rows hold the frames of its CSV.
TEST(Listen, PrintsEachFrameAsTheOtherOutputsDo) {
    TempDir folder;
    const Pass pass = MakePass();
    const ByteVector stream = Join({pass.first, pass.other, pass.second, pass.third});
    for (const std::string format : {"text", "json"}) {
        SCOPED_TRACE(format);
        const std::string recording = folder.File(format + ".kss");
        FakeKissServer modem({KissSession{{stream}, false}});
        ChildProcess dump = Listen(modem.Address(), {"--record", recording, "--format=" + format});
        ASSERT_TRUE(dump.WaitFor([&](const std::string& out, const std::string&) {
            return format == "text" ? Count(out, "KISS decoded HEX data") == 3
                                    : Lines(out).size() == 3;
        })) << dump.Err();
        dump.Signal(SIGINT);
        ASSERT_EQ(dump.Wait(), 0) << dump.Err();
        if (format == "text") {
            const DumpRun replay = RunDump({"--format=text", recording}, folder.Path());
            // The replay begins with the file summary, before the first empty line.
            EXPECT_EQ(dump.Out(), replay.out.substr(replay.out.find("\n\n") + 1));
            continue;
        }
        const std::vector<std::string> csv =
            Lines(RunDump({"--format=csv", recording}, folder.Path()).out);
        const std::vector<std::string> rows = Lines(dump.Out());
        ASSERT_EQ(csv.size(), rows.size() + 1);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_TRUE(rows[i].starts_with("{\"frame\":" + std::to_string(i + 1) + ","))
                << rows[i];
            const std::string frameHex = csv[i + 1].substr(csv[i + 1].rfind(',') + 1);
            EXPECT_TRUE(rows[i].ends_with(",\"frame_hex\":\"" + frameHex + "\"}")) << rows[i];
        }
    }
}

// A capture that ends inside a frame loses nothing complete, says so once,
// and reads to its end after this run appended to it.
TEST(Listen, AppendsToACaptureCutShort) {
    TempDir folder;
    const ByteVector earlier = Join({StampFrame(1'725'408'000'000), BeaconFrame({})});
    const std::string recording = folder.Write("cut.kss", Join({earlier, Hex("C0 00 86 A2 40")}));
    FakeKissServer modem({KissSession{{BeaconFrame({})}, false}});
    ChildProcess dump = Listen(modem.Address(), {"--record", recording, "--format=csv"});
    ASSERT_TRUE(dump.WaitFor([](const std::string& out, const std::string&) {
        return Lines(out).size() == 2;
    })) << dump.Err();
    dump.Signal(SIGTERM);
    ASSERT_EQ(dump.Wait(), 0) << dump.Err();
    EXPECT_EQ(Count(dump.Err(), recording +
                                    ": ended inside a frame (a recording cut short); its last 5 "
                                    "bytes were moved to " +
                                    recording + ".torn, every complete frame is kept\n"),
              1u)
        << dump.Err();
    EXPECT_EQ(ReadFileText(recording + ".torn"), "\xC0\x00\x86\xA2\x40"s);
    const DumpRun table = RunDump({"--format=csv", recording}, folder.Path());
    EXPECT_EQ(table.status, 0) << table.err;
    EXPECT_EQ(Lines(table.out).size(), 3u) << table.out;
    EXPECT_EQ(RecordedData(recording).size(), 2u);
}

TEST(Listen, ARecordingThatCannotBeMadeEndsTheRunWithItsName) {
    TempDir folder;
    const std::string recording = folder.File("missing/live.kss");
    const DumpRun run = RunDump({"--listen", "127.0.0.1:1", "--record", recording}, folder.Path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "velkor-dump: " + recording + ": No such file or directory\n");
    EXPECT_EQ(run.out, "");
}

// The disk fills up while recording (a file size limit stands in for it):
// the run ends with the file's name and status 1, every frame recorded
// before stays readable, and exactly those frames were printed.
TEST(Listen, ARecordingThatFillsTheDiskEndsTheRunWithNothingLost) {
    TempDir folder;
    const std::string recording = folder.File("full.kss");
    std::vector<ByteVector> pieces;
    for (std::uint16_t n = 1; n <= 40; ++n) {
        Beacon beacon;
        beacon.frameNumber = n;
        pieces.push_back(BeaconFrame(beacon));
    }
    FakeKissServer modem({KissSession{pieces, false}});
    // The limit is for velkor-dump alone: its rows go through a pipe to a
    // program without it. 4 blocks of 512 bytes hold 28 of the 71-byte stamp
    // and frame pairs.
    const std::string status = folder.File("status");
    ChildProcess dump({"/bin/sh", "-c",
                       "{ ulimit -f 4 && \"$0\" --listen \"$1\" --record \"$2\" --format=csv; "
                       "echo $? > \"$3\"; } | cat",
                       VELKOR_DUMP_PATH, modem.Address(), recording, status});
    ASSERT_EQ(dump.Wait(), 0) << dump.Err();
    EXPECT_EQ(ReadFileText(status), "1\n");
    EXPECT_TRUE(Holds(dump.Err(), "velkor-dump: " + recording + ": File too large\n"))
        << dump.Err();
    const std::vector<std::string> recorded = RecordedData(recording);
    EXPECT_EQ(recorded.size(), 2048 / 71u);
    for (std::size_t i = 0; i < recorded.size(); ++i)
        EXPECT_EQ(recorded[i], FrameEntry(pieces[i])) << "frame " << i + 1;
    EXPECT_EQ(Lines(dump.Out()).size(), recorded.size() + 1) << dump.Out();
}

TEST(Listen, AWrongEndpointIsAUsageError) {
    TempDir folder;
    const std::pair<std::string, std::string> cases[] = {
        {"[::1]", "'[::1]': an IPv6 address is written [ADDRESS]:PORT"},
        {"/dev/ttyUSB0:abc", "'/dev/ttyUSB0:abc': no such baud rate (1200, 9600, 19200 ...)"},
        {"/dev/ttyUSB0:", "'/dev/ttyUSB0:': no such baud rate (1200, 9600, 19200 ...)"},
    };
    for (const auto& [endpoint, message] : cases) {
        SCOPED_TRACE(endpoint);
        const DumpRun run = RunDump({"--listen", endpoint}, folder.Path());
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(run.err.starts_with("velkor-dump: " + message + "\nUsage:")) << run.err;
    }
}

// A file that is not a terminal is never a TNC: refused at once, not tried
// again and again.
TEST(Listen, APathThatIsNotASerialLineIsRefused) {
    TempDir folder;
    const std::string notes = folder.Write("notes.txt", Hex("41 42 0A"));
    for (const std::string& path : {std::string("/dev/null"), notes}) {
        SCOPED_TRACE(path);
        const DumpRun run = RunDump({"--listen", path}, folder.Path());
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(Count(run.err, "velkor-dump: " + path + ": not a serial line\n"), 1u) << run.err;
    }
}

// A pseudo-terminal stands in for a serial KISS TNC.
TEST(Listen, ReadsASerialTnc) {
    const PseudoTerminal tnc;
    ASSERT_GE(tnc.Master(), 0);
    const std::string& device = tnc.Device();
    TempDir folder;
    const std::string recording = folder.File("tnc.kss");
    const Pass pass = MakePass();
    {
        ChildProcess dump = Listen(device + ":38400", {"--record", recording, "--format=csv"});
        ASSERT_TRUE(dump.WaitFor([&](const std::string&, const std::string& err) {
            return Holds(err, "connected to " + device + ":38400\n");
        })) << dump.Err();
        const ByteVector stream = Join({pass.first, pass.other, pass.second});
        ASSERT_EQ(::write(tnc.Master(), stream.data(), stream.size()),
                  static_cast<ssize_t>(stream.size()));
        ASSERT_TRUE(dump.WaitFor([](const std::string& out, const std::string&) {
            return Lines(out).size() == 3;
        })) << dump.Err();
        dump.Signal(SIGTERM);
        ASSERT_EQ(dump.Wait(), 0) << dump.Err();
        EXPECT_EQ(dump.Out(), RunDump({"--format=csv", recording}, folder.Path()).out);
    }
    EXPECT_EQ(RecordedData(recording),
              (std::vector<std::string>{FrameEntry(pass.first), FrameEntry(pass.other),
                                        FrameEntry(pass.second)}));
}

// gr-satellites' KISS server, as scripts/make-gr-satellites-stream.sh kept
// what it sent for a short pass: its own time stamp before every frame. Each
// stamp is the reception time of its frame in the recording and the rows;
// none is a frame or a warning.
TEST(Listen, TakesGrSatellitesTimeStampsAsTheReceptionTimes) {
    const std::string kept =
        ReadFileText(std::string(VELKOR_FIXTURES_DIR) + "/gr-satellites-pass.kiss");
    const ByteVector stream(kept.begin(), kept.end());
    // One send per KISS frame, as the modem sent them; the frames as
    // "[command:data]" in order.
    KissSession session;
    session.hangUp = false;
    std::vector<std::string> sent;
    KissDeframer deframer;
    deframer.Feed(stream, [&](std::uint8_t command, Bytes data) {
        sent.push_back(FrameEntry(command, data));
        session.pieces.push_back(Join(
            {ByteVector{0xC0, command}, ByteVector(data.begin(), data.end()), ByteVector{0xC0}}));
    });
    ASSERT_EQ(sent.size(), 8u);  // four stamped frames
    FakeKissServer modem({session});
    TempDir folder;
    const std::string recording = folder.File("pass.kss");
    ChildProcess dump = Listen(modem.Address(), {"--record", recording, "--format=csv"});
    ASSERT_TRUE(dump.WaitFor([](const std::string& out, const std::string&) {
        return Lines(out).size() == 4;  // the header and three beacons
    })) << dump.Err();
    dump.Signal(SIGTERM);
    ASSERT_EQ(dump.Wait(), 0) << dump.Err();
    EXPECT_FALSE(Holds(dump.Err(), "command byte 09")) << dump.Err();
    // The modem's escaped stamps read back as the capture reader gives them.
    std::vector<std::string> want;
    for (const std::string& frame : sent)
        want.push_back(frame.starts_with("[09:")
                           ? "[09:" + UnescapeFrameText(frame.substr(4, frame.size() - 5)) + "]"
                           : frame);
    EXPECT_EQ(Recorded(recording), want);
    const DumpRun table = RunDump({"--format=csv", recording}, folder.Path());
    EXPECT_EQ(dump.Out(), table.out);
}

// Satellite beacons and other stations' frames as AFSK audio through
// direwolf, a real modem: the recording and the rows hold every frame exactly.
TEST(Listen, ReceivesThroughDirewolf) {
    if (!HaveDirewolf()) GTEST_SKIP() << "direwolf is not installed";
    TempDir folder;
    // Beacons of the satellite (call sign SPRKD1) and frames of two other stations.
    std::vector<ByteVector> sent;  // the AX.25 frames as direwolf should give them
    std::vector<std::string> packets;
    // direwolf sends UI frames with both command/response bits set.
    const auto add = [&](const std::string& call, int ssid, const ByteVector& info) {
        const std::string source = call + (ssid > 0 ? "-" + std::to_string(ssid) : "");
        packets.push_back(MonitorText(source, "CQ", info));
        sent.push_back(Join({Ax25Address("CQ", 0xE0),
                             Ax25Address(call, static_cast<std::uint8_t>(0xE1 | ssid << 1)),
                             Hex("03 F0"), info}));
    };
    for (std::uint16_t n = 0; n < 4; ++n) {
        Beacon beacon;
        beacon.frameNumber = static_cast<std::uint16_t>(0xC0DB + n);
        beacon.satelliteTime = 0x66D84BC1 + 30u * n;
        beacon.words = {static_cast<std::uint16_t>(238 + n),
                        166,
                        0xFF38,
                        0,
                        1000,
                        0xFF9C,
                        150,
                        0xFFFF,
                        300,
                        40000,
                        10000,
                        7,
                        n};
        beacon.messageType = n == 2 ? 3 : 1;
        const ByteVector bytes = BeaconBytes(beacon);
        add("SPRKD1", 0, {bytes.begin() + 16, bytes.end()});
        if (n % 2 == 1)
            add(n == 1 ? "PA3XYZ" : "DL1ABC", n == 1 ? 0 : 7, Hex("3E 74 65 73 74 C0 DB 0D"));
    }
    const ByteVector audio = PacketAudio(packets, folder);

    // direwolf takes a port of the registered range only, and may find it
    // taken by then: another one is tried.
    std::uint16_t port = 0;
    std::unique_ptr<Direwolf> started;
    for (int attempt = 0; attempt < 5 && !started; ++attempt) {
        port = FreeRegisteredPort();
        started = std::make_unique<Direwolf>(folder, port);
        if (!started->WaitUntilReady()) started.reset();
    }
    ASSERT_TRUE(started) << "direwolf found no free port";
    Direwolf& direwolf = *started;
    const std::string recording = folder.File("pass.kss");
    ChildProcess dump =
        Listen("localhost:" + std::to_string(port), {"--record", recording, "--format=csv"});
    ASSERT_TRUE(dump.WaitFor([](const std::string&, const std::string& err) {
        return Holds(err, "connected to");
    })) << dump.Err()
        << direwolf.Process().Out() << direwolf.Process().Err();
    direwolf.Play(audio);
    ASSERT_TRUE(dump.WaitFor([](const std::string& out, const std::string&) {
        return Lines(out).size() == 5;
    })) << dump.Err()
        << direwolf.Process().Out();
    // Other stations' frames come out of direwolf in order with the beacons:
    // the last of them follows the last beacon.
    ASSERT_TRUE(direwolf.Process().WaitFor(
        [](const std::string& out, const std::string&) { return Count(out, "DL1ABC-7>CQ") == 1; }));
    ASSERT_TRUE(WaitForRecorded(recording, sent.size()));
    dump.Signal(SIGTERM);
    ASSERT_EQ(dump.Wait(), 0) << dump.Err();

    std::vector<std::string> want;
    for (const ByteVector& frame : sent) want.push_back(FrameEntry(DataFrame(frame)));
    EXPECT_EQ(RecordedData(recording), want);
    const DumpRun table = RunDump({"--format=csv", recording}, folder.Path());
    EXPECT_EQ(dump.Out(), table.out);
    const std::vector<std::string> rows = Lines(dump.Out());
    ASSERT_EQ(rows.size(), 5u);
    std::size_t row = 1;
    for (const ByteVector& frame : sent) {
        if (!std::equal(kSatellitePrefix, kSatellitePrefix + 5, frame.begin() + 7)) continue;
        std::string hex = FrameText(frame);
        std::erase(hex, ' ');
        EXPECT_TRUE(rows[row].starts_with(std::to_string(row) + ",")) << rows[row];
        EXPECT_TRUE(rows[row].ends_with("," + hex)) << rows[row];
        ++row;
    }
}

}  // namespace
}  // namespace velkor::test
