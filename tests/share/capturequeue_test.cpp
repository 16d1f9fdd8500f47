// SPDX-License-Identifier: GPL-3.0-or-later
#include "capturequeue.h"

#include <gtest/gtest.h>

#include "failure.h"
#include "passcapture.h"

namespace velkor {
namespace {

using test::ByteVector;
using test::PassBeacon;
using test::StampFrame;
using test::TempDir;

// Checks how CaptureQueue turns a capture file into satellite frames with receive times. The tests
// write a capture into a temporary folder, call Refresh to read what is there, and compare the
// queued frames with the beacons that went in. A time stamp may stand before or after its frame,
// which decides whether the last frame can be queued at once or must wait for Finish. Frame copies
// the queued bytes into a ByteVector so that they compare directly with a beacon.
ByteVector Frame(const QueuedFrame& queued) {
    return {queued.frame.begin(), queued.frame.end()};
}

TEST(CaptureQueue, SatelliteFramesWithTheirOwnTimes) {
    const TempDir dir;
    CaptureQueue queue(dir.Write("pass.kss", test::PassBytes(1, 9)));
    EXPECT_TRUE(queue.Refresh());
    ASSERT_EQ(queue.Size(), 9u) << "other stations' frames are not queued";
    for (int number = 1; number <= 9; ++number) {
        // Beacons are numbered from 1 and the queue from 0, so beacon 1 is found at index 0.
        const QueuedFrame queued = queue.At(static_cast<std::size_t>(number - 1));
        EXPECT_EQ(Frame(queued), PassBeacon(number)) << number;
        EXPECT_EQ(queued.rxMillis, test::BeaconMillis(number)) << number;
    }
    EXPECT_FALSE(queue.Refresh()) << "nothing new";
}

TEST(CaptureQueue, ReadsOnAsARecordingGrowsAFrameCutWaits) {
    const TempDir dir;
    const ByteVector whole = test::PassBytes(1, 6);
    // The empty file has to exist before the queue is made, since the constructor throws on a
    // missing one.
    const std::string path = dir.Write("pass.kss", {});
    CaptureQueue queue(path);
    EXPECT_FALSE(queue.Refresh());
    // Byte by byte, as slowly as a recorder could ever write it.
    std::size_t seen = 0;
    for (const std::uint8_t byte : whole) {
        test::AppendTo(path, {byte});
        queue.Refresh();
        // Most of these refreshes end inside a frame. Such a part must neither be queued nor lost,
        // and frames already queued must stay.
        ASSERT_GE(queue.Size(), seen);
        seen = queue.Size();
    }
    ASSERT_EQ(queue.Size(), 6u);
    for (int number = 1; number <= 6; ++number) {
        EXPECT_EQ(Frame(queue.At(static_cast<std::size_t>(number - 1))), PassBeacon(number));
    }
}

TEST(CaptureQueue, StampsWrittenAfterTheirFrames) {
    const TempDir dir;
    // This capture opens with a frame, so a stamp belongs to the frame before it: 5000 to the
    // first and 6000 to the second.
    const ByteVector capture = test::Join({test::DataFrame(PassBeacon(1)), StampFrame(5000),
                                           test::DataFrame(PassBeacon(2)), StampFrame(6000),
                                           test::DataFrame(PassBeacon(3))});
    CaptureQueue queue(dir.Write("after.kss", capture));
    queue.Refresh();
    ASSERT_EQ(queue.Size(), 2u) << "the last frame's stamp may still come";
    EXPECT_EQ(queue.At(1).rxMillis, 6000);
    // Finish says that nothing more will come, so the waiting third frame is queued without a
    // time.
    queue.Finish();
    ASSERT_EQ(queue.Size(), 3u);
    EXPECT_EQ(queue.At(2).rxMillis, std::nullopt);
}

TEST(CaptureQueue, AFrameWithoutAStampHasNoTime) {
    const TempDir dir;
    // Here a stamp comes first, so stamps belong to the frame after them. The 7000 goes to the
    // third frame, and the second, with no stamp directly before it, has none. No frame has to
    // wait for Finish.
    const ByteVector capture = test::Join({StampFrame(5000), test::DataFrame(PassBeacon(1)),
                                           test::DataFrame(PassBeacon(2)), StampFrame(7000),
                                           test::DataFrame(PassBeacon(3))});
    CaptureQueue queue(dir.Write("gap.kss", capture));
    queue.Refresh();
    ASSERT_EQ(queue.Size(), 3u);
    EXPECT_EQ(queue.At(0).rxMillis, 5000);
    EXPECT_EQ(queue.At(1).rxMillis, std::nullopt);
    EXPECT_EQ(queue.At(2).rxMillis, 7000);
}

TEST(CaptureQueue, AMissingCaptureIsAnIoError) {
    const TempDir dir;
    EXPECT_THROW(CaptureQueue queue(dir.File("none.kss")), IoError);
}

}  // namespace
}  // namespace velkor
