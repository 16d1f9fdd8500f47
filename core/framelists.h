#pragma once
// The frame lists of a loaded capture, the filing step, unescaping and the
// file summary texts.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bytes.h"

namespace velkor {

// An ordered list of frames held as bytes. Reading an entry at or beyond the
// end gives an empty frame.
class FrameList {
public:
    void Clear();
    void Append(Bytes frame);
    std::size_t Size() const;
    Bytes Entry(std::size_t index) const;
    std::string Text(std::size_t index) const;  // FrameText of Entry(index)
    // Room for this many bytes and entries; untouched room costs no memory.
    void Reserve(std::size_t bytes, std::size_t entries);

private:
    std::vector<std::uint8_t> bytes_;
    std::vector<std::uint64_t> ends_;  // end offset of each entry in bytes_
};

// "A6 A0 A4 96 88": the first five bytes of the satellite's source address.
inline constexpr std::uint8_t kSatellitePrefix[5] = {0xA6, 0xA0, 0xA4, 0x96, 0x88};

// The three lists, the count of satellite frames and the pairing of each
// satellite frame with its own time-stamp frame.
class CaptureFrames {
public:
    FrameList SatFrames;      // satellite frames, still KISS-escaped
    FrameList DecodedFrames;  // the same frames unescaped
    FrameList StampFrames;    // every time-stamp frame of the file
    std::int32_t FrameCount = 0;

    // Empties the three lists and the pairing and sets FrameCount to 0.
    void Empty();
    // The filing step: called once for each frame of the capture, in order.
    void FileFrame(std::uint8_t command, Bytes data);
    // Fills DecodedFrames from SatFrames, once the whole capture has been read.
    void UnescapingPass();
    // The time-stamp frame of satellite frame `frameNumber` (from 1), or an
    // empty frame when it has none.
    Bytes StampOf(std::int32_t frameNumber) const;

private:
    // ... pairing state, see framelists.cpp
};

// Undoes KISS escaping on a text in FrameText form.
std::string UnescapeFrameText(std::string_view text);
// The same on bytes: DB DC -> C0, DB DD -> DB, DB x -> nothing, final DB -> nothing.
void AppendUnescaped(std::vector<std::uint8_t>& out, Bytes escaped);

// Each of the first `count` bytes halved and taken as a character code. Throws
// ConvertError("$") when a byte is missing.
std::string CallSignText(Bytes frame, int count);
// "from:  SOURCE      to:  DEST" of the first satellite frame (unescaped).
std::string FromToText(Bytes firstFrame);
// " This file contains  N  frame(s)"
std::string CountText(std::int32_t frameCount);

}  // namespace velkor
