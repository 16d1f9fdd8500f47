// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The rows a view shows, view row -> table row, kept in blocks of a few
// thousand: a row put among millions moves the rows of its block and counts
// one more in the blocks after it, never every row. Reading a view row's
// table row is a binary search over the blocks' starts.

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

namespace velkor::telemetry {

class ViewRows {
  public:
    ViewRows() = default;
    explicit ViewRows(std::span<const std::uint32_t> rows);

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // The table row of view row `view` (< size()).
    std::uint32_t operator[](std::size_t view) const;
    // `row` shown at view row `at` (<= size()), the rows from there on one
    // further down.
    void Insert(std::size_t at, std::uint32_t row);
    // The first view row whose table row `goesBefore` does not hold for,
    // the rows being partitioned by it (those it holds for first).
    template <typename GoesBefore>
    std::size_t PartitionPoint(const GoesBefore& goesBefore) const;
    // Every table row, in view order.
    std::vector<std::uint32_t> Rows() const;

  private:
    // Rows a block holds when made; one that grows to twice as many is split.
    static constexpr std::size_t kBlockRows = 2048;
    // The block holding view row `view` (< size()).
    std::size_t BlockOf(std::size_t view) const;
    void Split(std::size_t block);

    std::vector<std::vector<std::uint32_t>> blocks_;  // none empty
    std::vector<std::size_t> starts_;                 // view row of each block's first row
    std::size_t size_ = 0;
};

template <typename GoesBefore>
std::size_t ViewRows::PartitionPoint(const GoesBefore& goesBefore) const {
    // The first block whose first row is not before: the point lies in the
    // block ahead of it.
    const auto after = std::ranges::partition_point(
        blocks_,
        [&](const std::vector<std::uint32_t>& block) { return goesBefore(block.front()); });
    if (after == blocks_.begin()) return 0;
    const auto block = static_cast<std::size_t>(after - blocks_.begin()) - 1;
    const auto& rows = blocks_[block];
    return starts_[block] +
           static_cast<std::size_t>(std::ranges::partition_point(rows, goesBefore) - rows.begin());
}

}  // namespace velkor::telemetry
