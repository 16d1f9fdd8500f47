// SPDX-License-Identifier: GPL-3.0-or-later
#include "warnings.h"

namespace velkor {

// Counts the unsaid warnings per message for HeldBack to report: a first Note of 5 stores 4 and
// returns true, later ones add.
bool WarningThrottle::Note(const std::string& message, std::uint64_t count) {
    if (count == 0) return false;
    const auto [kind, first] = heldBack_.try_emplace(message, count - 1);
    if (!first) kind->second += count;
    return first;
}

std::vector<std::string> WarningThrottle::HeldBack() {
    std::vector<std::string> said;
    for (auto& [message, count] : heldBack_) {
        if (count == 0) continue;
        said.push_back(message + " (" + std::to_string(count) + " more)");
        // The entry stays, so a later Note still returns false.
        count = 0;
    }
    return said;
}

}  // namespace velkor
