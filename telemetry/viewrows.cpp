// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewrows.h"

namespace velkor::telemetry {

// Cuts the given rows into blocks and notes the view row each block starts at. Lookups and inserts
// both find their block through those starts, so blocks_ and starts_ must stay the same length and
// in step. An insert lengthens one block, shifts the later starts and splits the block once it is
// too long.
ViewRows::ViewRows(std::span<const std::uint32_t> rows) : size_(rows.size()) {
    for (std::size_t first = 0; first < rows.size(); first += kBlockRows) {
        const auto block = rows.subspan(first, std::min(kBlockRows, rows.size() - first));
        blocks_.emplace_back(block.begin(), block.end());
        starts_.push_back(first);
    }
}

std::size_t ViewRows::BlockOf(std::size_t view) const {
    // With starts 0, 2048 and 4096, view row 2048 has upper bound 2, hence block 1.
    return static_cast<std::size_t>(std::ranges::upper_bound(starts_, view) - starts_.begin()) - 1;
}

std::uint32_t ViewRows::operator[](std::size_t view) const {
    const std::size_t block = BlockOf(view);
    return blocks_[block][view - starts_[block]];
}

void ViewRows::Insert(std::size_t at, std::uint32_t row) {
    if (blocks_.empty()) {
        blocks_.push_back({row});
        starts_.push_back(0);
        size_ = 1;
        return;
    }
    // At the very end: the last block takes it.
    const std::size_t block = at == size_ ? blocks_.size() - 1 : BlockOf(at);
    auto& rows = blocks_[block];
    rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(at - starts_[block]), row);
    for (std::size_t later = block + 1; later < starts_.size(); ++later) ++starts_[later];
    ++size_;
    // Comes last, since Split inserts into blocks_ and may leave `rows` dangling.
    if (rows.size() >= 2 * kBlockRows) Split(block);
}

void ViewRows::Split(std::size_t block) {
    auto& rows = blocks_[block];
    const auto half = static_cast<std::ptrdiff_t>(rows.size() / 2);
    std::vector<std::uint32_t> second(rows.begin() + half, rows.end());
    rows.erase(rows.begin() + half, rows.end());
    // `rows` is already cut to its first half: 4096 rows starting at 0 put the second half at
    // 2048.
    const std::size_t start = starts_[block] + rows.size();
    const auto at = static_cast<std::ptrdiff_t>(block) + 1;
    blocks_.insert(blocks_.begin() + at, std::move(second));
    starts_.insert(starts_.begin() + at, start);
}

std::vector<std::uint32_t> ViewRows::Rows() const {
    std::vector<std::uint32_t> rows;
    rows.reserve(size_);
    for (const auto& block : blocks_) rows.insert(rows.end(), block.begin(), block.end());
    return rows;
}

}  // namespace velkor::telemetry
