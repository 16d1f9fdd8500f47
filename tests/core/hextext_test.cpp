// SPDX-License-Identifier: GPL-3.0-or-later
#include "hextext.h"

#include <gtest/gtest.h>

#include "fixtures.h"

namespace velkor {
namespace {

// Checks the conversions from bytes to upper-case hex: a single byte, a frame with a space after
// every byte, the last included, and bare digits with no spaces. The longer forms are tried both
// as returned text and as text written into a caller's string.
TEST(HexText, ByteIsTwoUpperCaseDigits) {
    const std::pair<std::uint8_t, const char*> cases[] = {
        {0x0A, "0A"}, {0xC0, "C0"}, {0x00, "00"}, {0xFF, "FF"}, {0x9B, "9B"},
    };
    // The cast makes a failure print the byte as a number, not as a character.
    for (const auto& [byte, text] : cases) EXPECT_EQ(HexByteText(byte), text) << int{byte};
}

TEST(HexText, FrameTextIsThreeCharactersAByte) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"82 A0", "82 A0 "},
        {"00 0F F0 DB DC", "00 0F F0 DB DC "},
    };
    for (const auto& [bytes, text] : cases) {
        SCOPED_TRACE(bytes);
        const auto data = test::Hex(bytes);
        EXPECT_EQ(FrameText(data), text);
        // The text already there must survive.
        std::string appended = "x";
        AppendFrameText(appended, data);
        EXPECT_EQ(appended, std::string("x") + text);
    }
}

TEST(HexText, HexDigitsAreTwoCharactersAByte) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"82 A0", "82A0"},
        {"00 0F F0 DB DC 9b", "000FF0DBDC9B"},
    };
    for (const auto& [bytes, text] : cases) {
        SCOPED_TRACE(bytes);
        const auto data = test::Hex(bytes);
        EXPECT_EQ(HexDigitsText(data), text);
        // The spare asterisk must stay, which shows that exactly two characters per byte are
        // written and no terminator follows.
        std::string written(2 * data.size() + 1, '*');
        EXPECT_EQ(WriteHexDigits(written.data(), data), written.data() + 2 * data.size());
        EXPECT_EQ(written, std::string(text) + "*");
    }
}

}  // namespace
}  // namespace velkor
