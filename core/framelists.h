// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The frame lists of a loaded capture, the filing step, unescaping and the
// file summary texts.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "bytes.h"
#include "capture.h"

namespace velkor {

// A list of non-decreasing 64-bit numbers held in 32 bits each: the upper
// halves are kept only where they change. For the end offsets of a list's
// frames that is at most once every 4 GiB of frame bytes.
class AscendingNumbers {
  public:
    void Clear();
    void Reserve(std::size_t count);
    void Push(std::uint64_t value);
    std::size_t Size() const { return low_.size(); }
    std::uint64_t operator[](std::size_t index) const;

  private:
    std::uint32_t HighAt(std::size_t index) const;

    std::vector<std::uint32_t> low_;
    // (first index, upper half) from each index on where the upper half changes.
    std::vector<std::pair<std::size_t, std::uint32_t>> highFrom_;
};

// An ordered list of frames held as bytes. Reading an entry at or beyond the
// end gives an empty frame.
class FrameList {
  public:
    // Empties the list and gives its memory back.
    void Clear();
    void Append(Bytes frame);
    std::size_t Size() const { return ends_.Size(); }
    Bytes Entry(std::size_t index) const;
    // Room for this many bytes and entries; untouched room costs no memory.
    // Best effort: without the room the list still grows as needed.
    void Reserve(std::size_t bytes, std::size_t entries);
    // Replaces this list by the entries of `escaped` with the KISS escaping
    // undone, and leaves `escaped` empty. The bytes are unescaped where they
    // are, as an entry never grows by it, so the frames are never held twice.
    void TakeUnescaped(FrameList& escaped);

  private:
    std::vector<std::uint8_t> bytes_;
    AscendingNumbers ends_;  // end offset of each entry in bytes_
};

// "A6 A0 A4 96 88": the first five bytes of the satellite's source address.
inline constexpr std::uint8_t kSatellitePrefix[5] = {0xA6, 0xA0, 0xA4, 0x96, 0x88};

// Whether a frame's data (as filed: still KISS-escaped) is the satellite's:
// its source address starts with kSatellitePrefix.
bool IsSatelliteFrame(Bytes data);

// The three lists, the count of satellite frames and the pairing of each
// satellite frame with its own time-stamp frame.
class CaptureFrames {
  public:
    FrameList SatFrames;      // satellite frames, still KISS-escaped, until unescaped
    FrameList DecodedFrames;  // the same frames unescaped
    FrameList StampFrames;    // every time-stamp frame of the file
    std::int32_t FrameCount = 0;

    // Empties the three lists and the pairing and sets FrameCount to 0.
    void Clear();
    // Room for the frames of a capture of this many bytes, so that the lists
    // never grow by copying while it is read.
    void Reserve(std::uint64_t captureLength);
    // The most memory loading a capture of this many bytes takes: its frames
    // held once, a frame being read, the lists' offsets.
    static std::uint64_t MemoryNeed(std::uint64_t captureLength);
    // The filing step: called once for each frame of the capture, in order.
    void FileFrame(std::uint8_t command, Bytes data);
    // Fills DecodedFrames from SatFrames, once the whole capture has been read.
    // Nothing reads the escaped frames after it, so SatFrames hands its bytes
    // over and is left empty: a loaded capture holds its frames once.
    void UnescapingPass();
    // The time-stamp frame of satellite frame `frameNumber` (from 1), or an
    // empty frame when it has none.
    Bytes StampOf(std::int32_t frameNumber) const;

  private:
    enum class StampSide { Unknown, Before, After };

    void PairWithStamp(bool isStamp);

    // Logging programs write a frame's time stamp directly before it or
    // directly after it, one way per file; the capture's first frame tells which.
    StampSide stampSide_ = StampSide::Unknown;
    bool lastWasStamp_ = false;      // the frame filed last was a time-stamp frame
    bool lastWasSatellite_ = false;  // ... a satellite frame
    // For each satellite frame the index of its time-stamp frame in StampFrames,
    // valid only where hasStamp_ is set (otherwise a neighbouring index, which
    // keeps the numbers non-decreasing).
    AscendingNumbers stampIndex_;
    std::vector<bool> hasStamp_;
};

// Reading a capture into the lists, as the Open of the window does. Every
// program loads captures through it.
class CaptureLoad {
  public:
    // After each frame filed, with the bytes of the capture read so far; it
    // may throw to stop the reading.
    using Filed = std::function<void(std::uint64_t bytesRead)>;

    // Opens the capture at `path` and checks the memory its frames need: a
    // capture larger than the memory there is fails here (OutOfMemory), before
    // the frames of the capture loaded before are given up. Throws IoError
    // when it cannot be opened.
    explicit CaptureLoad(const std::string& path);

    std::uint64_t Length() const { return capture_.Length(); }

    // Empties `frames` and files every frame of the capture into them. Throws
    // IoError(kReadBeyondEnd) when the capture ends inside a frame, after
    // every complete frame was filed. The unescaping pass is left to the
    // caller. Returns the count of data frames (time-stamp frames not counted).
    std::uint64_t Into(CaptureFrames& frames, const Filed& filed = {});

  private:
    Capture capture_;  // closed on every way out of the command that loads
};

// The whole load for the programs beyond the window: CaptureLoad, then the
// unescaping pass. `progress` gets the bytes read and the capture's length
// after each frame and once at the end; it may throw to stop. Throws Failure
// when the capture cannot be read; the frames complete before a cut at the end
// are kept and unescaped. Returns the count of data frames.
std::uint64_t LoadCaptureFrames(
    const std::string& path, CaptureFrames& frames,
    const std::function<void(std::uint64_t done, std::uint64_t total)>& progress = {});

// Undoes KISS escaping: DB DC -> C0, DB DD -> DB, DB x -> nothing, final DB -> nothing.
// Writes the result to `out`, which may be `escaped` itself or lie before it
// (the result is never longer), and gives its length.
std::size_t Unescape(const std::uint8_t* escaped, std::size_t size, std::uint8_t* out);

// Each of the first `count` bytes halved and taken as a character code. Throws
// ConvertError("$") when a byte is missing.
std::string CallSignText(Bytes frame, int count);
// "from:  SOURCE      to:  DEST" of the first satellite frame (unescaped).
std::string FromToText(Bytes firstFrame);
// " This file contains  N  frame(s)"
std::string CountText(std::int32_t frameCount);

}  // namespace velkor
