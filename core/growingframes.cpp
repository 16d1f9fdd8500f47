// SPDX-License-Identifier: GPL-3.0-or-later
#include "growingframes.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

namespace velkor {

namespace {

// Stores frames and stamps in blocks that stay where they are, so that one thread can add while
// others read. Add copies the bytes, fills in the entry and only then raises the count; readers
// check that count before they touch an entry. Both sides find an entry's block through PlaceOf.
struct Place {
    std::size_t block;
    std::size_t offset;
};

// Block k holds first << k entries, so entries [first * (2^k - 1), first * (2^(k+1) - 1)).
Place PlaceOf(std::size_t index, std::size_t first) {
    // With first = 64, index 200 gives 200 / 64 + 1 = 4, whose bit width 3 means block 2, at
    // offset 200 - 64 * 3 = 8.
    const std::size_t block = std::bit_width(index / first + 1) - 1;
    return {block, index - first * ((std::size_t{1} << block) - 1)};
}

}  // namespace

std::uint8_t* GrowingFrames::Room(std::size_t size) {
    if (size > bytesLeft_) {
        if (byteBlocks_ == kMostBlocks) throw std::length_error("too many frames in one source");
        // A request above the doubled size gets a block of exactly its size; what was left of the
        // former block stays unused.
        const std::size_t capacity = std::max(kFirstBytes << byteBlocks_, size);
        bytes_[byteBlocks_] = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
        next_ = bytes_[byteBlocks_++].get();
        bytesLeft_ = capacity;
    }
    std::uint8_t* room = next_;
    next_ += size;
    bytesLeft_ -= size;
    return room;
}

void GrowingFrames::Add(Bytes frame, Bytes stamp) {
    const std::size_t index = count_.load(std::memory_order_relaxed);
    const auto [block, offset] = PlaceOf(index, kFirstEntries);
    if (block >= kMostBlocks) throw std::length_error("too many frames in one source");
    if (offset == 0) entries_[block] = std::make_unique<Entry[]>(kFirstEntries << block);
    std::uint8_t* bytes = Room(frame.size() + stamp.size());
    std::ranges::copy(frame, bytes);
    std::ranges::copy(stamp, bytes + frame.size());
    entries_[block][offset] = {bytes, static_cast<std::uint32_t>(frame.size()),
                               static_cast<std::uint32_t>(stamp.size())};
    // Pairs with the acquire in Size(): a reader that sees the new count also sees the entry and
    // its bytes, so this store must come last.
    count_.store(index + 1, std::memory_order_release);
}

const GrowingFrames::Entry* GrowingFrames::At(std::size_t index) const {
    if (index >= Size()) return nullptr;
    const auto [block, offset] = PlaceOf(index, kFirstEntries);
    return &entries_[block][offset];
}

Bytes GrowingFrames::Frame(std::size_t index) const {
    const Entry* entry = At(index);
    return entry == nullptr ? Bytes{} : Bytes(entry->bytes, entry->frameSize);
}

Bytes GrowingFrames::Stamp(std::size_t index) const {
    const Entry* entry = At(index);
    return entry == nullptr ? Bytes{} : Bytes(entry->bytes + entry->frameSize, entry->stampSize);
}

}  // namespace velkor
