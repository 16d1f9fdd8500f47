// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reference forms of the unescaping, on texts: what the byte routines of the
// core are checked against.

#include <string>
#include <string_view>

#include "framelists.h"
#include "hextext.h"

namespace velkor::test {

// Undoes KISS escaping on a text in FrameText form: DB DC -> C0, DB DD -> DB,
// DB and any other byte -> nothing, a final DB -> nothing.
inline std::string UnescapeFrameText(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    std::size_t p = 0;
    while (p < text.size()) {
        const std::string_view token = text.substr(p, 3);
        if (token == "DB ") {
            const std::string_view next = text.substr(p + 3, 2);
            if (next == "DC") {
                result += "C0 ";
            } else if (next == "DD") {
                result += "DB ";
            }
            p += 6;
        } else {
            result += token;
            p += 3;
        }
    }
    return result;
}

// FrameText of entry `index` of a list.
inline std::string EntryText(const FrameList& list, std::size_t index) {
    return FrameText(list.Entry(index));
}

}  // namespace velkor::test
