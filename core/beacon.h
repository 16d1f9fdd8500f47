// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The beacon layout of message type 1, as a table the decoder walks.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "bytes.h"
#include "datetime.h"

namespace velkor {

enum class FieldKind {
    HeaderByte,     // two hex digits of the byte, never read as a number
    CallSign,       // six characters, the byte values as character codes
    Unsigned,       // little-endian unsigned integer, scaled by 10^-decimals
    Signed,         // the same, then taken as 16-bit two's complement
    Power,          // 0 gives "1 W", anything else "100 mW"
    SatelliteTime,  // 32-bit seconds since 1970, as a date-time text
};

struct BeaconField {
    int label;  // number of the label that shows it
    int firstByte;
    int byteCount;
    FieldKind kind;
    int width;           // FixedText width
    int decimals;        // decimals of the text and of the scale
    const char* before;  // text before the field's text
    const char* after;   // text after it
    const char* column;  // name of its column in tables (with the unit)
};

// In the order the decoder fills the labels.
std::span<const BeaconField> Type1Layout();

// The field of a table column ("battery_temp_c"); none when no field has it.
const BeaconField* FieldByColumn(std::string_view column);

// The whole label text of a field. Throws ConvertError("$") when a numeric
// field has no byte inside the frame.
std::string FieldText(const BeaconField& field, Bytes frame, const RegionalSettings& settings);

// For bulk output: the integer FieldText renders (the byte itself for header,
// power and checksum bytes), nothing when no byte of the field lies inside the
// frame, or for the call sign.
std::optional<std::int64_t> FieldRaw(const BeaconField& field, Bytes frame);

inline constexpr int kMessageTypeByte = 24;
// Byte 24 read as HexValue("$" + its digits): throws ConvertError("$") when the
// frame has 24 bytes or fewer.
int MessageType(Bytes frame);

}  // namespace velkor
