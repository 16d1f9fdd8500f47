// SPDX-License-Identifier: GPL-3.0-or-later
#include "framelists.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>

#include "capture.h"
#include "failure.h"
#include "memory.h"

namespace velkor {

namespace {

// Large lists are filled at hundreds of megabytes a second, and touching fresh
// memory 4 KiB at a time costs more than the filling: their memory is asked
// for in huge pages, before anything touches it.
template <typename T>
void AdviseHugePages(const std::vector<T>& v) {
    constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
    const auto begin = (reinterpret_cast<std::uintptr_t>(v.data()) + kHuge - 1) & ~(kHuge - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(v.data() + v.capacity())) & ~(kHuge - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// Room for `capacity` elements in fresh memory, advised before the elements
// already there are copied into it.
template <typename T>
void GrowTo(std::vector<T>& v, std::size_t capacity) {
    if (capacity <= v.capacity()) return;
    std::vector<T> grown;
    grown.reserve(capacity);
    AdviseHugePages(grown);
    grown.insert(grown.end(), v.begin(), v.end());
    v.swap(grown);
}

// Growth when no room was reserved: doubling, as a vector grows by itself.
template <typename T>
void MakeRoom(std::vector<T>& v, std::size_t more) {
    constexpr std::size_t kLeast = std::size_t{1} << 16;
    if (v.capacity() - v.size() < more) {
        GrowTo(v, std::max({2 * v.capacity(), v.size() + more, kLeast / sizeof(T)}));
    }
}

}  // namespace

// ---- AscendingNumbers ----

void AscendingNumbers::Clear() {
    std::vector<std::uint32_t>().swap(low_);
    highFrom_.clear();
}

void AscendingNumbers::Reserve(std::size_t count) {
    GrowTo(low_, count);
}

void AscendingNumbers::Push(std::uint64_t value) {
    const auto high = static_cast<std::uint32_t>(value >> 32);
    const std::uint32_t lastHigh = highFrom_.empty() ? 0 : highFrom_.back().second;
    if (high != lastHigh) highFrom_.emplace_back(low_.size(), high);
    MakeRoom(low_, 1);
    low_.push_back(static_cast<std::uint32_t>(value));
}

std::uint32_t AscendingNumbers::HighAt(std::size_t index) const {
    if (highFrom_.empty() || index < highFrom_.front().first) return 0;
    auto after = std::upper_bound(highFrom_.begin(), highFrom_.end(), index,
                                  [](std::size_t i, const auto& from) { return i < from.first; });
    return std::prev(after)->second;
}

std::uint64_t AscendingNumbers::operator[](std::size_t index) const {
    return (static_cast<std::uint64_t>(HighAt(index)) << 32) | low_[index];
}

// ---- FrameList ----

void FrameList::Clear() {
    std::vector<std::uint8_t>().swap(bytes_);
    ends_.Clear();
}

void FrameList::Append(Bytes frame) {
    MakeRoom(bytes_, frame.size());
    bytes_.insert(bytes_.end(), frame.begin(), frame.end());
    ends_.Push(bytes_.size());
}

Bytes FrameList::Entry(std::size_t index) const {
    if (index >= Size()) return {};
    const std::uint64_t start = index == 0 ? 0 : ends_[index - 1];
    return Bytes(bytes_).subspan(start, ends_[index] - start);
}

void FrameList::Reserve(std::size_t bytes, std::size_t entries) {
    try {
        GrowTo(bytes_, bytes);
        ends_.Reserve(entries);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
}

void FrameList::TakeUnescaped(FrameList& escaped) {
    AscendingNumbers ends;
    ends.Reserve(escaped.Size());  // the one allocation, made before any byte changes
    std::uint8_t* data = escaped.bytes_.data();
    std::uint64_t start = 0;
    std::uint64_t written = 0;
    for (std::size_t i = 0; i < escaped.Size(); ++i) {
        const std::uint64_t end = escaped.ends_[i];
        written += Unescape(data + start, end - start, data + written);
        ends.Push(written);
        start = end;
    }
    escaped.bytes_.resize(written);
    bytes_ = std::move(escaped.bytes_);
    ends_ = std::move(ends);
    escaped.Clear();
}

// ---- CaptureFrames ----

namespace {

// The smallest frames a capture can hold: opening delimiter, command byte and
// closing delimiter, plus twelve data bytes for a satellite frame.
constexpr std::uint64_t kSmallestFrame = 3;
constexpr std::uint64_t kSmallestSatelliteFrame = kSmallestFrame + 12;

}  // namespace

bool IsSatelliteFrame(Bytes data) {
    constexpr std::size_t kSourceAddress = 7;
    return data.size() >= kSourceAddress + sizeof kSatellitePrefix &&
           std::memcmp(data.data() + kSourceAddress, kSatellitePrefix, sizeof kSatellitePrefix) ==
               0;
}

void CaptureFrames::Clear() {
    SatFrames.Clear();
    DecodedFrames.Clear();
    StampFrames.Clear();
    FrameCount = 0;
    stampSide_ = StampSide::Unknown;
    lastWasStamp_ = false;
    lastWasSatellite_ = false;
    stampIndex_.Clear();
    std::vector<bool>().swap(hasStamp_);
}

void CaptureFrames::Reserve(std::uint64_t captureLength) {
    const auto bytes = static_cast<std::size_t>(captureLength);
    const auto satellites = static_cast<std::size_t>(captureLength / kSmallestSatelliteFrame);
    SatFrames.Reserve(bytes, satellites);
    StampFrames.Reserve(bytes, static_cast<std::size_t>(captureLength / kSmallestFrame));
    try {
        stampIndex_.Reserve(satellites);
        hasStamp_.reserve(satellites);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
}

std::uint64_t CaptureFrames::MemoryNeed(std::uint64_t captureLength) {
    constexpr std::uint64_t kBytesPerCaptureByte = 2;
    return captureLength > UINT64_MAX / kBytesPerCaptureByte ? UINT64_MAX
                                                             : captureLength * kBytesPerCaptureByte;
}

void CaptureFrames::FileFrame(std::uint8_t command, Bytes data) {
    const bool isStamp = command == kStampCommand;
    if (stampSide_ == StampSide::Unknown) {
        stampSide_ = isStamp ? StampSide::Before : StampSide::After;
    }
    // A time stamp written after its frame completes the satellite frame filed last.
    if (stampSide_ == StampSide::After && lastWasSatellite_ && isStamp) hasStamp_.back() = true;

    const bool isSatellite = IsSatelliteFrame(data);
    if (isSatellite) {
        SatFrames.Append(data);
        ++FrameCount;
        PairWithStamp(isStamp);
    }
    if (isStamp) StampFrames.Append(data);
    lastWasStamp_ = isStamp;
    lastWasSatellite_ = isSatellite;
}

// Records the stamp of the satellite frame just filed. A frame that is both a
// satellite frame and a time-stamp frame is a stamp for its neighbour, never
// for itself.
void CaptureFrames::PairWithStamp(bool isStamp) {
    const std::uint64_t stampsBefore = StampFrames.Size();
    if (stampSide_ == StampSide::Before) {
        stampIndex_.Push(lastWasStamp_ ? stampsBefore - 1 : stampsBefore);
        hasStamp_.push_back(lastWasStamp_);
    } else {
        // The index the next frame gets in StampFrames, should it be a time stamp.
        stampIndex_.Push(stampsBefore + (isStamp ? 1 : 0));
        hasStamp_.push_back(false);
    }
}

void CaptureFrames::UnescapingPass() {
    DecodedFrames.TakeUnescaped(SatFrames);
}

Bytes CaptureFrames::StampOf(std::int32_t frameNumber) const {
    if (frameNumber < 1 || static_cast<std::size_t>(frameNumber) > hasStamp_.size()) return {};
    const auto index = static_cast<std::size_t>(frameNumber - 1);
    if (!hasStamp_[index]) return {};
    return StampFrames.Entry(static_cast<std::size_t>(stampIndex_[index]));
}

// ---- Unescaping ----

std::size_t Unescape(const std::uint8_t* escaped, std::size_t size, std::uint8_t* out) {
    std::size_t written = 0;
    std::size_t p = 0;
    while (p < size) {
        const void* found = std::memchr(escaped + p, kFesc, size - p);
        const std::size_t escape = found ? static_cast<const std::uint8_t*>(found) - escaped : size;
        // In place and before the first escape, the bytes already stand where they belong.
        if (out + written != escaped + p) std::memmove(out + written, escaped + p, escape - p);
        written += escape - p;
        if (escape + 1 < size) {
            if (escaped[escape + 1] == kTfend) out[written++] = kFend;
            if (escaped[escape + 1] == kTfesc) out[written++] = kFesc;
        }
        p = escape + 2;  // the escape byte and the byte after it
    }
    return written;
}

// ---- Summary texts ----

std::string CallSignText(Bytes frame, int count) {
    std::string text;
    for (int k = 0; k < count; ++k) {
        // The byte's hex digits read after "$": a missing byte leaves "$" alone.
        if (static_cast<std::size_t>(k) >= frame.size()) throw ConvertError("$");
        text += static_cast<char>(frame[static_cast<std::size_t>(k)] / 2);
    }
    return text;
}

std::string FromToText(Bytes firstFrame) {
    const std::string destination = CallSignText(firstFrame, 6);
    const std::string source = CallSignText(SubBytes(firstFrame, 7, 6), 6);
    return "from:  " + source + "      to:  " + destination;
}

std::string CountText(std::int32_t frameCount) {
    return " This file contains  " + std::to_string(frameCount) +
           (frameCount == 1 ? "  frame" : "  frames");
}

// ---- Loading ----

CaptureLoad::CaptureLoad(const std::string& path) : capture_(path) {
    EnsureMemoryFor(CaptureFrames::MemoryNeed(capture_.Length()));
}

std::uint64_t CaptureLoad::Into(CaptureFrames& frames, const Filed& filed) {
    frames.Clear();
    if (Length() == 0) return 0;
    frames.Reserve(Length());
    std::uint64_t dataFrames = 0;
    std::uint64_t bytesRead = 0;
    ReadCapture(capture_, [&](std::uint8_t command, Bytes data) {
        frames.FileFrame(command, data);
        if (command != kStampCommand) ++dataFrames;
        // The data as read, escapes included, with its delimiters and command
        // byte; only the bytes a stamp frame drops or unescapes fall short.
        bytesRead += data.size() + 3;
        if (filed) filed(bytesRead);
    });
    return dataFrames;
}

std::uint64_t LoadCaptureFrames(
    const std::string& path, CaptureFrames& frames,
    const std::function<void(std::uint64_t done, std::uint64_t total)>& progress) {
    CaptureLoad load(path);
    const std::uint64_t length = load.Length();
    std::uint64_t dataFrames = 0;
    try {
        dataFrames = load.Into(frames, [&](std::uint64_t bytesRead) {
            if (progress) progress(bytesRead, length);
        });
    } catch (const Failure&) {
        frames.UnescapingPass();
        throw;
    }
    frames.UnescapingPass();
    if (progress) progress(length, length);
    return dataFrames;
}

}  // namespace velkor
