// SPDX-License-Identifier: GPL-3.0-or-later
#include "memory.h"

#include <charconv>
#include <fstream>
#include <iterator>
#include <string>

#include "failure.h"

namespace velkor {

// Finds out how much memory is available and refuses a load that needs more. The parsing works on
// plain text, apart from the reading of /proc/meminfo; a file that cannot be read gives empty text
// and so no answer.
std::optional<std::uint64_t> AvailableMemoryIn(std::string_view meminfo) {
    constexpr std::string_view kKey = "MemAvailable:";
    for (std::size_t at = 0; at < meminfo.size();) {
        // A last line without a newline ends at the end of the text; at then passes the size and
        // the loop stops.
        const std::size_t end = std::min(meminfo.find('\n', at), meminfo.size());
        std::string_view line = meminfo.substr(at, end - at);
        at = end + 1;
        if (!line.starts_with(kKey)) continue;
        line.remove_prefix(kKey.size());
        line.remove_prefix(std::min(line.find_first_not_of(' '), line.size()));
        std::uint64_t kibibytes = 0;
        const auto [rest, error] =
            std::from_chars(line.data(), line.data() + line.size(), kibibytes);
        // Only a number followed by exactly " kB" counts: "2048 kB" gives 2097152 bytes.
        if (error != std::errc() || std::string_view(rest, line.data() + line.size()) != " kB") {
            return std::nullopt;
        }
        return kibibytes * 1024;
    }
    return std::nullopt;
}

std::optional<std::uint64_t> AvailableMemory() {
    std::ifstream in("/proc/meminfo", std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return AvailableMemoryIn(text);
}

void EnsureMemoryFor(std::uint64_t bytes) {
    const std::optional<std::uint64_t> available = AvailableMemory();
    // When the amount is unknown the load goes ahead.
    if (available && bytes > *available) throw OutOfMemory();
}

}  // namespace velkor
