/*
 * Holds RawValue and WriteScaled to the results of FieldRaw and ScaledText, over random frames and
 * over numbers chosen around changes of digit count and the ends of integer ranges.
 */
#include "csvcells.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "numtext.h"

namespace velkor {
namespace {

TEST(CsvCells, RawValueIsFieldRawForEveryFieldOfFramesOfEveryLength) {
    std::mt19937 random(7);
    std::vector<std::uint8_t> frame;
    for (int k = 0; k < 2000; ++k) {
        // Lengths run from 0 to 63, so a frame may be empty or end in the middle of a field.
        frame.resize(random() % 64);
        for (auto& byte : frame) byte = static_cast<std::uint8_t>(random());
        for (const BeaconField& field : Type1Layout()) {
            if (field.kind == FieldKind::CallSign) continue;
            EXPECT_EQ(RawValue(field, frame), FieldRaw(field, frame))
                << field.column << " of a frame of " << frame.size() << " bytes";
        }
    }
}

TEST(CsvCells, WriteScaledIsScaledText) {
    // INT64_MIN has no positive counterpart in 64 bits, so a plain negation of it would overflow.
    const std::int64_t raws[] = {0,     1,      5,      9,         10,        99,
                                 100,   999,    1000,   1234,      65535,     -1,
                                 -5,    -10,    -100,   -1000,     -32768,    32767,
                                 -1234, 123456, -99999, INT64_MAX, INT64_MIN, 4294967295};
    for (const std::int64_t raw : raws) {
        for (int decimals = -1; decimals <= 4; ++decimals) {
            char text[32];
            // The returned value bounds the string, so text needs no terminator.
            EXPECT_EQ(std::string(text, WriteScaled(text, raw, decimals)),
                      ScaledText(raw, decimals))
                << raw << " with " << decimals;
        }
    }
}

}  // namespace
}  // namespace velkor
