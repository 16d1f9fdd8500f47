// SPDX-License-Identifier: GPL-3.0-or-later
#include "framelists.h"

#include <gtest/gtest.h>

#include <random>

#include "capture.h"
#include "failure.h"
#include "fixtures.h"
#include "frametext.h"
#include "hextext.h"

namespace velkor {
namespace {

using test::ByteVector;
using test::EntryText;
using test::Hex;
using test::Join;
using test::UnescapeFrameText;

// Checks how frames from a capture are sorted into satellite and time-stamp lists, matched with
// stamps, unescaped and turned into text. A capture is written as a token string: Tokens splits
// it, FrameOf turns each token into a command and bytes, and FileAll files them in order into a
// CaptureFrames. Of copies what a list returns into a ByteVector so it can be compared with the
// bytes filed. The later tests leave CaptureFrames aside and drive the unescaping, number list and
// summary functions directly.
ByteVector Of(Bytes bytes) {
    return {bytes.begin(), bytes.end()};
}

// Destination CQ, SSID, then the satellite's source address.
const ByteVector kSatelliteHeader = Hex("86 A2 40 40 40 40 60 A6 A0 A4 96 88 62 E1 03 F0");
// Same destination as the satellite header; the two differ from byte 7 on, where the source
// address begins.
const ByteVector kOtherHeader = Hex("86 A2 40 40 40 40 60 9C 6E 98 8A 9A 40 61 03 F0");
// Seven bytes, so the one-byte tag completes an eight-byte stamp.
const ByteVector kStampHead = Hex("00 00 01 91 BC E7 E7");

// The two arguments of one FileFrame call.
struct Filed {
    std::uint8_t command;
    ByteVector data;
};

// A capture written as tokens: "S1" a time-stamp frame, "X1" another station's
// frame, "T1" a satellite frame recorded with the time-stamp command, and any
// other token a satellite frame. The token's last character tags the frame.
Filed FrameOf(const std::string& token) {
    // "S1" gives the tag 0x31. Two tokens of the same kind need different last characters, or
    // their frames are equal and a mix-up would not show.
    const ByteVector tag{static_cast<std::uint8_t>(token.back())};
    switch (token[0]) {
        case 'S':
            return {kStampCommand, Join({kStampHead, tag})};
        case 'X':
            return {0x00, Join({kOtherHeader, tag})};
        case 'T':
            return {kStampCommand, Join({kSatelliteHeader, tag})};
        default:
            return {0x00, Join({kSatelliteHeader, tag})};
    }
}

// Extraction skips runs of whitespace, so no token is empty; FrameOf relies on that when it reads
// the first and last character.
std::vector<std::string> Tokens(const std::string& text) {
    std::vector<std::string> tokens;
    std::istringstream in(text);
    for (std::string token; in >> token;) tokens.push_back(token);
    return tokens;
}

// Files in the order written, which matters because a stamp is matched to a frame by its position
// in the capture.
void FileAll(CaptureFrames& frames, const std::string& capture) {
    for (const auto& token : Tokens(capture)) {
        const Filed frame = FrameOf(token);
        frames.FileFrame(frame.command, frame.data);
    }
}

// The address prefix A6 A0 A4 96 88 has to sit at offsets 7 to 11, so twelve bytes is the shortest
// frame that can match. The command plays no part in that test: a satellite frame with the stamp
// command lands in both lists.
TEST(FileFrame, SatelliteTestLooksAtBytesSevenToElevenOnly) {
    struct Case {
        const char* what;
        std::uint8_t command;
        ByteVector data;
        int satellites;
        std::size_t stamps;
    };
    // The row with the escaped C0 shows that the bytes are examined before unescaping: DB DC takes
    // two places, which pushes the prefix to offset 8, and the frame is not counted.
    const Case cases[] = {
        {"data frame", 0x00, kSatelliteHeader, 1, 0},
        {"second modem port", 0x10, kSatelliteHeader, 1, 0},
        {"stamp command", kStampCommand, kSatelliteHeader, 1, 1},
        {"exactly twelve bytes", 0x00, Hex("86 A2 40 40 40 40 60 A6 A0 A4 96 88"), 1, 0},
        {"eleven bytes", 0x00, Hex("86 A2 40 40 40 40 60 A6 A0 A4 96"), 0, 0},
        {"prefix one byte early", 0x00, Hex("86 A2 40 40 40 40 A6 A0 A4 96 88 62 E1"), 0, 0},
        {"prefix one byte late", 0x00, Hex("86 A2 40 40 40 40 60 00 A6 A0 A4 96 88"), 0, 0},
        {"escaped C0 in destination", 0x00, Hex("86 DB DC 40 40 40 40 60 A6 A0 A4 96 88 62"), 0, 0},
        {"other station", 0x00, kOtherHeader, 0, 0},
        {"time stamp", kStampCommand, Join({kStampHead, Hex("F4")}), 0, 1},
    };
    for (const auto& c : cases) {
        CaptureFrames frames;
        frames.FileFrame(c.command, c.data);
        EXPECT_EQ(frames.FrameCount, c.satellites) << c.what;
        EXPECT_EQ(frames.SatFrames.Size(), static_cast<std::size_t>(c.satellites)) << c.what;
        EXPECT_EQ(frames.StampFrames.Size(), c.stamps) << c.what;
        if (c.satellites) {
            EXPECT_EQ(Of(frames.SatFrames.Entry(0)), c.data) << c.what;
        }
        if (c.stamps) {
            EXPECT_EQ(Of(frames.StampFrames.Entry(0)), c.data) << c.what;
        }
    }
}

TEST(CaptureFrames, EachSatelliteFrameGetsItsOwnStamp) {
    struct Case {
        const char* capture;
        const char* stamps;  // the stamp of each satellite frame in order, "-" for none
    };
    // In these rows a capture that opens with a stamp gives each satellite frame the stamp
    // directly before it; otherwise the one directly after it. In the first row S2 belongs to X1
    // and is not passed on, and c follows b, not a stamp, so it gets none. A T frame plays both
    // parts: in "a T1 T2 b", T1 is the stamp of a and has T2 as its own.
    const Case cases[] = {
        {"S1 a S2 X1 S3 b c S4 d", "S1 S3 - S4"},  // stamps written first
        {"a S1 X1 S2 b S3 c d S4", "S1 S3 - S4"},  // stamps written after
        {"S1 X1 S2 a S3 b", "S2 S3"},
        {"X1 S1 a S2 b S3", "S2 S3"},
        {"a b c", "- - -"},
        {"S1 a b", "S1 -"},
        {"a T1 S1", "T1 S1"},  // a satellite frame that is also a stamp
        {"S1 T1 a", "S1 T1"},
        {"T1 a S1", "- T1"},
        {"a T1 T2 b", "T1 T2 - -"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.capture);
        CaptureFrames frames;
        FileAll(frames, c.capture);
        const auto expected = Tokens(c.stamps);
        ASSERT_EQ(frames.FrameCount, static_cast<std::int32_t>(expected.size()));
        for (std::size_t i = 0; i < expected.size(); ++i) {
            // A frame with no stamp is expected to give empty bytes.
            const ByteVector want = expected[i] == "-" ? ByteVector{} : FrameOf(expected[i]).data;
            // StampOf numbers satellite frames from 1, unlike the zero-based Entry.
            EXPECT_EQ(Of(frames.StampOf(static_cast<std::int32_t>(i + 1))), want)
                << "frame " << i + 1;
        }
        // Zero and one past the last frame are outside the numbering and give empty bytes.
        EXPECT_TRUE(frames.StampOf(0).empty());
        EXPECT_TRUE(frames.StampOf(frames.FrameCount + 1).empty());
    }
}

// Stamps that belong to another station's frame, such as S2, are kept too. T5 is counted twice
// over: as the fifth stamp and, after a, b, c and d, as the fifth satellite frame.
TEST(CaptureFrames, StampFramesKeepsEveryStampInFileOrder) {
    CaptureFrames frames;
    FileAll(frames, "S1 a S2 X1 S3 b c S4 d T5");
    const char* stamps[] = {"S1", "S2", "S3", "S4", "T5"};
    ASSERT_EQ(frames.StampFrames.Size(), std::size(stamps));
    for (std::size_t i = 0; i < std::size(stamps); ++i) {
        EXPECT_EQ(Of(frames.StampFrames.Entry(i)), FrameOf(stamps[i]).data) << i;
    }
    EXPECT_EQ(frames.FrameCount, 5);
}

TEST(CaptureFrames, ClearForgetsListsCountAndStampConvention) {
    CaptureFrames frames;
    FileAll(frames, "S1 a b");
    // Moves the frames into DecodedFrames, so that Clear has something to empty there as well.
    frames.UnescapingPass();
    frames.Clear();
    EXPECT_EQ(frames.FrameCount, 0);
    EXPECT_EQ(frames.SatFrames.Size() + frames.DecodedFrames.Size() + frames.StampFrames.Size(),
              0u);
    EXPECT_TRUE(frames.StampOf(1).empty());
    // The first capture put stamps before frames, this one puts them after. Were the earlier
    // convention still in force, frame 1 would have no stamp before it and S2 would be missed.
    FileAll(frames, "a S2");
    EXPECT_EQ(Of(frames.StampOf(1)), FrameOf("S2").data);
}

TEST(CaptureFrames, UnescapingPassFillsDecodedFramesAndLeavesTheRestEmpty) {
    CaptureFrames frames;
    // Room for more frames than are filed must not show as entries: the size below is still 3.
    frames.Reserve(1000);
    const ByteVector escaped[] = {
        Join({kSatelliteHeader, Hex("41 DB DC 42")}),
        Join({kSatelliteHeader, Hex("DB DD")}),
        kSatelliteHeader,
    };
    for (const auto& frame : escaped) frames.FileFrame(0x00, frame);
    frames.UnescapingPass();
    ASSERT_EQ(frames.DecodedFrames.Size(), 3u);
    EXPECT_EQ(Of(frames.DecodedFrames.Entry(0)), Join({kSatelliteHeader, Hex("41 C0 42")}));
    EXPECT_EQ(Of(frames.DecodedFrames.Entry(1)), Join({kSatelliteHeader, Hex("DB")}));
    EXPECT_EQ(Of(frames.DecodedFrames.Entry(2)), kSatelliteHeader);
    EXPECT_EQ(frames.SatFrames.Size(), 0u) << "its bytes were handed over";
    // The count outlives the emptied SatFrames, so it cannot be taken from that list's size after
    // the pass.
    EXPECT_EQ(frames.FrameCount, 3);
    // Index 3 is one past the end of DecodedFrames and well past the two empty lists; each must
    // answer with empty bytes and not read beyond its storage.
    const std::pair<const char*, const FrameList*> lists[] = {
        {"SatFrames", &frames.SatFrames},
        {"DecodedFrames", &frames.DecodedFrames},
        {"StampFrames", &frames.StampFrames}};
    for (const auto& [name, list] : lists) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(list->Entry(3).empty());
        EXPECT_EQ(EntryText(*list, 3), "");
        EXPECT_EQ(EntryText(*list, 1u << 30), "");
    }
    EXPECT_EQ(EntryText(frames.DecodedFrames, 1), FrameText(Join({kSatelliteHeader, Hex("DB")})));
}

TEST(Unescaping, TextAndBytesFormsUndoTheEscapes) {
    // DB DC stands for C0 and DB DD for DB. A DB before any other byte is dropped together with
    // that byte, so 41 DB 42 43 becomes 41 43, and a DB at the end is dropped alone. In DB DB DC
    // the first DB uses up the second, which leaves DC as a plain byte.
    const std::pair<const char*, const char*> cases[] = {
        {"41 DB DC 42", "41 C0 42"},
        {"41 DB DD 42", "41 DB 42"},
        {"41 DB 42 43", "41 43"},
        {"41 DB", "41"},
        {"", ""},
        {"DB DB DC", "DC"},
        {"DB DC DB DD", "C0 DB"},
        {"C0 DC DD", "C0 DC DD"},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(UnescapeFrameText(FrameText(Hex(in))), FrameText(Hex(out))) << in;
        const ByteVector escaped = Hex(in);
        // The escaped size is room enough, since unescaping never lengthens a frame; the returned
        // length then trims the rest.
        ByteVector elsewhere(escaped.size());
        elsewhere.resize(Unescape(escaped.data(), escaped.size(), elsewhere.data()));
        EXPECT_EQ(elsewhere, Hex(out)) << in;
        // Source and destination are the same buffer here, which works because writing never gets
        // ahead of reading.
        ByteVector inPlace = escaped;
        inPlace.resize(Unescape(inPlace.data(), inPlace.size(), inPlace.data()));
        EXPECT_EQ(inPlace, Hex(out)) << in;
    }
}

TEST(Unescaping, TextBytesAndInPlaceFormsAgreeOnAnyFrame) {
    // A fixed seed gives the same frames on every run, so a failure can be repeated.
    std::mt19937 random(7);
    const std::uint8_t likely[] = {0xDB, 0xDC, 0xDD, 0xC0, 0x41};
    std::vector<ByteVector> frames;
    FrameList list;
    for (int round = 0; round < 2000; ++round) {
        ByteVector frame(random() % 24);
        for (auto& b : frame) {
            // About two bytes in three come from the short list, so that escape pairs, broken
            // pairs and trailing DBs turn up often in frames of 0 to 23 bytes.
            b = random() % 3 ? likely[random() % 5] : static_cast<std::uint8_t>(random());
        }
        ByteVector bytes(frame.size());
        bytes.resize(Unescape(frame.data(), frame.size(), bytes.data()));
        ASSERT_EQ(FrameText(bytes), UnescapeFrameText(FrameText(frame))) << FrameText(frame);
        // A separate copy is kept because TakeUnescaped empties the list.
        frames.push_back(frame);
        list.Append(frame);
    }
    // In place, each entry moves down over the bytes the entries before it lost.
    FrameList unescaped;
    unescaped.TakeUnescaped(list);
    EXPECT_EQ(list.Size(), 0u);
    ASSERT_EQ(unescaped.Size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        ASSERT_EQ(EntryText(unescaped, i), UnescapeFrameText(FrameText(frames[i]))) << i;
    }
}

TEST(AscendingNumbers, KeepsValuesBeyondFourGibibytes) {
    const std::uint64_t g = std::uint64_t{1} << 32;
    // Covers both sides of a 4 GiB boundary (g - 1, g), a repeated value, and a jump from 3g + 1
    // to 10g that passes several boundaries at once. The values must not descend.
    const std::uint64_t values[] = {0,         5,         g - 1,  g,          g + 7,
                                    3 * g + 1, 3 * g + 1, 10 * g, 10 * g + 2, 11 * g - 1};
    AscendingNumbers numbers;
    for (auto v : values) numbers.Push(v);
    ASSERT_EQ(numbers.Size(), std::size(values));
    for (std::size_t i = 0; i < std::size(values); ++i) EXPECT_EQ(numbers[i], values[i]) << i;
}

TEST(FrameList, AppendsReadsAndClears) {
    FrameList list;
    list.Reserve(100, 10);
    list.Append(Hex("01 02"));
    // An empty frame still takes an index, so 03 is entry 2.
    list.Append({});
    list.Append(Hex("03"));
    EXPECT_EQ(list.Size(), 3u);
    EXPECT_EQ(Of(list.Entry(0)), Hex("01 02"));
    EXPECT_TRUE(list.Entry(1).empty());
    EXPECT_EQ(EntryText(list, 2), "03 ");
    list.Clear();
    EXPECT_EQ(list.Size(), 0u);
    EXPECT_TRUE(list.Entry(0).empty());
}

// Each character is its byte shifted right by one: 0x86 gives 0x43, "C", and 0x40 gives a space,
// which is kept as padding. The low bit is lost, so 01 becomes a NUL, and the expected string
// needs an explicit length. Fewer bytes than the characters asked for is an error.
TEST(Summary, CallSignsHalveEachByte) {
    EXPECT_EQ(CallSignText(Hex("86 A2 40 40 40 40"), 6), "CQ    ");
    EXPECT_EQ(CallSignText(Hex("A6 A0 A4 96 88 62 E1"), 6), "SPRKD1");
    EXPECT_EQ(CallSignText(Hex("FF 01"), 2), std::string("\x7F\0", 2));
    EXPECT_EQ(CallSignText({}, 0), "");
    EXPECT_THROW(CallSignText(Hex("86 A2 40 40 40"), 6), ConvertError);
}

TEST(Summary, FromToNamesSourceThenDestination) {
    EXPECT_EQ(FromToText(kSatelliteHeader), "from:  SPRKD1      to:  CQ    ");
    // Thirteen bytes are just enough: the source is read from bytes 7 to 12. One byte less has to
    // throw.
    EXPECT_EQ(FromToText(Hex("86 A2 40 40 40 40 60 A6 A0 A4 96 88 62")),
              "from:  SPRKD1      to:  CQ    ");
    for (const char* tooShort : {"86 A2 40 40 40 40 60 A6 A0 A4 96 88", "86 A2", ""}) {
        try {
            FromToText(Hex(tooShort));
            ADD_FAILURE() << tooShort;
        } catch (const ConvertError& e) {
            EXPECT_STREQ(e.what(), "'$' is not a valid integer value") << tooShort;
        }
    }
}

// Only a count of 1 takes the singular; zero is plural. 40000 lies beyond the signed 16-bit range.
TEST(Summary, CountTextSaysFrameOrFrames) {
    const std::pair<std::int32_t, const char*> cases[] = {
        {1, " This file contains  1  frame"},
        {2, " This file contains  2  frames"},
        {0, " This file contains  0  frames"},
        {40000, " This file contains  40000  frames"},
    };
    for (const auto& [count, text] : cases) EXPECT_EQ(CountText(count), text) << count;
}

}  // namespace
}  // namespace velkor
