// SPDX-License-Identifier: GPL-3.0-or-later
#include "capturequeue.h"

#include "rxdate.h"
#include "sids.h"

namespace velkor {

// Turns a growing capture into satellite frames that can be asked for by index, each with its
// reception time. Refresh reads on from where the last call stopped and learns from the first
// frame whether stamps follow their frames. Size relies on that to hold back a last frame still
// without its stamp.
CaptureQueue::CaptureQueue(const std::string& path) : path_(path), capture_(path) {}

bool CaptureQueue::Refresh() {
    const std::int32_t before = frames_.FrameCount;
    readTo_ = ReadCaptureFrom(capture_, readTo_, [this](std::uint8_t command, Bytes data) {
        if (!sawFrame_) stampsAfter_ = command != kStampCommand;
        sawFrame_ = true;
        frames_.FileFrame(command, data);
        lastWasSatellite_ = IsSatelliteFrame(data);
    });
    return frames_.FrameCount != before;
}

std::size_t CaptureQueue::Size() const {
    const auto count = static_cast<std::size_t>(frames_.FrameCount);
    // The time stamp of the last frame may still be on its way.
    const bool waitsForStamp = stampsAfter_ && lastWasSatellite_ && !finished_;
    // With five frames and the last one waiting, this gives 4.
    return waitsForStamp && count > 0 ? count - 1 : count;
}

QueuedFrame CaptureQueue::At(std::size_t index) {
    const Bytes escaped = frames_.SatFrames.Entry(index);
    unescaped_.resize(escaped.size());
    unescaped_.resize(Unescape(escaped.data(), escaped.size(), unescaped_.data()));
    // Stamps are asked for by a number counted from 1, so index 0 asks for 1.
    return {unescaped_, RxMillisOf(frames_.StampOf(static_cast<std::int32_t>(index) + 1))};
}

}  // namespace velkor
