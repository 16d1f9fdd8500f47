// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The hex text forms of bytes.

#include <cstdint>
#include <string>

#include "bytes.h"

namespace velkor {

// Two upper-case hex digits, leading zero always written: 0x0A gives "0A".
std::string HexByteText(std::uint8_t byte);

// Each byte as its two hex digits followed by one blank: 3 characters a byte.
std::string FrameText(Bytes bytes);
void AppendFrameText(std::string& out, Bytes bytes);
// The same written at `out` (3 characters a byte); returns the end.
char* WriteFrameText(char* out, Bytes bytes);

// Each byte as its two hex digits, nothing between: 2 characters a byte (the
// tables' frame cells, a SiDS frame).
std::string HexDigitsText(Bytes bytes);
// The same written at `out` (2 characters a byte); returns the end.
char* WriteHexDigits(char* out, Bytes bytes);

}  // namespace velkor
