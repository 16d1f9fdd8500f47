// SPDX-License-Identifier: GPL-3.0-or-later
#include "growingframes.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace velkor {
namespace {

// Entry n: a frame of n % 300 bytes, each the low byte of n, and an eight-byte
// stamp holding n, so that a torn or misplaced entry shows.
std::vector<std::uint8_t> FrameOf(std::size_t n) {
    return std::vector<std::uint8_t>(n % 300, static_cast<std::uint8_t>(n));
}

std::vector<std::uint8_t> StampOf(std::size_t n) {
    std::vector<std::uint8_t> stamp;
    for (int i = 0; i < 8; ++i) stamp.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
    return stamp;
}

bool Holds(const GrowingFrames& frames, std::size_t n) {
    return std::ranges::equal(frames.Frame(n), FrameOf(n)) &&
           std::ranges::equal(frames.Stamp(n), StampOf(n));
}

TEST(GrowingFrames, EntriesStayWhereTheyAreAsMoreAreAdded) {
    GrowingFrames frames;
    EXPECT_TRUE(frames.Frame(0).empty());
    for (std::size_t n = 0; n < 8; ++n) frames.Add(FrameOf(n), StampOf(n));
    const Bytes seventh = frames.Frame(7);
    // Past the first block of entries and into the next ones.
    for (std::size_t n = 8; n < 50000; ++n) frames.Add(FrameOf(n), StampOf(n));
    EXPECT_EQ(frames.Frame(7).data(), seventh.data());
    EXPECT_TRUE(std::ranges::equal(seventh, FrameOf(7)));
    for (std::size_t n = 0; n < 50000; ++n) {
        if (!Holds(frames, n)) {
            ADD_FAILURE() << "entry " << n << " holds another";
            break;
        }
    }
    EXPECT_TRUE(frames.Frame(50000).empty());
    EXPECT_TRUE(frames.Stamp(50000).empty());
}

// A reader on another thread sees every entry the count covers whole, while
// the entries keep coming (ThreadSanitizer checks the rest).
TEST(GrowingFrames, AReaderSeesWholeEntriesWhileMoreAreAdded) {
    constexpr std::size_t kEntries = 40000;
    GrowingFrames frames;
    std::size_t torn = kEntries;  // the first entry read wrong, if any
    std::thread reader([&] {
        std::size_t checked = 0;
        while (checked < kEntries) {
            const std::size_t size = frames.Size();
            for (; checked < size; ++checked) {
                if (!Holds(frames, checked) && torn == kEntries) torn = checked;
            }
        }
    });
    for (std::size_t n = 0; n < kEntries; ++n) frames.Add(FrameOf(n), StampOf(n));
    reader.join();
    EXPECT_EQ(torn, kEntries) << "entry " << torn << " was read before it was whole";
}

}  // namespace
}  // namespace velkor
