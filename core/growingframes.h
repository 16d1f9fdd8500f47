// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Frames with their time stamps, added one by one on one thread while others
// read the ones already there: the frames a modem or a followed server
// delivers, merged and sorted by workers as they keep coming. An entry never
// moves once added, and the count a reader sees covers only entries whose
// bytes are complete.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "bytes.h"

namespace velkor {

class GrowingFrames {
  public:
    // From the one thread that adds.
    void Add(Bytes frame, Bytes stamp);

    // From any thread. Reading an entry at or beyond the end gives an empty frame.
    std::size_t Size() const { return count_.load(std::memory_order_acquire); }
    Bytes Frame(std::size_t index) const;
    Bytes Stamp(std::size_t index) const;

  private:
    struct Entry {
        const std::uint8_t* bytes;  // the frame, then its stamp
        std::uint32_t frameSize;
        std::uint32_t stampSize;
    };
    // Entries and bytes live in blocks that are never moved nor grown, each
    // twice the size of the one before: a few dozen cover any number.
    static constexpr std::size_t kFirstEntries = 64;
    static constexpr std::size_t kFirstBytes = 4096;
    static constexpr std::size_t kMostBlocks = 48;
    const Entry* At(std::size_t index) const;
    std::uint8_t* Room(std::size_t size);

    std::array<std::unique_ptr<Entry[]>, kMostBlocks> entries_;
    std::array<std::unique_ptr<std::uint8_t[]>, kMostBlocks> bytes_;
    std::size_t byteBlocks_ = 0;  // in use, the last one being filled
    std::uint8_t* next_ = nullptr;
    std::size_t bytesLeft_ = 0;  // from next_ on
    std::atomic<std::size_t> count_{0};
};

}  // namespace velkor
