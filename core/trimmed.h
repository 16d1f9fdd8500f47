// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Text without the blanks around it.

#include <string_view>

namespace velkor {

// `text` without the spaces, tabs and carriage returns (of a Windows line
// end) before and after it.
inline std::string_view Trimmed(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\r";
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

}  // namespace velkor
