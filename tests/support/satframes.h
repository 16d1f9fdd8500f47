// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Test fixtures: satellite frames built from readable field values, KISS
// escaping and framing, and time-stamp frames, for captures made in the test.

#include <array>
#include <cstdint>
#include <string>

#include "bytes.h"
#include "fixtures.h"
#include "hextext.h"

namespace velkor::test {

// An AX.25 address field: six call-sign characters shifted left by one bit
// (blank-padded), then the SSID byte.
inline ByteVector Ax25Address(const std::string& callSign, std::uint8_t ssid) {
    ByteVector bytes;
    for (std::size_t i = 0; i < 6; ++i) {
        const char c = i < callSign.size() ? callSign[i] : ' ';
        bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint8_t>(c) << 1));
    }
    bytes.push_back(ssid);
    return bytes;
}

// "SPRKD" is what the satellite's source address starts with (A6 A0 A4 96 88).
inline constexpr const char* kSatelliteCall = "SPRKD1";

// A type-1 beacon's fields; bytes 30 to 55 are thirteen little-endian 16-bit
// words, in layout order (OBC temperature first, boot counter last).
struct Beacon {
    std::string destination = "CQ";
    std::uint8_t destSsid = 0x60;
    std::string source = kSatelliteCall;
    std::uint8_t srcSsid = 0x61;
    std::uint8_t control = 0x03;
    std::uint8_t pid = 0xF0;
    std::string callSign = "VELKOR";
    std::uint16_t frameNumber = 1;
    std::uint8_t messageType = 1;
    std::uint8_t power = 0;
    std::uint32_t satelliteTime = 0;
    std::array<std::uint16_t, 13> words{};
    std::uint8_t checksum = 0xA5;
};

inline void AppendLittleEndian(ByteVector& bytes, std::uint64_t value, int count) {
    for (int i = 0; i < count; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The 57 unescaped bytes of a beacon.
inline ByteVector BeaconBytes(const Beacon& beacon) {
    ByteVector bytes = Join({Ax25Address(beacon.destination, beacon.destSsid),
                             Ax25Address(beacon.source, beacon.srcSsid)});
    bytes.push_back(beacon.control);
    bytes.push_back(beacon.pid);
    for (std::size_t i = 0; i < 6; ++i) {
        bytes.push_back(i < beacon.callSign.size() ? static_cast<std::uint8_t>(beacon.callSign[i])
                                                   : ' ');
    }
    AppendLittleEndian(bytes, beacon.frameNumber, 2);
    bytes.push_back(beacon.messageType);
    bytes.push_back(beacon.power);
    AppendLittleEndian(bytes, beacon.satelliteTime, 4);
    for (std::uint16_t word : beacon.words) AppendLittleEndian(bytes, word, 2);
    bytes.push_back(beacon.checksum);
    return bytes;
}

// C0 becomes DB DC and DB becomes DB DD.
inline ByteVector KissEscape(const ByteVector& bytes) {
    ByteVector escaped;
    for (std::uint8_t byte : bytes) {
        if (byte == 0xC0) {
            escaped.insert(escaped.end(), {0xDB, 0xDC});
        } else if (byte == 0xDB) {
            escaped.insert(escaped.end(), {0xDB, 0xDD});
        } else {
            escaped.push_back(byte);
        }
    }
    return escaped;
}

// A KISS data frame: C0, the command byte, the escaped bytes, C0.
inline ByteVector DataFrame(const ByteVector& ax25, std::uint8_t command = 0x00) {
    return Join({{0xC0, command}, KissEscape(ax25), {0xC0}});
}

inline ByteVector BeaconFrame(const Beacon& beacon) {
    return DataFrame(BeaconBytes(beacon));
}

// A frame of another station: its source address does not start with "SPRKD".
inline ByteVector OtherStationFrame() {
    return DataFrame(Join({Ax25Address("CQ", 0x60), Ax25Address("PA3XYZ", 0x61), Hex("03 F0 41")}));
}

// A numeric time stamp: 00 00, then 48-bit big-endian milliseconds since 1970.
inline ByteVector StampData(std::uint64_t milliseconds) {
    ByteVector stamp{0x00, 0x00};
    for (int i = 5; i >= 0; --i)
        stamp.push_back(static_cast<std::uint8_t>(milliseconds >> (8 * i)));
    return stamp;
}

// The time-stamp frame of StampData.
inline ByteVector StampFrame(std::uint64_t milliseconds) {
    return Join({{0xC0, 0x09}, StampData(milliseconds), {0xC0}});
}

// A time-stamp frame in text form, e.g. "2024-09-04 12:00:00.500 UTC".
inline ByteVector TextStampFrame(const std::string& text) {
    return Join({{0xC0, 0x09}, ByteVector(text.begin(), text.end()), {0xC0}});
}

// A frame as "[command:data in hex]", for comparing lists of frames.
inline std::string FrameEntry(std::uint8_t command, Bytes data) {
    std::string entry = "[";
    entry += HexByteText(command);
    entry += ':';
    entry += FrameText(data);
    entry += ']';
    return entry;
}

// The same of a whole KISS frame: C0, command, data, C0.
inline std::string FrameEntry(const ByteVector& kissFrame) {
    return FrameEntry(kissFrame[1], Bytes(kissFrame).subspan(2, kissFrame.size() - 3));
}

}  // namespace velkor::test
