// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Captures of a pass for the sharing tests: numbered beacons, each behind its
// own numeric time stamp, as a recording holds them, and the form a SiDS
// server sees of each.

#include <cstdint>
#include <fstream>
#include <string>

#include "fixtures.h"
#include "satframes.h"

namespace velkor::test {

// 2024-09-04T00:00:22.000Z, and one beacon every 10.25 s after it.
inline constexpr std::int64_t kPassStartMillis = 1725408022000;
inline constexpr std::int64_t kBeaconEveryMillis = 10250;

inline std::int64_t BeaconMillis(int number) {
    return kPassStartMillis + (number - 1) * kBeaconEveryMillis;
}

// Beacon `number` (from 1): its frame number tells it apart from the others.
inline ByteVector PassBeacon(int number) {
    Beacon beacon;
    beacon.frameNumber = static_cast<std::uint16_t>(number);
    beacon.satelliteTime = static_cast<std::uint32_t>(number * 10);
    return BeaconBytes(beacon);
}

// Beacons first to last, each behind its stamp, another station's frame
// between them now and then.
inline ByteVector PassBytes(int first, int last) {
    ByteVector bytes;
    for (int number = first; number <= last; ++number) {
        const ByteVector stamp = StampFrame(static_cast<std::uint64_t>(BeaconMillis(number)));
        bytes.insert(bytes.end(), stamp.begin(), stamp.end());
        const ByteVector frame = DataFrame(PassBeacon(number));
        bytes.insert(bytes.end(), frame.begin(), frame.end());
        if (number % 4 == 0) {
            const ByteVector other = OtherStationFrame();
            bytes.insert(bytes.end(), other.begin(), other.end());
        }
    }
    return bytes;
}

inline void AppendTo(const std::string& path, const ByteVector& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// The frame field a server receives for beacon `number`.
inline std::string PassBeaconHex(int number) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (const std::uint8_t byte : PassBeacon(number)) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0x0F];
    }
    return hex;
}

}  // namespace velkor::test
