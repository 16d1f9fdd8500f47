// SPDX-License-Identifier: GPL-3.0-or-later
#include "kissstream.h"

#include <algorithm>
#include <cstring>

#include "framelists.h"

namespace velkor {

namespace {

// The length of escaped bytes once unescaped: each DB stands for one byte
// with the byte after it (a bad escape is dropped by unescaping, so this is
// never too short).
std::size_t UnescapedLength(const std::uint8_t* first, std::size_t size) {
    // DB DC 41 is three bytes with one DB, so it counts as two.
    return size - static_cast<std::size_t>(std::count(first, first + size, kFesc));
}

}  // namespace

// Cuts the input at each 0xC0. A frame that lies whole within one piece is delivered straight from
// the input without a copy; only a frame split across pieces is gathered in partial_.
void KissDeframer::Feed(Bytes bytes, const DeliverFrame& deliver) {
    const std::uint8_t* next = bytes.data();
    const std::uint8_t* const end = next + bytes.size();
    while (next != end) {
        const auto* fend = static_cast<const std::uint8_t*>(
            std::memchr(next, kFend, static_cast<std::size_t>(end - next)));
        const std::uint8_t* const stop = fend != nullptr ? fend : end;
        const auto size = static_cast<std::size_t>(stop - next);
        if (!inFrame_) {
            counts_.skippedBytes += size;
        } else if (fend != nullptr) {
            Complete(next, size, deliver);
        } else if (!overflowed_) {
            // Counting single DB bytes keeps the sum right when an escape is split between two
            // pieces: a trailing DB adds 0 and the DC that opens the next piece adds 1.
            partialLength_ += UnescapedLength(next, size);
            if (partialLength_ > kMaxFrame) {
                overflowed_ = true;
                // Swapping with an empty vector releases the memory, which clear() would keep. The
                // rest of this frame is then passed over until its closing 0xC0.
                std::vector<std::uint8_t>().swap(partial_);
            } else {
                partial_.insert(partial_.end(), next, stop);
            }
        }
        if (fend == nullptr) break;
        // One 0xC0 both ends a frame and opens the next, so this stays set until EndOfStream.
        inFrame_ = true;
        next = fend + 1;
    }
}

// The frame ends at a 0xC0: its last `size` bytes lie at `first`, any earlier
// ones in partial_.
void KissDeframer::Complete(const std::uint8_t* first, std::size_t size,
                            const DeliverFrame& deliver) {
    if (overflowed_ || partialLength_ + UnescapedLength(first, size) > kMaxFrame) {
        ++counts_.oversized;
    } else if (partial_.empty()) {
        Deliver({first, size}, deliver);
    } else {
        partial_.insert(partial_.end(), first, first + size);
        Deliver(partial_, deliver);
    }
    overflowed_ = false;
    partial_.clear();
    partialLength_ = 0;
    // Escaped bytes may take more room than kMaxFrame; such a large buffer is given back, a
    // smaller one is kept for the next split frame.
    if (partial_.capacity() > kMaxFrame) std::vector<std::uint8_t>().swap(partial_);
}

void KissDeframer::Deliver(Bytes frame, const DeliverFrame& deliver) {
    if (frame.empty()) return;  // 0xC0 0xC0: a fill between frames
    ++counts_.frames;
    deliver(frame[0], frame.subspan(1));
}

void KissDeframer::EndOfStream() {
    // An overflowed frame has already emptied partial_, so its flag must be tested too. A stream
    // that ends right after a 0xC0 cuts nothing.
    if (overflowed_ || !partial_.empty()) ++counts_.cut;
    inFrame_ = false;
    overflowed_ = false;
    partialLength_ = 0;
    std::vector<std::uint8_t>().swap(partial_);
}

void AppendKissEscaped(std::vector<std::uint8_t>& out, Bytes bytes) {
    for (const std::uint8_t byte : bytes) {
        if (byte == kFend || byte == kFesc) {
            out.push_back(kFesc);
            out.push_back(byte == kFend ? kTfend : kTfesc);
        } else {
            out.push_back(byte);
        }
    }
}

std::array<std::uint8_t, 8> StampBytes(std::int64_t rxMillis) {
    const auto millis = static_cast<std::uint64_t>(rxMillis);
    std::array<std::uint8_t, 8> stamp{};
    for (std::size_t i = 0; i < stamp.size(); ++i) {
        // The shift runs from 56 down to 0, so the highest byte comes first: 0x0102 ends in 01 02.
        stamp[i] = static_cast<std::uint8_t>(millis >> (8 * (stamp.size() - 1 - i)));
    }
    return stamp;
}

std::optional<std::int64_t> StampMillis(Bytes escapedData) {
    // Room for the longest valid form, in which all eight bytes are escaped as pairs; longer data
    // is turned away before anything is written here.
    std::array<std::uint8_t, 2 * 8> stamp{};
    if (escapedData.size() > stamp.size()) return std::nullopt;
    if (Unescape(escapedData.data(), escapedData.size(), stamp.data()) != 8) return std::nullopt;
    std::uint64_t millis = 0;
    for (std::size_t i = 0; i < 8; ++i) millis = millis << 8 | stamp[i];
    return static_cast<std::int64_t>(millis);
}

}  // namespace velkor
