// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <optional>

#include "failure.h"
#include "fixtures.h"
#include "hextext.h"

namespace velkor {
namespace {

using test::ByteVector;
using test::Hex;
using test::Join;
using test::TempDir;

struct Frame {
    std::uint8_t command;
    ByteVector data;
    bool operator==(const Frame&) const = default;
};

// What one reading gave: the frames delivered before the end or before the failure. Both members
// take part in ==, so the same frames with a different ending are not equal.
struct Outcome {
    std::vector<Frame> frames;
    std::optional<int> failure;  // the IoError code, when reading failed
    bool operator==(const Outcome&) const = default;
};

Outcome ReadAll(const std::string& path,
                const std::function<void(std::size_t)>& afterFrame = nullptr) {
    Outcome outcome;
    // Opened outside the try block, so a failure to open leaves ReadAll as an exception and is not
    // mistaken for a failed reading.
    Capture capture(path);
    try {
        ReadCapture(capture, [&](std::uint8_t command, Bytes data) {
            // The bytes are copied because the outcome is kept after the callback has returned.
            outcome.frames.push_back({command, ByteVector(data.begin(), data.end())});
            // Called while the capture is still open and before the next frame is looked for,
            // which lets a test make the file grow in the middle of a reading.
            if (afterFrame) afterFrame(outcome.frames.size());
        });
    } catch (const IoError& e) {
        outcome.failure = e.Code();
    }
    return outcome;
}

// Outcomes are compared as text so that a mismatch prints both sequences of frames in hex. The
// failure code is appended when there is one, so a different ending also shows.
std::string Describe(const Outcome& outcome) {
    std::ostringstream text;
    for (const auto& frame : outcome.frames) {
        text << "[" << HexByteText(frame.command) << ": " << FrameText(frame.data) << "]";
    }
    if (outcome.failure) text << " failure " << *outcome.failure;
    return text.str();
}

void AppendToFile(const std::string& path, const ByteVector& bytes) {
    // The stream is closed at the end of this function, so the bytes are in the file before the
    // reader goes on.
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// kEnds: the capture stops right after a closing delimiter. kBeyond: it stops inside a frame, and
// the frames before it are still delivered.
constexpr std::optional<int> kEnds = std::nullopt;
constexpr std::optional<int> kBeyond = kReadBeyondEnd;

struct Case {
    const char* what;
    const char* capture;
    std::vector<Frame> frames;
    std::optional<int> failure;
};

void RunCases(const std::vector<Case>& cases) {
    TempDir dir;
    for (const auto& c : cases) {
        // Each case overwrites the same file, so nothing of the case before it remains.
        const Outcome got = ReadAll(dir.Write("c.kss", Hex(c.capture)));
        const Outcome want{c.frames, c.failure};
        EXPECT_EQ(Describe(got), Describe(want)) << c.what;
    }
}

TEST(ReadCapture, FramesByteByByte) {
    // The first byte of a frame is skipped unseen, the second is the command, and data runs up to
    // the next C0. In a frame with command 09 the first zero starts a stamp: it and the seven
    // bytes after it are data even if they are C0. The byte after those eight is dropped, unless
    // it is the C0 that closes the frame. A C0 shared by two frames therefore shifts the second:
    // in C0 00 41 C0 00 42 C0, the 00 passes as delimiter and 42 as command.
    RunCases({
        {"data frame", "C0 00 82 A0 C0", {{0x00, Hex("82 A0")}}, kEnds},
        {"empty frame", "C0 00 C0", {{0x00, {}}}, kEnds},
        {"escape pair stays", "C0 00 DB DC 41 C0", {{0x00, Hex("DB DC 41")}}, kEnds},
        {"zero is data outside stamps",
         "C0 00 00 01 C0 C0 10 00 C0",
         {{0x00, Hex("00 01")}, {0x10, Hex("00")}},
         kEnds},
        {"C0 among the eight stamp bytes is data",
         "C0 09 00 00 01 8F C0 11 22 33 C0",
         {{0x09, Hex("00 00 01 8F C0 11 22 33")}},
         kEnds},
        {"ninth stamp byte dropped",
         "C0 09 00 01 02 03 04 05 06 07 08 C0",
         {{0x09, Hex("00 01 02 03 04 05 06 07")}},
         kEnds},
        {"rule starts at the zero",
         "C0 09 41 00 01 02 03 04 05 06 07 C0",
         {{0x09, Hex("41 00 01 02 03 04 05 06 07")}},
         kEnds},
        {"rule again at a later zero",
         "C0 09 41 42 00 01 02 03 04 05 06 07 C0",
         {{0x09, Hex("41 42 00 01 02 03 04 05 06 07")}},
         kEnds},
        {"stamp runs on into the next frame",
         "C0 09 41 00 01 C0 C0 00 42 43 44 45 C0",
         {{0x09, Hex("41 00 01 C0 C0 00 42 43 44")}},
         kEnds},
        {"single byte", "41", {}, kBeyond},
        {"ends after closing delimiter",
         "C0 00 41 C0 C0 09 00 01 02 03 04 05 06 07 C0",
         {{0x00, Hex("41")}, {0x09, Hex("00 01 02 03 04 05 06 07")}},
         kEnds},
        {"one more byte",
         "C0 00 41 C0 C0 09 00 01 02 03 04 05 06 07 C0 0D",
         {{0x00, Hex("41")}, {0x09, Hex("00 01 02 03 04 05 06 07")}},
         kBeyond},
        {"last frame unclosed", "C0 00 41 C0 C0 00 42", {{0x00, Hex("41")}}, kBeyond},
        {"stamp cut inside its eight bytes", "C0 09 00 01 02", {}, kBeyond},
        {"stamp cut after its eight bytes", "C0 09 00 01 02 03 04 05 06 07", {}, kBeyond},
        {"opening delimiter not tested", "41 00 42 C0", {{0x00, Hex("42")}}, kEnds},
        {"shared delimiter misread",
         "C0 00 41 C0 00 42 C0",
         {{0x00, Hex("41")}, {0x42, {}}},
         kEnds},
    });
}

// Numeric stamps written KISS-escaped are read unescaped; every other frame
// reads as the plain rule says.
TEST(ReadCapture, EscapedNumericStamps) {
    // A stamp counts as escaped when the bytes from its zero to the next C0 come to exactly eight
    // after DB DC is turned into C0 and DB DD into DB. The longest has a zero and seven pairs,
    // fifteen bytes. If a DB has another follower, the count is not eight or no C0 closes it, the
    // plain rule applies: 00 00 01 8F DB DC 11 22 33 44 keeps its first eight bytes, drops 33 and
    // keeps 44.
    RunCases({
        {"escaped C0",
         "C0 09 00 00 01 8F DB DC 11 22 33 C0 C0 00 41 C0",
         {{0x09, Hex("00 00 01 8F C0 11 22 33")}, {0x00, Hex("41")}},
         kEnds},
        {"escaped DB",
         "C0 09 00 00 01 8F DB DD 11 22 33 C0",
         {{0x09, Hex("00 00 01 8F DB 11 22 33")}},
         kEnds},
        {"seven escapes, fifteen bytes",
         "C0 09 00 DB DC DB DD DB DC DB DD DB DC DB DD DB DC C0",
         {{0x09, Hex("00 C0 DB C0 DB C0 DB C0")}},
         kEnds},
        {"after text before the zero",
         "C0 09 41 00 00 01 8F DB DC 11 22 33 C0",
         {{0x09, Hex("41 00 00 01 8F C0 11 22 33")}},
         kEnds},
        {"not escaped: DB before another byte",
         "C0 09 00 00 01 8F DB 41 11 22 33 C0",
         {{0x09, Hex("00 00 01 8F DB 41 11 22")}},
         kEnds},
        {"not escaped: DB last",
         "C0 09 00 00 01 8F DB DC 11 22 DB C0",
         {{0x09, Hex("00 00 01 8F DB DC 11 22")}},
         kEnds},
        {"not escaped: nine bytes unescaped",
         "C0 09 00 00 01 8F DB DC 11 22 33 44 C0",
         {{0x09, Hex("00 00 01 8F DB DC 11 22 44")}},
         kEnds},
        {"not escaped: seven bytes unescaped",
         "C0 09 00 DB DC DB DC 11 22 33 44 C0",
         {{0x09, Hex("00 DB DC DB DC 11 22 33")}},
         kEnds},
        {"not escaped: no C0 within seventeen bytes",
         "C0 09 00 DB DC 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E C0",
         {{0x09, Hex("00 DB DC 01 02 03 04 05 07 08 09 0A 0B 0C 0D 0E")}},
         kEnds},
        {"not escaped: C0 among the eight bytes",
         "C0 09 00 00 01 8F C0 DB DC 11 22 C0",
         {{0x09, Hex("00 00 01 8F C0 DB DC 11")}},
         kEnds},
        {"not escaped: data frame",
         "C0 00 00 00 01 8F DB DC 11 22 33 C0",
         {{0x00, Hex("00 00 01 8F DB DC 11 22 33")}},
         kEnds},
        {"not escaped: capture ends", "C0 09 00 00 01 8F DB DC 11 22 33", {}, kBeyond},
    });
}

// Frames and escaped stamps that straddle the reader's internal blocks read as
// any other: a long data frame puts the stamp at every position around 1 MiB.
TEST(ReadCapture, FramesAcrossReadBlocks) {
    TempDir dir;
    const ByteVector stamp = Hex("C0 09 00 00 01 8F DB DC 11 22 33 C0");
    const ByteVector tail = Hex("C0 00 41 C0");
    // The stamp starts at length + 3, after the opening C0 00 and the closing C0. Over these 27
    // lengths its 12 bytes move from wholly before the 1 MiB mark to wholly after it.
    for (std::size_t length = (1u << 20) - 24; length <= (1u << 20) + 2; ++length) {
        ByteVector data(length, 0x41);
        const ByteVector capture = Join({Hex("C0 00"), data, Hex("C0"), stamp, tail});
        const Outcome got = ReadAll(dir.Write("big.kss", capture));
        const Outcome want{
            {{0x00, data}, {0x09, Hex("00 00 01 8F C0 11 22 33")}, {0x00, Hex("41")}}, kEnds};
        // Compared directly and not through Describe, so a mismatch prints the length instead of a
        // megabyte of hex.
        ASSERT_TRUE(got == want) << length;
    }
}

TEST(ReadCapture, EndTestSeesBytesAppendedWhileOpen) {
    TempDir dir;
    const std::string path = dir.Write("grow.kss", Hex("C0 00 41 C0"));
    const Outcome whole = ReadAll(path, [&](std::size_t count) {
        // Appends after the first frame alone. Without this test every new frame would add another
        // one and the reading would not end.
        if (count == 1) AppendToFile(path, Hex("C0 00 42 C0"));
    });
    EXPECT_EQ(Describe(whole), Describe({{{0x00, Hex("41")}, {0x00, Hex("42")}}, kEnds}));

    const std::string cut = dir.Write("cut.kss", Hex("C0 00 41 C0"));
    const Outcome partial = ReadAll(cut, [&](std::size_t count) {
        // The two appended bytes open a frame that is never closed, so the reading now fails where
        // the file as it was opened would have ended properly.
        if (count == 1) AppendToFile(cut, Hex("C0 00"));
    });
    EXPECT_EQ(Describe(partial), Describe({{{0x00, Hex("41")}}, kBeyond}));
}

// A recording read on in steps: every step starts where the last complete
// frame ended, and a frame cut by the end waits for the next step.
TEST(ReadCaptureFrom, GoesOnAtTheLastCompleteFrame) {
    TempDir dir;
    const std::string path =
        dir.Write("grow.kss", Hex("C0 09 00 00 00 00 00 00 03 E8 C0 C0 00 41"));
    Capture capture(path);
    std::vector<Frame> frames;
    const auto collect = [&](std::uint8_t command, Bytes data) {
        frames.push_back({command, ByteVector(data.begin(), data.end())});
    };
    // The stamp frame takes 11 bytes, and the C0 00 41 behind it is still open. The result is the
    // offset after the last complete frame, to be passed to the next call; a cut frame is no
    // failure here, unlike in ReadCapture.
    EXPECT_EQ(ReadCaptureFrom(capture, 0, collect), 11u);
    EXPECT_EQ(Describe({frames, kEnds}),
              Describe({{{0x09, Hex("00 00 00 00 00 00 03 E8")}}, kEnds}));
    EXPECT_EQ(ReadCaptureFrom(capture, 11, collect), 11u) << "the cut frame is not delivered";
    // The first two bytes complete the waiting frame, 5 bytes from offset 11 to 16. The escaped
    // stamp frame takes 12 more, up to 28, and the last C0 00 is cut again.
    AppendToFile(path, Hex("42 C0 C0 09 00 00 00 00 00 00 00 DB DC C0 C0 00"));
    EXPECT_EQ(ReadCaptureFrom(capture, 11, collect), 28u);
    EXPECT_EQ(Describe({frames, kEnds}), Describe({{{0x09, Hex("00 00 00 00 00 00 03 E8")},
                                                    {0x00, Hex("41 42")},
                                                    {0x09, Hex("00 00 00 00 00 00 00 C0")}},
                                                   kEnds}));
    // With nothing new the offset stays and no frame is delivered twice.
    EXPECT_EQ(ReadCaptureFrom(capture, 28, collect), 28u);
    EXPECT_EQ(frames.size(), 3u);
}

TEST(Capture, LengthIsTakenWhenOpened) {
    TempDir dir;
    const std::string path = dir.Write("c.kss", Hex("C0 00 41 42 C0"));
    Capture capture(path);
    EXPECT_EQ(capture.Length(), 5u);
    AppendToFile(path, Hex("C0"));
    // The length is that of the moment of opening, even though a reading goes on into bytes
    // appended later.
    EXPECT_EQ(capture.Length(), 5u);
    EXPECT_EQ(Capture(dir.Write("empty.kss", {})).Length(), 0u);
}

TEST(Capture, NamedPipeOpensWithoutWaitingForAWriter) {
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.File("pipe.kss").c_str(), 0600), 0);
    // Opening a pipe for reading normally blocks until a writer opens it, and no writer comes
    // here: a blocking open would hang the test.
    EXPECT_EQ(Capture(dir.File("pipe.kss")).Length(), 0u);
}

TEST(Capture, OpenFailuresFollowTheSystemError) {
    TempDir dir;
    dir.Write("plain", Hex("41"));
    // A missing file in an existing folder is "not found". A missing folder, or a plain file used
    // as one, makes the name invalid, and a folder opened as a capture is refused.
    const std::pair<std::string, int> cases[] = {
        {dir.File("missing.kss"), kFileNotFound},
        {dir.File("no-folder/a.kss"), kInvalidFilename},
        {dir.File("plain/a.kss"), kInvalidFilename},
        {dir.Path().string(), kFileAccessDenied},
    };
    for (const auto& [path, code] : cases) {
        try {
            Capture capture(path);
            ADD_FAILURE() << path << " opened";
        } catch (const IoError& e) {
            EXPECT_EQ(e.Code(), code) << path;
        }
    }
    // Opening must not leave an empty file behind under the missing name.
    EXPECT_FALSE(std::filesystem::exists(dir.File("missing.kss"))) << "never created";
}

}  // namespace
}  // namespace velkor
