// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

namespace velkor {

// A run of frame bytes; frames are held as bytes and turned into hex text
// only where a text is shown or written.
using Bytes = std::span<const std::uint8_t>;

// bytes[first, first + count) clipped to what exists: never reads past the end.
inline Bytes SubBytes(Bytes bytes, std::size_t first, std::size_t count) {
    if (first >= bytes.size()) return {};
    return bytes.subspan(first, std::min(count, bytes.size() - first));
}

}  // namespace velkor
