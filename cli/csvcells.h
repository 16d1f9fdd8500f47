#pragma once
// The cells of the CSV table, written straight into the output buffer: the
// table of a capture of hundreds of megabytes is made in well under a second,
// with no text built per value.

#include <cstdint>
#include <optional>

#include "beacon.h"
#include "numtext.h"

namespace velkor {

// FieldRaw's value, read directly from the little-endian bytes: bytes past the
// end of the frame count as 0, nothing when none of them is inside it, signed
// fields as 16-bit two's complement. (FieldRaw reads the hex text the window
// reads; the value is the same.)
inline std::optional<std::int64_t> RawValue(const BeaconField& field, Bytes frame) {
    const Bytes bytes = SubBytes(frame, field.firstByte, field.byteCount);
    if (bytes.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (std::size_t i = bytes.size(); i-- > 0;) value = value << 8 | bytes[i];
    return field.kind == FieldKind::Signed ? Signed16(value) : value;
}

// ScaledText(raw, decimals) written at `out`; returns the end (at most 22
// characters).
char* WriteScaled(char* out, std::int64_t raw, int decimals);

}  // namespace velkor
