// SPDX-License-Identifier: GPL-3.0-or-later
#include "beacon.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "failure.h"
#include "fixtures.h"
#include "hextext.h"
#include "numtext.h"

namespace velkor {
namespace {

using test::ByteVector;
using test::Hex;

// A complete type-1 beacon, 57 bytes.
ByteVector Beacon() {
    // Numbers are stored low byte first: 39 30 is 0x3039, which is 12345. FF FF stands in two
    // voltages on purpose: the bus voltage is unsigned and reads 65.535 V, the solar bus voltage
    // is signed and reads -0.001 V.
    return Hex(
        "82 A0 A4 A6 40 40 60"           // 0-6: destination, SSID
        "AC 8A 98 96 9E A4 61"           // 7-13: source, SSID
        "03 F0"                          // 14-15: control, protocol
        "56 45 4C 4B 4F 52"              // 16-21: "VELKOR"
        "39 30 01 00"                    // 22-25: frame 12345, type 1, 1 W
        "F5 4C D8 66"                    // 26-29: 2024-09-04 12:05:09
        "19 00 38 FF 00 00 0A 00 F6 FF"  // 30-39: temperatures
        "96 00 FF FF E8 03"              // 40-45: radiation, bus voltage, bus current
        "40 9C 10 27 FF FF 00 80 2A 00"  // 46-55: capacities, solar bus, boot counter
        "A5");                           // 56: checksum
}

// Looks a field up by its label number, not by its place in the layout. An unknown number is a
// mistake in the test itself and throws logic_error, which the ConvertError handlers here do not
// catch.
const BeaconField& Field(int label) {
    for (const BeaconField& field : Type1Layout()) {
        if (field.label == label) return field;
    }
    throw std::logic_error("no field shows label " + std::to_string(label));
}

std::string LabelText(int label, const ByteVector& frame) {
    return FieldText(Field(label), frame, RegionalSettings{});
}

TEST(Type1Layout, FillsTheLabelsInTheDecodersOrder) {
    std::vector<int> labels;
    for (const BeaconField& field : Type1Layout()) labels.push_back(field.label);
    // The order is part of the behaviour: a short frame keeps the labels set before the first
    // field that cannot be read. Label 9, the satellite time, comes first although its bytes start
    // at 26.
    EXPECT_EQ(labels, (std::vector<int>{9,  15, 16, 17, 18, 6,  3,  7,  8,  10, 11, 12,
                                        19, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30}));
}

TEST(Type1Layout, CoversEveryReadByteOnceAndNamesEveryColumnOnce) {
    std::set<int> bytes;
    std::set<std::string> columns;
    for (const BeaconField& field : Type1Layout()) {
        for (int i = field.firstByte; i < field.firstByte + field.byteCount; ++i) {
            // insert() reports false for a byte that an earlier field already covers, so an
            // overlap is caught here and a gap by the comparison with `expected` below.
            EXPECT_TRUE(bytes.insert(i).second) << "byte " << i;
        }
        EXPECT_TRUE(columns.insert(field.column).second) << field.column;
    }
    // Bytes 0-5 and 7-12, the two addresses without their SSID bytes, belong to no field. That
    // leaves byte 6 and bytes 13 to 56.
    std::set<int> expected = {6};
    for (int i = 13; i <= 56; ++i) expected.insert(i);
    EXPECT_EQ(bytes, expected);
}

TEST(FieldText, WholeBeacon) {
    const ByteVector frame = Beacon();
    // The texts stand in layout order. The degree sign and the C are separate literals because C
    // is a hex digit: "\xB0C" would be read as one longer escape.
    const std::vector<std::string> expected = {
        " Satellite time: 9/4/24 12:05:09 pm UTC",
        "dest_ssid: 60",
        "src_ssid: 61",
        "ctl: 03",
        "pid: F0",
        " Call sign: VELKOR",
        " Frame number:  12345",
        " Message type:  1",
        " Transmission power: 1 W",
        " OBC temperature:  2.5 \xB0"
        "C",
        " Battery temperature: -20.0 \xB0"
        "C",
        " External temperature:  0.0 \xB0"
        "C",
        " Base plate temperature:  1.0 \xB0"
        "C",
        " Solar panel temperature: -1.0 \xB0"
        "C",
        " Radiation: 1.50 \xB5Sv/h",
        " Bus voltage: 65.535 V",
        " Bus current:  1000 mA",
        " Battery maximum capacity: -25536 mAh",
        " Battery remaining capacity: 10000 mAh",
        " Solar bus voltage: -0.001 V",
        " Solar bus current: -32768 mA",
        " Boot counter:    42",
        " Checksum: A5 HEX",
    };
    std::vector<std::string> texts;
    for (const BeaconField& field : Type1Layout()) {
        texts.push_back(FieldText(field, frame, RegionalSettings{}));
    }
    EXPECT_EQ(texts, expected);
}

struct EdgeCase {
    int label;
    int offset;
    const char* bytes;
    // A std::string and not a char pointer, because the call sign case contains a zero byte. Its
    // length is given as 18: 12 characters of caption and 6 of call sign.
    std::string text;
};

TEST(FieldText, ReadsEachFieldByItsLayout) {
    // The cases sit at the limits of each type. FF 7F and 00 80 are the largest and smallest
    // signed values, 3276.7 and -3276.8 with one decimal. The satellite time is unsigned, so FF FF
    // FF FF falls in 2106, shown as 06, and midnight is shown as a date without a time. Small
    // numbers are padded with blanks to the width of large ones.
    const EdgeCase cases[] = {
        {3, 22, "FF FF", " Frame number:  65535"},
        {3, 22, "01 00", " Frame number:      1"},
        {7, 24, "C8", " Message type: 200"},
        {8, 25, "01", " Transmission power: 100 mW"},
        {8, 25, "FF", " Transmission power: 100 mW"},
        {9, 26, "00 00 00 00", " Satellite time: 1/1/70 UTC"},
        {9, 26, "FF FF FF FF", " Satellite time: 2/7/06 6:28:15 am UTC"},
        {10, 30, "FF 7F",
         " OBC temperature: 3276.7 \xB0"
         "C"},
        {10, 30, "00 80",
         " OBC temperature: -3276.8 \xB0"
         "C"},
        {10, 30, "FB FF",
         " OBC temperature: -0.5 \xB0"
         "C"},
        {22, 40, "FF FF", " Radiation: 655.35 \xB5Sv/h"},
        {22, 40, "05 00", " Radiation: 0.05 \xB5Sv/h"},
        {23, 42, "D2 04", " Bus voltage: 1.234 V"},
        {27, 50, "D2 04", " Solar bus voltage: 1.234 V"},
        {24, 44, "FF FF", " Bus current:    -1 mA"},
        {29, 54, "FF 7F", " Boot counter: 32767"},
        {30, 56, "00", " Checksum: 00 HEX"},
        {15, 6, "00", "dest_ssid: 00"},
        {6, 16, "00 01 7F 80 FF 20", std::string(" Call sign: \x00\x01\x7F\x80\xFF ", 18)},
    };
    for (const auto& c : cases) {
        ByteVector frame = Beacon();
        const ByteVector bytes = Hex(c.bytes);
        // The bytes overwrite part of a complete beacon, so the frame keeps its 57 bytes; `offset`
        // plus their count must stay within it.
        std::copy(bytes.begin(), bytes.end(), frame.begin() + c.offset);
        EXPECT_EQ(LabelText(c.label, frame), c.text) << "Label" << c.label << " " << c.bytes;
    }
}

// The labels a decode sets before the first field it cannot read, and the
// message of that failure (empty when it reads to the end).
struct Decoded {
    std::vector<std::string> texts;
    std::string failure;
};

// Stops at the first ConvertError and keeps the texts made until then. Any other exception passes
// through and fails the test.
Decoded Decode(const ByteVector& frame) {
    Decoded decoded;
    try {
        for (const BeaconField& field : Type1Layout()) {
            decoded.texts.push_back(FieldText(field, frame, RegionalSettings{}));
        }
    } catch (const ConvertError& e) {
        decoded.failure = e.what();
    }
    return decoded;
}

// Cuts the sample beacon to its first `n` bytes. Above 57 it would append zero bytes instead.
ByteVector FirstBytes(std::size_t n) {
    ByteVector frame = Beacon();
    frame.resize(n);
    return frame;
}

TEST(FieldText, ShortFramesStopAtTheFirstFieldWithNoByte) {
    // The message shows the hex prefix with no digits after it, which is what a missing byte
    // leaves to convert.
    const std::string failure = "'$' is not a valid integer value";

    const Decoded twenty = Decode(FirstBytes(20));
    // Twenty bytes hold both SSIDs, control and protocol, yet no label is set: the satellite time
    // is read first and needs byte 26.
    EXPECT_TRUE(twenty.texts.empty());
    EXPECT_EQ(twenty.failure, failure);

    // Byte 26 alone gives the satellite time; the OBC temperature stops it.
    const Decoded twentySeven = Decode(FirstBytes(27));
    ASSERT_EQ(twentySeven.texts.size(), 9u);
    // The one byte present is F5, 245 seconds after the start of 1970, which is 4 minutes and 5
    // seconds past midnight.
    EXPECT_EQ(twentySeven.texts[0], " Satellite time: 1/1/70 12:04:05 am UTC");
    EXPECT_EQ(twentySeven.failure, failure);

    // Byte 30 alone gives the OBC temperature; the battery temperature stops it.
    const Decoded thirtyOne = Decode(FirstBytes(31));
    ASSERT_EQ(thirtyOne.texts.size(), 10u);
    EXPECT_EQ(thirtyOne.texts.back(),
              " OBC temperature:  2.5 \xB0"
              "C");
    EXPECT_EQ(thirtyOne.failure, failure);

    ByteVector lowByteOnly = FirstBytes(31);
    lowByteOnly[30] = 0xFF;  // a signed field's low byte alone is 0 to 255
    // FF alone is 255 and shows 25.5. With a second FF behind it the same field would be -1 and
    // show -0.1.
    EXPECT_EQ(Decode(lowByteOnly).texts.back(),
              " OBC temperature: 25.5 \xB0"
              "C");

    for (std::size_t size : {55u, 56u}) {
        SCOPED_TRACE(std::to_string(size) + " bytes");
        const Decoded decoded = Decode(FirstBytes(size));
        EXPECT_EQ(decoded.failure, "");
        ASSERT_EQ(decoded.texts.size(), Type1Layout().size());
        // The checksum at byte 56 is missing in both sizes. Unlike a missing number it does not
        // throw: its text is left without digits and the decode runs to the end.
        EXPECT_EQ(decoded.texts.back(), " Checksum:  HEX");
    }
    // In 55 bytes the boot counter has just its low byte, 2A, which is enough for 42. Index 21 is
    // the last but one of the 23 fields.
    EXPECT_EQ(Decode(FirstBytes(55)).texts[21], " Boot counter:    42");
}

TEST(FieldText, BytesAfterTheLayoutChangeNothing) {
    ByteVector longer = Beacon();
    longer.resize(70, 0xEE);
    EXPECT_EQ(Decode(longer).texts, Decode(Beacon()).texts);
}

TEST(FieldText, CallSignStopsAtItsFirstMissingByte) {
    // Bytes 16 and 17 are there, but the result is an error and not the partial call sign "VE".
    EXPECT_THROW(LabelText(6, FirstBytes(18)), ConvertError);
    EXPECT_EQ(LabelText(6, FirstBytes(22)), " Call sign: VELKOR");
}

TEST(FieldRaw, IsTheValueTheTextShows) {
    const ByteVector frame = Beacon();
    // Raw values are whole numbers before scaling: 25 for 2.5 degrees, 150 for 1.50 and 0 for a
    // power of 1 W. The 0 at label 6 is a placeholder, since a call sign has no raw value.
    const std::pair<int, std::int64_t> cases[] = {
        {9, 1725451509}, {15, 0x60}, {6, 0},      {3, 12345},   {7, 1},   {8, 0},     {10, 25},
        {11, -200},      {22, 150},  {23, 65535}, {25, -25536}, {27, -1}, {30, 0xA5},
    };
    for (const auto& [label, raw] : cases) {
        SCOPED_TRACE("Label" + std::to_string(label));
        if (label == 6) {
            EXPECT_EQ(FieldRaw(Field(label), frame), std::nullopt);
        } else {
            EXPECT_EQ(FieldRaw(Field(label), frame), raw);
        }
    }
    EXPECT_EQ(FieldRaw(Field(10), FirstBytes(31)), 25);
    EXPECT_EQ(FieldRaw(Field(11), FirstBytes(31)), std::nullopt);
    // Here the raw value is absent although FieldText still gives a checksum text without digits.
    EXPECT_EQ(FieldRaw(Field(30), FirstBytes(56)), std::nullopt);
}

// FieldRaw computes from the bytes what FieldText reads from their hex text:
// both must agree on every field of frames of every length.
TEST(FieldRaw, AgreesWithTheTextReadingOnAnyFrame) {
    // The fixed seed gives the same frames in every run, so a failure can be repeated. Twenty
    // frames of each length from 0 to 70 run from an empty frame to 13 bytes past the layout.
    std::mt19937 random(20240904);
    const RegionalSettings defaults;
    for (std::size_t size = 0; size <= 70; ++size) {
        for (int round = 0; round < 20; ++round) {
            ByteVector frame(size);
            for (auto& byte : frame) byte = static_cast<std::uint8_t>(random());
            for (const BeaconField& field : Type1Layout()) {
                if (field.kind == FieldKind::CallSign) continue;
                const auto raw = FieldRaw(field, frame);
                // For these kinds a missing value must make FieldText throw. Header bytes and the
                // power are left out, because their text may be built without the byte.
                const bool numeric =
                    field.kind != FieldKind::HeaderByte && field.kind != FieldKind::Power;
                if (!raw) {
                    if (numeric) {
                        EXPECT_THROW(FieldText(field, frame, defaults), ConvertError)
                            << "Label" << field.label << ", " << size << " bytes";
                    }
                    continue;
                }
                // Builds the expected text again from the raw value. With one decimal, a raw 25
                // becomes 2.5 and is then padded to the field's width.
                std::string value;
                if (field.kind == FieldKind::SatelliteTime) {
                    value = DateTimeText(UnixDateTime(*raw), defaults);
                } else if (numeric) {
                    value =
                        FixedText(*raw * ScaleFactor(field.decimals), field.width, field.decimals);
                } else if (field.kind == FieldKind::Power) {
                    value = *raw == 0 ? "1 W" : "100 mW";
                } else {
                    value = HexByteText(static_cast<std::uint8_t>(*raw));
                }
                // An assertion that ends the test, so one wrong rule does not report a failure for
                // each of the many frames that follow.
                ASSERT_EQ(FieldText(field, frame, defaults), field.before + value + field.after)
                    << "Label" << field.label << ", " << size << " bytes";
            }
        }
    }
}

TEST(MessageType, IsByte24) {
    EXPECT_EQ(MessageType(FirstBytes(25)), 1);
    ByteVector typeOnly(25, 0x00);
    // The other bytes are zero, so 200 can come from byte 24 alone; a signed reading of C8 would
    // give -56.
    typeOnly[24] = 0xC8;
    EXPECT_EQ(MessageType(typeOnly), 200);
    try {
        MessageType(FirstBytes(24));
        // Without this line a call that returned normally would let the test pass.
        ADD_FAILURE() << "read a missing byte";
    } catch (const ConvertError& e) {
        EXPECT_STREQ(e.what(), "'$' is not a valid integer value");
    }
}

}  // namespace
}  // namespace velkor
