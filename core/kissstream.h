// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Frames out of a KISS byte stream as a modem sends it, in pieces of any size.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "bytes.h"
#include "capture.h"

namespace velkor {

// Splits a KISS stream into frames at every 0xC0. A frame is delivered as its
// command byte and its data exactly as received, still KISS-escaped, so that a
// recording holds the modem's bytes unchanged; a bad escape (0xDB not followed
// by 0xDC or 0xDD) is kept and left to unescaping, which drops it as for a
// capture. Memory is bounded: a frame longer than kMaxFrame once unescaped is
// dropped, so at most twice that is held.
class KissDeframer {
  public:
    // Bytes of a frame (command byte and data, unescaped) kept at most: the
    // limit is the frame's, not that of its escaped form on the wire.
    static constexpr std::size_t kMaxFrame = std::size_t{64} << 10;

    struct Counts {
        std::uint64_t frames = 0;        // delivered
        std::uint64_t oversized = 0;     // dropped: longer than kMaxFrame
        std::uint64_t cut = 0;           // dropped: the stream ended inside them
        std::uint64_t skippedBytes = 0;  // before the first 0xC0 of a stream
    };

    // Delivers every frame completed by `bytes`, in order; `data` of a frame
    // is valid only during the call. Runs of 0xC0 (empty frames) deliver
    // nothing.
    void Feed(Bytes bytes, const DeliverFrame& deliver);

    // The stream ended (connection lost): a frame in progress is dropped, and
    // the next stream starts again before its first 0xC0.
    void EndOfStream();

    const Counts& Totals() const { return counts_; }

  private:
    void Complete(const std::uint8_t* first, std::size_t size, const DeliverFrame& deliver);
    void Deliver(Bytes frame, const DeliverFrame& deliver);

    bool inFrame_ = false;               // a 0xC0 has been seen in this stream
    bool overflowed_ = false;            // the frame in progress is longer than kMaxFrame
    std::vector<std::uint8_t> partial_;  // the frame in progress, when split across pieces
    std::size_t partialLength_ = 0;      // partial_'s length once unescaped
    Counts counts_;
};

// Appends `bytes` KISS-escaped: C0 becomes DB DC, DB becomes DB DD.
void AppendKissEscaped(std::vector<std::uint8_t>& out, Bytes bytes);

// The data of a numeric time-stamp frame (command 0x09) for a reception time
// in milliseconds since 1970: eight bytes, big-endian, as the window reads it.
std::array<std::uint8_t, 8> StampBytes(std::int64_t rxMillis);

// The reception time a modem's time-stamp frame holds, from its data as
// received (KISS-escaped): eight bytes of milliseconds since 1970, big-endian,
// once unescaped; none when the data is not such a stamp.
std::optional<std::int64_t> StampMillis(Bytes escapedData);

}  // namespace velkor
