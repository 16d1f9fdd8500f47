// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whether the machine has the memory a load needs, asked before the load
// starts: Linux grants far more than it has and then swaps or kills, so
// running out is not reliably reported by a failed allocation.

#include <cstdint>
#include <optional>
#include <string_view>

namespace velkor {

// The memory the kernel estimates can be given to programs without swapping
// ("MemAvailable" of /proc/meminfo), in bytes; nothing when it does not say.
std::optional<std::uint64_t> AvailableMemory();

// The same read from the text of a /proc/meminfo.
std::optional<std::uint64_t> AvailableMemoryIn(std::string_view meminfo);

// Throws OutOfMemory when `bytes` are more than AvailableMemory().
void EnsureMemoryFor(std::uint64_t bytes);

}  // namespace velkor
