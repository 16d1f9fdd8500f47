#include "recorder.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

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
    std::uint8_t command;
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
    std::string frames;
    Capture capture(path);
    ReadCapture(capture, [&](std::uint8_t command, Bytes data) {
        frames += "[" + HexByteText(command) + ":" + FrameText(data) + "]";
    });
    return frames;
}

ByteVector FileBytes(const std::string& path) {
    const std::string text = test::ReadFileText(path);
    return {text.begin(), text.end()};
}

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
    second.frameNumber = 0xDBDB;
    // Reception times whose bytes hold C0 and DB are escaped in the stamp.
    const std::vector<Received> frames = {
        {0x00, OtherStation(), 1'725'408'000'000},
        {0x00, Escaped(first), 0x0191'C0DB'0001},
        {0x10, OtherStation(), 1'725'408'002'000},
        {0x00, Escaped(second), 1'725'408'013'500},
    };
    {
        CaptureRecorder recorder(path);
        RecordAll(recorder, frames);
        recorder.Sync();
        EXPECT_FALSE(recorder.Unsynced());
    }
    CaptureFrames loaded;
    Capture capture(path);
    ReadCapture(capture,
                [&](std::uint8_t command, Bytes data) { loaded.FileFrame(command, data); });
    loaded.UnescapingPass();
    ASSERT_EQ(loaded.FrameCount, 2);
    EXPECT_EQ(FrameText(loaded.DecodedFrames.Entry(0)), FrameText(test::BeaconBytes(first)));
    EXPECT_EQ(FrameText(loaded.DecodedFrames.Entry(1)), FrameText(test::BeaconBytes(second)));
    EXPECT_EQ(FrameText(loaded.StampOf(1)), FrameText(Hex("00 00 01 91 C0 DB 00 01")));
    EXPECT_EQ(RxSeconds(loaded.StampOf(2)), 1'725'408'013);
    EXPECT_EQ(loaded.StampFrames.Size(), 4u);
}

TEST(CaptureRecorder, AppendsAfterWhatIsThere) {
    TempDir dir;
    const ByteVector earlier =
        Join({test::StampFrame(1'000), test::BeaconFrame({}), test::OtherStationFrame()});
    const std::string path = dir.Write("old.kss", earlier);
    {
        CaptureRecorder recorder(path);
        EXPECT_EQ(recorder.CutBytes(), 0u);
        recorder.Record(0x00, Hex("01 02"), 2'000);
    }
    const ByteVector now = FileBytes(path);
    ASSERT_GT(now.size(), earlier.size());
    EXPECT_TRUE(std::equal(earlier.begin(), earlier.end(), now.begin()));
}

// A recording cut short ends inside a frame: that frame is cut off, every
// complete one is kept, and the capture reads to its end once appended to.
TEST(CaptureRecorder, AnIncompleteLastFrameIsCutOff) {
    const ByteVector complete = Join({test::StampFrame(1'000), test::BeaconFrame({})});
    struct Case {
        const char* what;
        ByteVector kept;  // complete frames after `complete`
        ByteVector cut;   // the incomplete frame at the end
    };
    ByteVector unclosed = test::BeaconFrame({});
    unclosed.pop_back();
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
        {
            CaptureRecorder recorder(path);
            EXPECT_EQ(recorder.CutBytes(), c.cut.size()) << c.what;
            recorder.Record(0x00, Escaped({}), 2'000);
        }
        const std::string want = ReadBack(dir.Write(
            "want.kss", Join({complete, c.kept, test::StampFrame(2'000), test::BeaconFrame({})})));
        EXPECT_EQ(ReadBack(path), want) << c.what;
    }
}

TEST(CaptureRecorder, AFileThatCannotBeRecordedIntoIsNamed) {
    TempDir dir;
    const std::string readOnly = dir.Write("ro.kss", test::StampFrame(1'000));
    ::chmod(readOnly.c_str(), 0444);
    struct Case {
        std::string path;
        const char* reason;
    };
    std::vector<Case> cases = {
        {dir.File("missing/rec.kss"), "No such file or directory"},
        {dir.Path().string(), "Is a directory"},
    };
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
    const std::size_t pairBytes = 11 + 3 + data.size();  // C0 09 stamp C0, C0 00 data C0
    rlimit before{};
    ::getrlimit(RLIMIT_FSIZE, &before);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = before;
    limit.rlim_cur = static_cast<rlim_t>(pairBytes * 5 / 2);
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::string message;
    std::size_t recorded = 0;
    {
        CaptureRecorder recorder(path);
        try {
            for (; recorded < 5; ++recorded) recorder.Record(0x00, data, 1'000 + recorded);
        } catch (const RecordError& error) {
            message = error.what();
        }
    }
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(recorded, 2u);
    EXPECT_EQ(message, path + ": File too large");
    EXPECT_EQ(FileBytes(path).size(), 2 * pairBytes);
    EXPECT_NO_THROW(ReadBack(path));
}

}  // namespace
}  // namespace velkor
