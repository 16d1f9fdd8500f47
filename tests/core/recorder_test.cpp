// SPDX-License-Identifier: GPL-3.0-or-later
#include "recorder.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "capture.h"
#include "fixtures.h"
#include "framelists.h"
#include "hextext.h"
#include "rxdate.h"
#include "satframes.h"

namespace velkor {
namespace {

using test::ByteVector;
using test::Hex;
using test::Join;
using test::TempDir;

// A received frame: command byte, data as received (escaped), reception time.
struct Received {
    // KISS command byte: the low four bits give the command and the high four the port, so 0x00
    // and 0x10 are both data frames, from ports 0 and 1.
    std::uint8_t command;
    // Everything between the command byte and the closing C0, still in wire form: C0 stands as DB
    // DC and DB as DB DD. Record gets it like this and must not escape it again.
    ByteVector escaped;
    std::int64_t rxMillis;
};

void RecordAll(CaptureRecorder& recorder, const std::vector<Received>& frames) {
    for (const Received& frame : frames) {
        recorder.Record(frame.command, frame.escaped, frame.rxMillis);
    }
}

// The frames of a capture as the window's reader gives them.
std::string ReadBack(const std::string& path) {
    // Each frame becomes "[command:data]", so that a difference in the frames' borders or commands
    // shows in the comparison and not only one in their data.
    std::string frames;
    Capture capture(path);
    ReadCapture(capture, [&](std::uint8_t command, Bytes data) {
        frames += "[" + HexByteText(command) + ":" + FrameText(data) + "]";
    });
    return frames;
}

// The raw file with its C0 bytes, stamps and escapes, for tests that compare the exact layout;
// ReadBack compares what the reader makes of it.
ByteVector FileBytes(const std::string& path) {
    const std::string text = test::ReadFileText(path);
    return {text.begin(), text.end()};
}

// Record takes data as received, so a beacon's plain bytes have to be escaped first. Escaped({})
// is the data of a default beacon.
ByteVector Escaped(const test::Beacon& beacon) {
    return test::KissEscape(test::BeaconBytes(beacon));
}

ByteVector OtherStation() {
    const ByteVector frame = test::OtherStationFrame();
    return {frame.begin() + 2, frame.end() - 1};  // without C0, command byte and closing C0
}

TEST(CaptureRecorder, WritesTheStampDirectlyBeforeTheFrameAsTheWindowReadsIt) {
    TempDir dir;
    const std::string path = dir.File("rec.kss");
    {
        CaptureRecorder recorder(path);
        // The time fills eight big-endian bytes, 00 00 01 92 34 56 78 9A, between C0 09 and C0.
        // None of them is C0 or DB, so the stamp needs no escapes here. The data already holds DB
        // DC and has to come out unchanged; a second escaping would turn it into DB DD DC.
        recorder.Record(0x00, Hex("A6 DB DC 41"), 0x0192'3456'789A);
    }
    EXPECT_EQ(FrameText(FileBytes(path)),
              FrameText(Hex("C0 09 00 00 01 92 34 56 78 9A C0 C0 00 A6 DB DC 41 C0")));
}

TEST(CaptureRecorder, EverySatelliteFrameGetsItsOwnReceptionTime) {
    TempDir dir;
    const std::string path = dir.File("pass.kss");
    test::Beacon first, second;
    first.frameNumber = 0x00C0;  // escaped in the frame
    // Both bytes are escaped, so DB DB stands in the capture as DB DD DB DD.
    second.frameNumber = 0xDBDB;
    // Reception times whose bytes hold C0 and DB are escaped in the stamp.
    const std::vector<Received> frames = {
        {0x00, OtherStation(), 1'725'408'000'000},
        {0x00, Escaped(first), 0x0191'C0DB'0001},
        {0x10, OtherStation(), 1'725'408'002'000},
        {0x00, Escaped(second), 1'725'408'013'500},
    };
    {
        // The recorder lives in a block of its own, so it is closed before the file is read back.
        CaptureRecorder recorder(path);
        RecordAll(recorder, frames);
        recorder.Sync();
        // Asked while the recorder is still open, so that it is Sync and not the closing that has
        // to leave nothing unsynced.
        EXPECT_FALSE(recorder.Unsynced());
    }
    CaptureFrames loaded;
    Capture capture(path);
    ReadCapture(capture,
                [&](std::uint8_t command, Bytes data) { loaded.FileFrame(command, data); });
    // Has to run after the last FileFrame and before the frames and stamps are looked at, which
    // are compared below in their unescaped form.
    loaded.UnescapingPass();
    // Four frames were recorded, but only the two beacons count. The assertion also ends the test
    // before the entries are read if there are fewer.
    ASSERT_EQ(loaded.FrameCount, 2);
    // Entries count from 0 and StampOf from 1: Entry(0) and StampOf(1) belong to the same beacon.
    EXPECT_EQ(FrameText(loaded.DecodedFrames.Entry(0)), FrameText(test::BeaconBytes(first)));
    EXPECT_EQ(FrameText(loaded.DecodedFrames.Entry(1)), FrameText(test::BeaconBytes(second)));
    EXPECT_EQ(FrameText(loaded.StampOf(1)), FrameText(Hex("00 00 01 91 C0 DB 00 01")));
    // The stamp holds 1'725'408'013'500 ms; the half second is dropped.
    EXPECT_EQ(RxSeconds(loaded.StampOf(2)), 1'725'408'013);
    // The stamps of the other station's frames are kept too, one for each recorded frame.
    EXPECT_EQ(loaded.StampFrames.Size(), 4u);
}

TEST(CaptureRecorder, AppendsAfterWhatIsThere) {
    TempDir dir;
    const ByteVector earlier =
        Join({test::StampFrame(1'000), test::BeaconFrame({}), test::OtherStationFrame()});
    const std::string path = dir.Write("old.kss", earlier);
    {
        CaptureRecorder recorder(path);
        // A capture that ends with a closing C0 has nothing to repair.
        EXPECT_EQ(recorder.CutBytes(), 0u);
        recorder.Record(0x00, Hex("01 02"), 2'000);
    }
    const ByteVector now = FileBytes(path);
    // Must hold before the comparison below, which reads earlier.size() bytes from `now`.
    ASSERT_GT(now.size(), earlier.size());
    EXPECT_TRUE(std::equal(earlier.begin(), earlier.end(), now.begin()));
}

// A recording cut short ends inside a frame: that frame is cut off and kept
// in a file beside the capture, every complete one is kept, and the capture
// reads to its end once appended to.
TEST(CaptureRecorder, AnIncompleteLastFrameIsCutOffAndKeptBeside) {
    const ByteVector complete = Join({test::StampFrame(1'000), test::BeaconFrame({})});
    struct Case {
        const char* what;
        ByteVector kept;  // complete frames after `complete`
        ByteVector cut;   // the incomplete frame at the end
    };
    ByteVector unclosed = test::BeaconFrame({});
    unclosed.pop_back();
    // The last case cuts between a stamp and its frame: the stamp is complete and stays, and only
    // the four bytes C0 00 A6 A0 are moved. The other cases keep just the stamp and beacon of
    // `complete`.
    const std::vector<Case> cases = {
        {"an opening C0", {}, Hex("C0")},
        {"a frame's first bytes", {}, Hex("C0 00 A6 A0 A4")},
        {"a satellite frame without its closing C0", {}, unclosed},
        {"a stamp cut inside its eight bytes", {}, Hex("C0 09 00 00 01 92")},
        {"a stamp cut inside its escapes", {}, Hex("C0 09 00 00 01 C0 DB DC")},
        {"a stamp and half its frame", test::StampFrame(3'000), Hex("C0 00 A6 A0")},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const std::string path = dir.Write("cut.kss", Join({complete, c.kept, c.cut}));
        // The cases share one capture name. A file left from the case before would make the
        // recorder choose ".torn.2", and TornPath would not match.
        std::filesystem::remove(path + ".torn");
        {
            CaptureRecorder recorder(path);
            EXPECT_EQ(recorder.CutBytes(), c.cut.size()) << c.what;
            EXPECT_EQ(recorder.TornPath(), path + ".torn") << c.what;
            EXPECT_EQ(recorder.RepairText(),
                      path + ": ended inside a frame (a recording cut short); its last " +
                          std::to_string(c.cut.size()) + " bytes were moved to " + path +
                          ".torn, every complete frame is kept")
                << c.what;
            // The new stamp has to start where the cut was made; left-over bytes of the broken
            // frame would run into it.
            recorder.Record(0x00, Escaped({}), 2'000);
        }
        EXPECT_EQ(FrameText(FileBytes(path + ".torn")), FrameText(c.cut)) << c.what;
        // The wanted capture is put together without any repair and read by the same reader. In
        // the last case it holds two stamps in a row, the one left without its frame and the new
        // one.
        const std::string want = ReadBack(dir.Write(
            "want.kss", Join({complete, c.kept, test::StampFrame(2'000), test::BeaconFrame({})})));
        EXPECT_EQ(ReadBack(path), want) << c.what;
    }
}

// A second repair of the same capture keeps its bytes in a file of its own.
TEST(CaptureRecorder, EveryRepairKeepsItsBytesInAFileOfItsOwn) {
    TempDir dir;
    const ByteVector complete = Join({test::StampFrame(1'000), test::BeaconFrame({})});
    const std::string path = dir.Write("cut.kss", Join({complete, Hex("C0 00 A6")}));
    // The recorder is a temporary, closed at the end of this statement, so the capture is complete
    // and free for the next recorder. Opening it moved C0 00 A6 to ".torn".
    CaptureRecorder(path).Record(0x00, Hex("01"), 2'000);
    const std::string recorded = test::ReadFileText(path);
    // The repaired capture is written back with a second broken end, while ".torn" from the first
    // repair is still there.
    dir.Write("cut.kss", Join({ByteVector(recorded.begin(), recorded.end()), Hex("C0 09 00")}));
    // The repair is done by the constructor; nothing has to be recorded for it.
    const CaptureRecorder again(path);
    EXPECT_EQ(again.TornPath(), path + ".torn.2");
    EXPECT_EQ(FrameText(FileBytes(path + ".torn")), "C0 00 A6 ");
    EXPECT_EQ(FrameText(FileBytes(path + ".torn.2")), "C0 09 00 ");
}

// Only an empty file or a KISS capture is appended to: anything else is
// refused with its name and left as it was, nothing written beside it.
TEST(CaptureRecorder, RefusesAFileThatIsNotACapture) {
    TempDir dir;
    // The C0 inside is never closed, so from there on the file looks like a frame cut short. The
    // bytes before it belong to no frame, and that must be enough to refuse the file.
    ByteVector jpeg = Hex("FF D8 FF E0 00 10 4A 46 49 46 00 01 FF C0 00 11 08 01 DF");
    jpeg.insert(jpeg.end(), 100, 0x55);
    // A complete stamp, then C0 00 and kMaxRecordBytes more bytes without a closing C0. Such a
    // tail is longer than a frame cut short can be, so it must not be moved away as one.
    ByteVector longTail = Hex("C0 09 00 00 01 92 34 56 78 9A C0 C0 00");
    longTail.insert(longTail.end(), CaptureRecorder::kMaxRecordBytes, 0x41);
    struct Case {
        const char* what;
        ByteVector bytes;
    };
    const std::string csv = "frame,rx time,type\n1,2024-09-04 00:00:00,1\n";
    const std::vector<Case> cases = {
        {"a text file", Hex("6E 6F 74 65 73 0A")},
        {"a table", ByteVector(csv.begin(), csv.end())},
        {"a JPEG, whose bytes hold C0", jpeg},
        {"frames, then bytes that are not", Join({test::BeaconFrame({}), Hex("41 00 02")})},
        {"a C0, then more than a frame can be", longTail},
    };
    for (const Case& c : cases) {
        const std::string path = dir.Write("not.kss", c.bytes);
        try {
            CaptureRecorder recorder(path);
            ADD_FAILURE() << c.what << ": recording into it";
        } catch (const RecordError& error) {
            EXPECT_EQ(std::string(error.what()),
                      path + ": not a KISS capture; it was left unchanged")
                << c.what;
        }
        EXPECT_EQ(FileBytes(path), c.bytes) << c.what;
        // The set holds the capture alone, so a refused file leaves no ".torn" file behind.
        EXPECT_EQ(test::FilesIn(dir.Path()), std::set<std::string>{"not.kss"}) << c.what;
    }
}

// One recorder per capture: a second one is refused at once, whatever the
// first is doing, and the capture is free again once the first is closed.
TEST(CaptureRecorder, ASecondRecorderOfTheSameCaptureIsRefused) {
    TempDir dir;
    const std::string path = dir.File("pass.kss");
    {
        CaptureRecorder first(path);
        first.Record(0x00, Hex("01 02"), 1'000);
        // Two spellings of one file: the refusal has to follow the file and not its name, while
        // the message gives the name as it was passed. Both recorders are in this process, so a
        // lock that only works between processes, such as a plain fcntl record lock, would not
        // pass.
        for (const std::string& name : {path, dir.Path().string() + "/./pass.kss"}) {
            try {
                CaptureRecorder second(name);
                ADD_FAILURE() << "a second recorder of " << name;
            } catch (const RecordError& error) {
                EXPECT_EQ(std::string(error.what()), name + ": being recorded by another program");
            }
        }
        // The first recorder goes on after both refusals, and the bytes compared below show that
        // they neither ended it nor changed the file.
        first.Record(0x00, Hex("03"), 2'000);
    }
    CaptureRecorder again(path);
    again.Record(0x00, Hex("04"), 3'000);
    EXPECT_EQ(
        FrameText(FileBytes(path)),
        FrameText(Join({test::StampFrame(1'000), Hex("C0 00 01 02 C0"), test::StampFrame(2'000),
                        Hex("C0 00 03 C0"), test::StampFrame(3'000), Hex("C0 00 04 C0")})));
}

// Appended frames get their stamps on the side the capture already uses, so
// that every frame read back has its own reception time.
TEST(CaptureRecorder, AppendsStampsOnTheSideTheCaptureUses) {
    // A whole second, so t0 / 1000 below is exact.
    const std::int64_t t0 = 1'725'408'000'000;
    const ByteVector beacon = test::BeaconFrame({});
    struct Case {
        const char* what;
        ByteVector earlier;
        bool follow;
    };
    // The first case is an existing file of no bytes, which shows the side used by default. In the
    // last one the first two frames have no stamp before them, and the only stamp ends the file.
    const std::vector<Case> cases = {
        {"a new capture: stamps before", {}, false},
        {"stamps before their frames", Join({test::StampFrame(t0), beacon}), false},
        {"stamps after their frames", Join({beacon, test::StampFrame(t0)}), true},
        {"stamps after, an other station's frame first",
         Join({test::OtherStationFrame(), beacon, test::StampFrame(t0)}), true},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const std::string path = dir.Write("pass.kss", c.earlier);
        {
            CaptureRecorder recorder(path);
            EXPECT_EQ(recorder.StampsFollowFrames(), c.follow) << c.what;
            recorder.Record(0x00, Escaped({}), t0 + 60'000);
            // The other station's time lies between those of the beacons. With stamps on the wrong
            // side the times shift by one, and t0 + 90 s turns up at a beacon.
            recorder.Record(0x10, OtherStation(), t0 + 90'000);
            recorder.Record(0x00, Escaped({}), t0 + 120'000);
        }
        CaptureFrames loaded;
        Capture capture(path);
        ReadCapture(capture,
                    [&](std::uint8_t command, Bytes data) { loaded.FileFrame(command, data); });
        loaded.UnescapingPass();
        std::vector<std::optional<std::int64_t>> times;
        for (std::int32_t i = 1; i <= loaded.FrameCount; ++i) {
            times.push_back(RxSeconds(loaded.StampOf(i)));
        }
        std::vector<std::optional<std::int64_t>> want;
        // The new capture has no earlier beacon, so it gives two times and the others three. The
        // other station's 90 s is never wanted.
        if (!c.earlier.empty()) want.push_back(t0 / 1000);
        want.push_back(t0 / 1000 + 60);
        want.push_back(t0 / 1000 + 120);
        EXPECT_EQ(times, want) << c.what;
    }
}

TEST(CaptureRecorder, AFileThatCannotBeRecordedIntoIsNamed) {
    TempDir dir;
    // The content is a good capture, so only the file's permissions can be the reason to refuse
    // it.
    const std::string readOnly = dir.Write("ro.kss", test::StampFrame(1'000));
    ::chmod(readOnly.c_str(), 0444);
    struct Case {
        std::string path;
        // Either the system's text for the failed call or the recorder's own words for something
        // that is not a regular file. A missing file is created, as other tests here rely on, but
        // a missing folder is not.
        const char* reason;
    };
    const std::string fifo = dir.File("pipe");
    ::mkfifo(fifo.c_str(), 0666);
    // A pipe without a reader is refused at once, not waited on.
    std::vector<Case> cases = {
        {dir.File("missing/rec.kss"), "No such file or directory"},
        {dir.Path().string(), "not a regular file"},
        {fifo, "not a regular file"},
        {"/dev/null", "not a regular file"},
    };
    // Root may write in spite of mode 0444, so the case would fail when the tests run as root.
    if (::geteuid() != 0) cases.push_back({readOnly, "Permission denied"});
    for (const Case& c : cases) {
        try {
            CaptureRecorder recorder(c.path);
            ADD_FAILURE() << c.path << " opened";
        } catch (const RecordError& error) {
            EXPECT_EQ(std::string(error.what()), c.path + ": " + c.reason);
        }
    }
}

// A full disk stands in as a file size limit: the write that does not fit
// is taken back whole, and everything recorded before it stays readable.
TEST(CaptureRecorder, AWriteThatFailsLeavesTheRecordingWhole) {
    TempDir dir;
    const std::string path = dir.File("full.kss");
    const ByteVector data = Escaped({});
    // Holds only because the stamps, 1'000 ms and a few more, have no C0 or DB among their bytes;
    // an escape would make a pair longer.
    const std::size_t pairBytes = 11 + 3 + data.size();  // C0 09 stamp C0, C0 00 data C0
    rlimit before{};
    ::getrlimit(RLIMIT_FSIZE, &before);
    // By default SIGXFSZ ends the process. Ignored, it lets the write fail with EFBIG, which the
    // recorder can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = before;
    // Room for two and a half pairs, so the third one starts to fit and then fails. Only the soft
    // limit is lowered, which can be raised again without privileges.
    limit.rlim_cur = static_cast<rlim_t>(pairBytes * 5 / 2);
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::string message;
    std::size_t recorded = 0;
    {
        CaptureRecorder recorder(path);
        try {
            // The count goes up only after Record has returned, so it gives the number of pairs
            // written whole.
            for (; recorded < 5; ++recorded) recorder.Record(0x00, data, 1'000 + recorded);
        } catch (const RecordError& error) {
            message = error.what();
        }
    }
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(recorded, 2u);
    EXPECT_EQ(message, path + ": File too large");
    // Exactly two pairs: the part of the third that did fit, up to half a pair, is gone again.
    EXPECT_EQ(FileBytes(path).size(), 2 * pairBytes);
    EXPECT_NO_THROW(ReadBack(path));
}

}  // namespace
}  // namespace velkor
