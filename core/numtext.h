// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Number text forms. None follows the regional settings: point ".", no grouping.

#include <cstdint>
#include <string>
#include <string_view>

namespace velkor {

// Fixed-point text of an 80-bit value, left-padded with blanks to `width`,
// with `decimals` decimals, rounded in two stages (see numtext.cpp).
std::string FixedText(long double value, int width, int decimals);

// Writes at `out` the digits of `raw` with the point moved `decimals` places
// left: what FixedText gives for raw * 10^-decimals, without the padding.
// `decimals` up to 20; returns the end (at most 23 characters). For bulk
// output: no text is built.
char* WriteScaled(char* out, std::int64_t raw, int decimals);

std::string DecimalText(std::int64_t n);

// "$" and hex digits (leading blanks skipped) read as a 32-bit pattern, or as a
// non-negative 64-bit value. Throw ConvertError with the whole text otherwise.
std::int32_t HexValue(std::string_view text);
std::int64_t HexValue64(std::string_view text);

// The low 16 bits as two's complement.
std::int32_t Signed16(std::int64_t n);

// The extended-precision constants nearest to 10^-k, k = 0..3.
long double ScaleFactor(int decimals);

}  // namespace velkor
