// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "satframes.h"
#include "tablecolumns.h"

namespace velkor {
namespace {

using test::Beacon;
using test::BeaconBytes;
using test::ByteVector;
using test::ColumnNamed;
using test::Hex;

// Makes a cell's bytes comparable with the text expected in a CellCase.
std::string Chars(Bytes bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// A beacon with values worth checking: negative, unsigned 0xFFFF, signed 0x8000.
Beacon TestBeacon() {
    Beacon beacon;
    beacon.srcSsid = 0xE1;
    beacon.frameNumber = 12345;
    // Any byte but 0 stands for the same power, so this value says no more than "on".
    beacon.power = 0x01;
    beacon.satelliteTime = 1725451201;
    // In the order of the layout, from obc_temp_c to boot_counter. 0xFFFF stands twice on purpose:
    // bus_voltage_v reads it unsigned as 65535, solar_bus_voltage_v signed as -1. 0x9C40 is
    // likewise -25536 for the signed battery_max_capacity_mah.
    beacon.words = {0x0019, 0xFF38, 0x8000, 0x0064, 0x0000, 0x0096, 0xFFFF,
                    0x012C, 0x9C40, 0x2710, 0xFFFF, 0xFF9C, 0x0007};
    return beacon;
}

// One expected cell. The kind decides what is compared: bytes for Text and Hex, raw and decimals
// for Number and Time.
struct CellCase {
    std::string column;
    CellKind kind;
    // The integer as it stands in the frame, before the decimal point is set: -200 with one
    // decimal means -20.0.
    std::int64_t raw;
    int decimals;
    std::string bytes;  // Text: the characters; Hex: the bytes as hex
};

TEST(CellOf, TypeOneValuesComeFromTheBeaconLayout) {
    const ByteVector frame = BeaconBytes(TestBeacon());
    const ByteVector stamp = Hex("00 00 01 91 BC E7 E7 F4");
    // The 7 is the number shown in the "frame" column and the 2 the count in "captures"; neither
    // comes from the frame's bytes.
    const TelemetryRow row{7, frame, stamp, 2};
    // The stamp's half second is dropped, which gives 1725451200. The satellite's own time is one
    // second later, so that mixing up the two time columns would show.
    const CellCase cases[] = {
        {"frame", CellKind::Number, 7, 0, ""},
        {"rx_time_utc", CellKind::Time, 1725451200, 0, ""},
        {"message_type", CellKind::Number, 1, 0, ""},
        {"src_ssid_hex", CellKind::Hex, 0, 0, "E1"},
        {"call_sign", CellKind::Text, 0, 0, "VELKOR"},
        {"frame_number", CellKind::Number, 12345, 0, ""},
        {"transmission_power_w", CellKind::Number, 1, 1, ""},  // any byte but 0: 100 mW
        {"satellite_time_utc", CellKind::Time, 1725451201, 0, ""},
        {"obc_temp_c", CellKind::Number, 25, 1, ""},
        {"battery_temp_c", CellKind::Number, -200, 1, ""},
        {"external_temp_c", CellKind::Number, -32768, 1, ""},
        {"radiation_usv_h", CellKind::Number, 150, 2, ""},
        {"bus_voltage_v", CellKind::Number, 65535, 3, ""},
        {"battery_max_capacity_mah", CellKind::Number, -25536, 0, ""},
        {"solar_bus_voltage_v", CellKind::Number, -1, 3, ""},
        {"boot_counter", CellKind::Number, 7, 0, ""},
        {"checksum_hex", CellKind::Hex, 0, 0, "A5"},
        {"captures", CellKind::Number, 2, 0, ""},
    };
    // With true the columns include "captures", which one of the cases asks for.
    const auto columns = TelemetryColumns(true);
    for (const CellCase& c : cases) {
        // Columns are looked up by name, so these cases do not depend on their order.
        const Cell cell = CellOf(columns[ColumnNamed(columns, c.column)], row);
        EXPECT_EQ(cell.kind, c.kind) << c.column;
        if (c.kind == CellKind::Text) {
            EXPECT_EQ(Chars(cell.bytes), c.bytes) << c.column;
        } else if (c.kind == CellKind::Hex) {
            EXPECT_EQ(ByteVector(cell.bytes.begin(), cell.bytes.end()), Hex(c.bytes)) << c.column;
        } else {
            EXPECT_EQ(cell.raw, c.raw) << c.column;
            EXPECT_EQ(cell.decimals, c.decimals) << c.column;
        }
    }
    // This column holds the frame from its first byte to its last, checksum included.
    const Cell hex = CellOf(columns[ColumnNamed(columns, "frame_hex")], row);
    EXPECT_EQ(hex.kind, CellKind::Hex);
    EXPECT_TRUE(std::ranges::equal(hex.bytes, frame));
}

TEST(CellOf, OtherTypesShortFramesAndStampsLeaveCellsEmpty) {
    // Only the message type differs from the full beacon, so the cells that turn empty do so
    // because of the type and not because of missing bytes.
    Beacon typeTwo = TestBeacon();
    typeTwo.messageType = 2;
    const ByteVector full = BeaconBytes(TestBeacon());
    const ByteVector cut(full.begin(), full.begin() + 44);  // through byte 43: bus current missing
    // The message type is byte 24, so a frame of 24 bytes ends just before it.
    const ByteVector noType(full.begin(), full.begin() + 24);
    // 27 characters with "UTC" at the end, the shortest stamp of the text form. Its cell is Text
    // and not Time.
    const ByteVector textStamp =
        ByteVector{'2', '0', '2', '4', '-', '0', '9', '-', '0', '4', ' ', '1', '2', ':',
                   '0', '2', ':', '0', '0', '.', '0', '0', '0', ' ', 'U', 'T', 'C'};
    struct Case {
        ByteVector frame, stamp;
        std::string column;
        CellKind kind;
    };
    // A type-2 frame still shows its type, but no field of the type-1 layout, not even the call
    // sign. In a short frame each field counts by itself: those wholly inside are shown and those
    // past the end are empty. A stamp of seven bytes is no time.
    const Case cases[] = {
        {BeaconBytes(typeTwo), {}, "message_type", CellKind::Number},
        {BeaconBytes(typeTwo), {}, "obc_temp_c", CellKind::Empty},
        {BeaconBytes(typeTwo), {}, "call_sign", CellKind::Empty},
        {BeaconBytes(typeTwo), {}, "rx_time_utc", CellKind::Empty},
        {cut, {}, "bus_voltage_v", CellKind::Number},  // bytes 42 and 43 are there
        {cut, {}, "bus_current_ma", CellKind::Empty},
        {cut, {}, "checksum_hex", CellKind::Empty},
        {noType, {}, "message_type", CellKind::Empty},
        {noType, {}, "frame_number", CellKind::Empty},
        {full, textStamp, "rx_time_utc", CellKind::Text},  // kept as written
        {full, Hex("00 00 01 91 BC E7 E7"), "rx_time_utc", CellKind::Empty},
    };
    const auto columns = TelemetryColumns(false);
    for (const Case& c : cases) {
        EXPECT_EQ(CellOf(columns[ColumnNamed(columns, c.column)], {1, c.frame, c.stamp}).kind,
                  c.kind)
            << c.column << " of " << c.frame.size() << " bytes, stamp of " << c.stamp.size();
    }
}

TEST(TelemetryColumns, AreTheTableColumnsInTheOrderOfTheirBytes) {
    std::vector<std::string> names;
    for (const TelemetryColumn& column : TelemetryColumns(false)) names.emplace_back(column.name);
    // The names and their order are written out in full, so that renaming, moving or adding a
    // column fails here. The two cells that do not come from the frame's fields, the number and
    // the reception time, stand first and the whole frame last.
    const std::vector<std::string> expected{"frame",
                                            "rx_time_utc",
                                            "message_type",
                                            "dest_ssid_hex",
                                            "src_ssid_hex",
                                            "control_hex",
                                            "pid_hex",
                                            "call_sign",
                                            "frame_number",
                                            "transmission_power_w",
                                            "satellite_time_utc",
                                            "obc_temp_c",
                                            "battery_temp_c",
                                            "external_temp_c",
                                            "base_plate_temp_c",
                                            "solar_panel_temp_c",
                                            "radiation_usv_h",
                                            "bus_voltage_v",
                                            "bus_current_ma",
                                            "battery_max_capacity_mah",
                                            "battery_remaining_capacity_mah",
                                            "solar_bus_voltage_v",
                                            "solar_bus_current_ma",
                                            "boot_counter",
                                            "checksum_hex",
                                            "frame_hex"};
    EXPECT_EQ(names, expected);
    const auto merged = TelemetryColumns(true);
    // The additional column goes before frame_hex, which stays the last one.
    EXPECT_STREQ(merged[merged.size() - 2].name, "captures");
}

TEST(IsDecodable, IsWhatTheWindowDecodesWithoutAFailure) {
    Beacon other = TestBeacon();
    other.messageType = 3;
    const ByteVector full = BeaconBytes(TestBeacon());
    const ByteVector otherType = BeaconBytes(other);
    // The first n bytes of the whole beacon; n must not exceed its size.
    const auto first = [&full](std::size_t n) {
        return ByteVector(full.begin(), full.begin() + n);
    };
    const struct {
        const char* name;
        ByteVector frame;
        bool decodable;
    } cases[] = {
        {"a whole type-1 beacon", full, true},
        // The checksum is optional.
        {"type 1 to the boot counter's first byte", first(55), true},
        {"type 1 without its boot counter", first(54), false},
        {"type 1 to its message type", first(25), false},
        {"no message type", first(24), false},
        {"type 3 to its message type", ByteVector(otherType.begin(), otherType.begin() + 25), true},
    };
    for (const auto& c : cases) EXPECT_EQ(IsDecodable(c.frame), c.decodable) << c.name;
}

TEST(Measurements, AreThePlottableFieldsWithTheirUnits) {
    std::vector<std::string> plotted;
    for (const BeaconField& field : Type1Layout()) {
        // Leaves out the layout's fields that are no quantity to plot, such as the call sign, the
        // frame number and the satellite's time.
        if (IsMeasurement(field))
            plotted.push_back(std::string(field.column) + " " + UnitOf(field));
    }
    // The boot counter has no unit, so its entry ends with the space that joins name and unit.
    const std::vector<std::string> expected{"transmission_power_w W",
                                            "obc_temp_c °C",
                                            "battery_temp_c °C",
                                            "external_temp_c °C",
                                            "base_plate_temp_c °C",
                                            "solar_panel_temp_c °C",
                                            "radiation_usv_h µSv/h",
                                            "bus_voltage_v V",
                                            "bus_current_ma mA",
                                            "battery_max_capacity_mah mAh",
                                            "battery_remaining_capacity_mah mAh",
                                            "solar_bus_voltage_v V",
                                            "solar_bus_current_ma mA",
                                            "boot_counter "};
    EXPECT_EQ(plotted, expected);
}

TEST(CellValue, IsTheNumberInItsUnit) {
    // The additional parentheses are needed: the preprocessor does not group by braces and would
    // take the commas inside them as separators of macro arguments. The value is raw divided by
    // ten to the power of decimals, here -25 / 10.
    EXPECT_DOUBLE_EQ((Cell{CellKind::Number, -25, 1, {}}.Value()), -2.5);
    EXPECT_DOUBLE_EQ((Cell{CellKind::Number, 65535, 3, {}}.Value()), 65.535);
    // A time has no decimals and comes back as its whole seconds.
    EXPECT_DOUBLE_EQ((Cell{CellKind::Time, 1725451200, 0, {}}.Value()), 1725451200.0);
    // An empty cell gives 0 as well, so only its kind tells it from a measured zero.
    EXPECT_DOUBLE_EQ(Cell{}.Value(), 0.0);
}

}  // namespace
}  // namespace velkor
