// SPDX-License-Identifier: GPL-3.0-or-later
#include "kissstream.h"

#include <gtest/gtest.h>

#include <sstream>

#include "fixtures.h"
#include "satframes.h"

namespace velkor {
namespace {

using test::ByteVector;
using test::FrameEntry;
using test::Hex;

// What a deframer made of a stream: its frames as "[command: data]" and its counts.
struct Seen {
    // The entries joined in the order of delivery, so one comparison checks commands, data and
    // order.
    std::string frames;
    KissDeframer::Counts counts;
};

// Feeds `stream` in the pieces that start at `cuts`, then ends the stream.
Seen Deframe(const ByteVector& stream, const std::vector<std::size_t>& cuts) {
    KissDeframer deframer;
    Seen seen;
    const auto deliver = [&](std::uint8_t command, Bytes data) {
        seen.frames += FrameEntry(command, data);
    };
    std::size_t from = 0;
    // The cuts must ascend and stay within the stream, since cut - from is unsigned and subspan
    // needs a start inside the span. Two equal cuts feed an empty piece.
    for (std::size_t cut : cuts) {
        deframer.Feed(Bytes(stream).subspan(from, cut - from), deliver);
        from = cut;
    }
    // The rest after the last cut, or the whole stream when there are no cuts.
    deframer.Feed(Bytes(stream).subspan(from), deliver);
    // The stream ends before the totals are read, so that a frame still open is among them: C0 00
    // 01 C0 00 02 03 must give one frame and one cut.
    deframer.EndOfStream();
    seen.counts = deframer.Totals();
    return seen;
}

// Counts are compared as text so that a mismatch prints all four numbers with their names.
std::string CountsText(const KissDeframer::Counts& c) {
    std::ostringstream text;
    text << "frames " << c.frames << " oversized " << c.oversized << " cut " << c.cut << " skipped "
         << c.skippedBytes;
    return text.str();
}

struct Case {
    const char* what;
    const char* stream;
    const char* frames;
    // In the order frames, oversized, cut, skippedBytes: {1, 0, 0, 3} is one frame after three
    // skipped bytes.
    KissDeframer::Counts counts;
};

const std::vector<Case> kCases = {
    {"one frame", "C0 00 A6 A0 C0", "[00:A6 A0 ]", {1, 0, 0, 0}},
    {"bytes before the first C0 are skipped", "41 42 43 C0 00 01 C0", "[00:01 ]", {1, 0, 0, 3}},
    {"a closing C0 opens the next frame", "C0 00 01 C0 10 02 C0", "[00:01 ][10:02 ]", {2, 0, 0, 0}},
    {"runs of C0 are fills, not frames",
     "C0 C0 C0 00 01 C0 C0 C0 00 02 C0 C0",
     "[00:01 ][00:02 ]",
     {2, 0, 0, 0}},
    {"escapes are kept as received",
     "C0 00 DB DC 41 DB DD C0",
     "[00:DB DC 41 DB DD ]",
     {1, 0, 0, 0}},
    {"bad escapes are kept as received",
     "C0 00 DB 41 DB C0 00 02 C0",
     "[00:DB 41 DB ][00:02 ]",
     {2, 0, 0, 0}},
    {"a command byte alone", "C0 00 C0", "[00:]", {1, 0, 0, 0}},
    {"a frame cut by the end of the stream is dropped",
     "C0 00 01 C0 00 02 03",
     "[00:01 ]",
     {1, 0, 1, 0}},
    {"a stream of no frame", "41 42", "", {0, 0, 0, 2}},
    {"nothing after a final C0 is not a cut frame", "C0 00 01 C0", "[00:01 ]", {1, 0, 0, 0}},
};

// The deframer has to carry its state from one Feed to the next, wherever a piece ends: before the
// first C0, after a command byte or between DB and DC. Each stream is fed whole, then byte by
// byte, then in three pieces, and must give the same frames and counts each time.
TEST(KissDeframer, FramesAreTheSameHoweverTheStreamIsSplit) {
    for (const Case& c : kCases) {
        const ByteVector stream = Hex(c.stream);
        const Seen whole = Deframe(stream, {});
        EXPECT_EQ(whole.frames, c.frames) << c.what;
        EXPECT_EQ(CountsText(whole.counts), CountsText(c.counts)) << c.what;

        std::vector<std::size_t> everyByte;
        // Cuts start at 1 because a cut at 0 would only add an empty piece; n bytes need n - 1
        // cuts.
        for (std::size_t i = 1; i < stream.size(); ++i) everyByte.push_back(i);
        const Seen byByte = Deframe(stream, everyByte);
        EXPECT_EQ(byByte.frames, c.frames) << c.what << ", one byte at a time";
        EXPECT_EQ(CountsText(byByte.counts), CountsText(c.counts))
            << c.what << ", one byte at a time";

        // Both ends of the stream are valid cuts, and the two may be equal, so empty first, middle
        // and last pieces are tried too. A stream of 4 bytes gives 15 pairs; the number grows with
        // the square of the length, so the streams in kCases are best kept short.
        for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
            for (std::size_t second = cut; second <= stream.size(); ++second) {
                const Seen split = Deframe(stream, {cut, second});
                EXPECT_EQ(split.frames, c.frames) << c.what << ", cut at " << cut << ", " << second;
                EXPECT_EQ(CountsText(split.counts), CountsText(c.counts)) << c.what;
            }
        }
    }
}

// C0, the command byte, `size` - 1 data bytes, C0.
ByteVector FrameOfSize(std::size_t size) {
    // The size counts the command byte but not the two C0: size 3 gives C0 00 41 41 C0.
    ByteVector frame(size + 2, 0x41);
    frame.front() = 0xC0;
    frame[1] = 0x00;
    frame.back() = 0xC0;
    return frame;
}

// A frame of `size` bytes (command byte and data) once unescaped, its data all
// DB bytes, so that on the wire it is almost twice as long.
ByteVector EscapedFrameOfSize(std::size_t size) {
    ByteVector frame{0xC0, 0x00};
    // Counting starts at 1 because the command byte is already part of the size. Size 3 gives C0
    // 00 DB DD DB DD C0, so the wire length is 2 * size + 1.
    for (std::size_t i = 1; i < size; ++i) frame.insert(frame.end(), {0xDB, 0xDD});
    frame.push_back(0xC0);
    return frame;
}

TEST(KissDeframer, FramesOverTheLimitAreDroppedAndCounted) {
    // It has no C0 of its own in front: the one that closes the long frame opens this one.
    const ByteVector after = Hex("00 01 C0");
    struct Long {
        const char* what;
        ByteVector stream;
        // The short frame at the end is counted in delivered, so 2 means that the long frame came
        // through and 1 that it was dropped.
        std::uint64_t delivered, oversized;
    };
    ByteVector noFend(3u << 20, 0x41);  // megabytes without a C0 after the first
    noFend.insert(noFend.begin(), 0xC0);
    // The first C0 closes the long run, and the rest is the same short frame as in the other
    // cases.
    noFend.insert(noFend.end(), {0xC0, 0x00, 0x01, 0xC0});
    const std::vector<Long> cases = {
        {"a frame of the limit", test::Join({FrameOfSize(KissDeframer::kMaxFrame), after}), 2, 0},
        {"a frame one byte over it", test::Join({FrameOfSize(KissDeframer::kMaxFrame + 1), after}),
         1, 1},
        {"megabytes without C0", noFend, 1, 1},
        {"a frame of the limit once unescaped, twice as long on the wire",
         test::Join({EscapedFrameOfSize(KissDeframer::kMaxFrame), after}), 2, 0},
        {"half the limit of DB bytes", test::Join({EscapedFrameOfSize(33'018), after}), 2, 0},
        {"one byte over the limit once unescaped",
         test::Join({EscapedFrameOfSize(KissDeframer::kMaxFrame + 1), after}), 1, 1},
    };
    for (const Long& c : cases) {
        // Pieces of 1000 bytes spread a long frame over many calls of Feed, so the limit must hold
        // for the sum of the pieces, not just within one.
        for (const std::size_t piece : {std::size_t{1000}, c.stream.size()}) {
            KissDeframer deframer;
            std::string last;
            for (std::size_t at = 0; at < c.stream.size(); at += piece) {
                const Bytes part =
                    Bytes(c.stream).subspan(at, std::min(piece, c.stream.size() - at));
                deframer.Feed(part, [&](std::uint8_t command, Bytes data) {
                    // Each delivery overwrites the one before, so the last frame remains for the
                    // check below.
                    last = FrameEntry(command, data);
                });
            }
            EXPECT_EQ(deframer.Totals().frames, c.delivered) << c.what << ", pieces of " << piece;
            EXPECT_EQ(deframer.Totals().oversized, c.oversized) << c.what;
            EXPECT_EQ(last, "[00:01 ]") << c.what << ": the frame after it is whole";
        }
    }
}

// One deframer serves two streams, and its totals run on across EndOfStream. The first stream
// leaves 00 01 02 open, which makes cut 1; in the second, 03 04 come before any C0, which makes
// skipped 2, and only 00 05 is a frame.
TEST(KissDeframer, ANewStreamStartsBeforeItsFirstC0) {
    KissDeframer deframer;
    std::string frames;
    const auto deliver = [&](std::uint8_t command, Bytes data) {
        frames += FrameEntry(command, data);
    };
    deframer.Feed(Hex("C0 00 01 02"), deliver);
    deframer.EndOfStream();
    // The rest of the cut frame, sent again on the new connection, is no frame.
    deframer.Feed(Hex("03 04 C0 00 05 C0"), deliver);
    EXPECT_EQ(frames, "[00:05 ]");
    EXPECT_EQ(CountsText(deframer.Totals()), "frames 1 oversized 0 cut 1 skipped 2");
}

}  // namespace
}  // namespace velkor
