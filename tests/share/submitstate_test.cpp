// SPDX-License-Identifier: GPL-3.0-or-later
#include "submitstate.h"

#include <gtest/gtest.h>

#include "passcapture.h"

namespace velkor {
namespace {

using test::PassBytes;
using test::TempDir;

// Covers the small file that records how far a server has got with a capture: its name, the frame
// hashes in it, saving and loading it, and deciding whether it still fits. StatePath gives the
// name, SaveState and LoadState carry a SubmitState to disk and back, and StateMatches compares
// its count and two hashes with the frames of a refreshed CaptureQueue. Names and hashes are also
// held against literal values, because files from earlier runs must still be found and still
// match.
TEST(StatePath, BesideTheCaptureOnePerServer) {
    const std::string a = StatePath("/data/pass.kss", "https://db.example.org/api/telemetry/");
    const std::string b = StatePath("/data/pass.kss", "https://db.example.org/other/");
    EXPECT_TRUE(a.starts_with("/data/pass.kss.db.example.org-")) << a;
    EXPECT_TRUE(a.ends_with(".sids")) << a;
    // Both URLs have the same host, so the difference must come from the suffix, which depends on
    // the rest of the URL.
    EXPECT_NE(a, b);
    EXPECT_EQ(a, StatePath("/data/pass.kss", "https://db.example.org/api/telemetry/"));
    // Brackets and colons become underscores, so [::1] turns into ___1_, and the port is left out
    // of the readable part.
    EXPECT_TRUE(StatePath("p.kss", "http://[::1]:80/").starts_with("p.kss.___1_-")) << "no colon";
}

// The file names and hashes are kept on disk: they never change between
// versions, or every state file would stop fitting its capture.
TEST(StatePath, NamesTheSameFileInEveryVersion) {
    EXPECT_EQ(StatePath("/data/pass.kss", "https://db.example.org/api/telemetry/"),
              "/data/pass.kss.db.example.org-815de380.sids");
}

TEST(FrameHash, IsTheSameInEveryVersion) {
    const test::ByteVector frame = test::Hex("C0 DB 00 41 42");
    EXPECT_EQ(FrameHash({frame, 1'725'408'000'123}), 0xf79842bd00542354u);
    // The same bytes without a time give another hash, so the time is part of what identifies a
    // frame.
    EXPECT_EQ(FrameHash({frame, std::nullopt}), 0xe12794d6b9fd631fu);
}

TEST(SubmitState, SavedAndLoadedBackNoTemporaryFileLeft) {
    const TempDir dir;
    const std::string path = dir.File("pass.kss.host-01234567.sids");
    // No file yet means no state and is not an error, unlike the damaged files in the next test.
    EXPECT_EQ(LoadState(path), std::nullopt);
    // The last hash has its top bit set, so parsing it as a signed 64-bit number would overflow.
    const SubmitState state{1234, 0x0123456789ABCDEF, 0xFEDCBA9876543210};
    SaveState(path, "http://127.0.0.1:9/", state);
    const auto back = LoadState(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->frames, 1234u);
    EXPECT_EQ(back->firstHash, state.firstHash);
    EXPECT_EQ(back->lastHash, state.lastHash);
    EXPECT_EQ(test::FilesIn(dir.Path()), std::set<std::string>{"pass.kss.host-01234567.sids"});
}

TEST(SubmitState, AFileThatIsNotOneIsAnError) {
    // An empty file is an error even though a missing one is not. The last row is a file that
    // breaks off inside a hash.
    const struct {
        const char* name;
        const char* text;
    } cases[] = {
        {"empty", ""},
        {"no hashes", "frames 12\n"},
        {"bad number", "frames 1x\nfirst 0\nlast 0\n"},
        {"cut in the middle", "server http://a/\nframes 12\nfirst 00"},
    };
    for (const auto& row : cases) {
        const TempDir dir;
        const std::string text = row.text;
        const std::string path = dir.Write("s.sids", test::ByteVector(text.begin(), text.end()));
        EXPECT_THROW(LoadState(path), StateError) << row.name;
    }
}

// The state of a server that has taken the first `frames` frames of `queue`.
SubmitState StateAfter(CaptureQueue& queue, std::uint64_t frames) {
    // Needs at least one frame taken, as frames - 1 would wrap around at 0. For 6 frames the
    // hashes come from indexes 0 and 5.
    SubmitState state{frames, FrameHash(queue.At(0)), 0};
    state.lastHash = FrameHash(queue.At(frames - 1));
    return state;
}

TEST(StateMatches, TheSameCaptureGrownYesReplacedOrCutNo) {
    const TempDir dir;
    const std::string path = dir.Write("pass.kss", PassBytes(1, 10));
    SubmitState state;
    {
        CaptureQueue queue(path);
        queue.Refresh();
        state = StateAfter(queue, 6);
        EXPECT_TRUE(StateMatches(state, queue));
        EXPECT_TRUE(StateMatches(SubmitState{}, queue)) << "nothing taken fits any capture";
    }
    test::AppendTo(path, PassBytes(11, 12));
    // The state holds 6 frames, with the hashes of beacons 1 and 6. Five frames leave nothing at
    // index 5. In the joined capture index 0 still fits, but index 5 holds beacon 7, so only the
    // last hash reveals the change.
    const struct {
        const char* name;
        test::ByteVector capture;
        bool matches;
    } cases[] = {
        {"grown", PassBytes(1, 12), true},
        {"the same frames", PassBytes(1, 6), true},
        {"cut before the last frame taken", PassBytes(1, 5), false},
        {"another pass", PassBytes(21, 40), false},
        {"the same start, another end", test::Join({PassBytes(1, 5), PassBytes(7, 12)}), false},
        {"empty", {}, false},
    };
    for (const auto& row : cases) {
        const std::string other = dir.Write(std::string(row.name) + ".kss", row.capture);
        CaptureQueue queue(other);
        queue.Refresh();
        EXPECT_EQ(StateMatches(state, queue), row.matches) << row.name;
    }
}

}  // namespace
}  // namespace velkor
