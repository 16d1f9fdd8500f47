// SPDX-License-Identifier: GPL-3.0-or-later
#include "beacon.h"

#include <array>

#include "hextext.h"
#include "numtext.h"

namespace velkor {

namespace {

using enum FieldKind;

// The literal is split because a hex escape takes every hex digit that follows: written in one
// piece, the C would be read as part of the escape. The byte B0 is the degree sign in
// Windows-1252, so these texts are single-byte, not UTF-8.
constexpr const char* kDegrees =
    " \xB0"
    "C";
constexpr const char* kMicrosievert =
    " \xB5"
    "Sv/h";

// Rows follow label filling, not byte order, so the satellite time at bytes 26 to 29 comes first.
// The array size must match the rows: a larger one would leave entries with null text pointers,
// which FieldByColumn compares against.
constexpr std::array<BeaconField, 23> kType1Layout{{
    {9, 26, 4, SatelliteTime, 0, 0, " Satellite time: ", " UTC", "satellite_time_utc"},
    {15, 6, 1, HeaderByte, 0, 0, "dest_ssid: ", "", "dest_ssid_hex"},
    {16, 13, 1, HeaderByte, 0, 0, "src_ssid: ", "", "src_ssid_hex"},
    {17, 14, 1, HeaderByte, 0, 0, "ctl: ", "", "control_hex"},
    {18, 15, 1, HeaderByte, 0, 0, "pid: ", "", "pid_hex"},
    {6, 16, 6, CallSign, 0, 0, " Call sign: ", "", "call_sign"},
    {3, 22, 2, Unsigned, 6, 0, " Frame number: ", "", "frame_number"},
    {7, 24, 1, Unsigned, 2, 0, " Message type: ", "", "message_type"},
    {8, 25, 1, Power, 0, 0, " Transmission power: ", "", "transmission_power_w"},
    {10, 30, 2, Signed, 4, 1, " OBC temperature: ", kDegrees, "obc_temp_c"},
    {11, 32, 2, Signed, 4, 1, " Battery temperature: ", kDegrees, "battery_temp_c"},
    {12, 34, 2, Signed, 4, 1, " External temperature: ", kDegrees, "external_temp_c"},
    {19, 36, 2, Signed, 4, 1, " Base plate temperature: ", kDegrees, "base_plate_temp_c"},
    {21, 38, 2, Signed, 4, 1, " Solar panel temperature: ", kDegrees, "solar_panel_temp_c"},
    {22, 40, 2, Unsigned, 4, 2, " Radiation: ", kMicrosievert, "radiation_usv_h"},
    {23, 42, 2, Unsigned, 4, 3, " Bus voltage: ", " V", "bus_voltage_v"},
    {24, 44, 2, Signed, 5, 0, " Bus current: ", " mA", "bus_current_ma"},
    {25, 46, 2, Signed, 5, 0, " Battery maximum capacity: ", " mAh", "battery_max_capacity_mah"},
    {26, 48, 2, Signed, 5, 0, " Battery remaining capacity: ", " mAh",
     "battery_remaining_capacity_mah"},
    {27, 50, 2, Signed, 2, 3, " Solar bus voltage: ", " V", "solar_bus_voltage_v"},
    {28, 52, 2, Signed, 5, 0, " Solar bus current: ", " mA", "solar_bus_current_ma"},
    {29, 54, 2, Signed, 5, 0, " Boot counter: ", "", "boot_counter"},
    {30, 56, 1, HeaderByte, 0, 0, " Checksum: ", " HEX", "checksum_hex"},
}};

// The byte's two hex digits, or nothing when it lies past the end.
std::string ByteText(Bytes frame, int index) {
    // A negative index would turn into a huge unsigned one and so also count as past the end.
    const auto i = static_cast<std::size_t>(index);
    return i < frame.size() ? HexByteText(frame[i]) : std::string();
}

// "$" and the digits of the field's bytes, highest-numbered first; bytes past
// the end add none, so a field running off the frame reads its missing high
// bytes as 0, and one wholly outside reads as a lone "$", which fails.
std::int64_t ReadNumber(const BeaconField& field, Bytes frame) {
    std::string text = "$";
    // Walking down from the last byte puts the high byte first: bytes 34 12 in the frame give
    // "$1234", which is 4660.
    for (int i = field.firstByte + field.byteCount - 1; i >= field.firstByte; --i) {
        text += ByteText(frame, i);
    }
    // Four bytes reach 4294967295, more than the 32-bit value below can hold; the other numeric
    // fields have at most two bytes.
    if (field.kind == SatelliteTime) return HexValue64(text);
    const std::int32_t value = HexValue(text);
    // For example FFF6 reads as 65526 and becomes -10, shown as -1.0 in a field with one decimal.
    return field.kind == Signed ? Signed16(value) : value;
}

// One byte read as a number: a byte past the end reads as a lone "$".
std::int32_t ReadByte(Bytes frame, int index) {
    std::string text = "$";
    text += ByteText(frame, index);
    return HexValue(text);
}

// Compares digits instead of a number, so a missing byte, whose text is empty, counts as low power
// and does not throw.
bool IsLowPower(Bytes frame, int index) {
    return ByteText(frame, index) != "00";
}

// Each character goes through ReadByte, so a call sign cut off by the end of the frame throws
// instead of coming out shorter.
std::string CallSignText(const BeaconField& field, Bytes frame) {
    std::string text;
    for (int i = field.firstByte; i < field.firstByte + field.byteCount; ++i) {
        text += static_cast<char>(ReadByte(frame, i));
    }
    return text;
}

std::string ValueText(const BeaconField& field, Bytes frame, const RegionalSettings& settings) {
    switch (field.kind) {
        case HeaderByte:
            return ByteText(frame, field.firstByte);
        case CallSign:
            return CallSignText(field, frame);
        case Power:
            return IsLowPower(frame, field.firstByte) ? "100 mW" : "1 W";
        case SatelliteTime:
            return DateTimeText(UnixDateTime(ReadNumber(field, frame)), settings);
        case Unsigned:
        case Signed:
            break;
    }
    // The raw integer is scaled by the field's decimals: a bus voltage of 7412 with three decimals
    // becomes 7.412.
    const long double value = ReadNumber(field, frame) * ScaleFactor(field.decimals);
    return FixedText(value, field.width, field.decimals);
}

// Testing the first byte is enough, since the others lie after it.
bool HasAnyByte(const BeaconField& field, Bytes frame) {
    return static_cast<std::size_t>(field.firstByte) < frame.size();
}

// The value ReadNumber gives, computed from the bytes for bulk output: the
// present bytes little-endian, a signed field's 16 bits as two's complement.
std::int64_t LittleEndianValue(const BeaconField& field, Bytes frame) {
    const Bytes bytes = SubBytes(frame, field.firstByte, field.byteCount);
    std::int64_t value = 0;
    // Counts down to 1 and indexes with i - 1, so the unsigned counter never wraps. Bytes 34 12
    // give 18 * 256 + 52 = 4660, as in ReadNumber.
    for (std::size_t i = bytes.size(); i > 0; --i) value = value * 256 + bytes[i - 1];
    return field.kind == Signed ? Signed16(value) : value;
}

}  // namespace

std::span<const BeaconField> Type1Layout() {
    return kType1Layout;
}

// The pointer leads into the constant table, so it stays valid and must not be freed.
const BeaconField* FieldByColumn(std::string_view column) {
    for (const BeaconField& field : kType1Layout) {
        if (column == field.column) return &field;
    }
    return nullptr;
}

std::string FieldText(const BeaconField& field, Bytes frame, const RegionalSettings& settings) {
    return field.before + ValueText(field, frame, settings) + field.after;
}

std::optional<std::int64_t> FieldRaw(const BeaconField& field, Bytes frame) {
    // Without the first test an absent field would come out as 0, the same as a real zero.
    if (!HasAnyByte(field, frame) || field.kind == CallSign) return std::nullopt;
    return LittleEndianValue(field, frame);
}

int MessageType(Bytes frame) {
    return ReadByte(frame, kMessageTypeByte);
}

}  // namespace velkor
