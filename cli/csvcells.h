#pragma once
// The cells of the CSV table, written straight into the output buffer: the
// table of a capture of hundreds of megabytes is made in well under a second,
// with no text built per value.

#include <cstdint>
#include <optional>

#include "beacon.h"

namespace velkor {

// FieldRaw's value, read directly from the little-endian bytes: bytes past the
// end of the frame count as 0, nothing when none of them is inside it, signed
// fields as 16-bit two's complement. (FieldRaw reads the hex text the window
// reads; the value is the same.)
std::optional<std::int64_t> RawValue(const BeaconField& field, Bytes frame);

// ScaledText(raw, decimals) written at `out`; returns the end (at most 22
// characters).
char* WriteScaled(char* out, std::int64_t raw, int decimals);

}  // namespace velkor
