// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// FNV-1a of 64 bits: a hash that is the same on every machine and in every
// version, for what is kept on disk (the submission state files beside a
// capture, the frames of the server's store). Changing it orphans them.

#include <cstdint>
#include <string_view>

#include "bytes.h"

namespace velkor {

inline constexpr std::uint64_t kFnv1aStart = 0xcbf29ce484222325ULL;

// The hash of `bytes`; given a previous result as `hash`, that of both parts
// one after the other.
std::uint64_t Fnv1a(Bytes bytes, std::uint64_t hash = kFnv1aStart);

// The bytes of a text, for hashing it.
inline Bytes TextBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace velkor
