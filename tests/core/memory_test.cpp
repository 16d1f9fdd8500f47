// SPDX-License-Identifier: GPL-3.0-or-later
#include "memory.h"

#include <gtest/gtest.h>

#include <optional>

#include "failure.h"

namespace velkor {
namespace {

// A kB here is 1024 bytes, so 7 kB gives 7168. Zero is a valid answer and differs from nullopt,
// which stands for a missing line, a figure that is not a number or another unit.
TEST(AvailableMemory, IsMemAvailableOfProcMeminfoInBytes) {
    const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
        {"MemTotal:       24576000 kB\nMemFree:         1000 kB\nMemAvailable:   23271224 kB\n",
         std::uint64_t{23271224} * 1024},
        {"MemAvailable: 0 kB\n", 0},
        {"MemAvailable:        7 kB", 7 * 1024},  // no final line end
        {"MemTotal:       24576000 kB\nMemFree:         1000 kB\n", std::nullopt},  // old kernels
        {"MemAvailable:   many kB\n", std::nullopt},
        {"MemAvailable:   12 MB\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [meminfo, bytes] : cases)
        EXPECT_EQ(AvailableMemoryIn(meminfo), bytes) << meminfo;
    EXPECT_TRUE(AvailableMemory().has_value());  // this machine's kernel says
}

// The two extremes, one byte and the largest 64-bit count, give the same outcome whatever memory
// the test machine has free.
TEST(AvailableMemory, MoreThanThereIsFailsWithOutOfMemory) {
    EXPECT_NO_THROW(EnsureMemoryFor(1));
    EXPECT_THROW(EnsureMemoryFor(UINT64_MAX), OutOfMemory);
}

}  // namespace
}  // namespace velkor
