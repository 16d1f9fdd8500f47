// SPDX-License-Identifier: GPL-3.0-or-later
#include "fnv1a.h"

namespace velkor {

// Each byte is XORed in before the multiply, which wraps modulo 2^64; empty input returns `hash`
// unchanged.
std::uint64_t Fnv1a(Bytes bytes, std::uint64_t hash) {
    constexpr std::uint64_t kPrime = 0x100000001b3ULL;
    for (const std::uint8_t byte : bytes) hash = (hash ^ byte) * kPrime;
    return hash;
}

}  // namespace velkor
