// SPDX-License-Identifier: GPL-3.0-or-later
#include "cp1252.h"

#include <gtest/gtest.h>

namespace velkor {
namespace {

TEST(Cp1252, DegreeMicroAndHighBytesBecomeUtf8) {
    EXPECT_EQ(Cp1252ToUtf8(" \xB0"
                           "C"),
              " \xC2\xB0"
              "C");
    EXPECT_EQ(Cp1252ToUtf8("\xB5Sv/h"), "\xC2\xB5Sv/h");
    EXPECT_EQ(Cp1252ToUtf8("\x80"), "\xE2\x82\xAC");
    EXPECT_EQ(Cp1252ToUtf8("\xA0"), "\xC2\xA0");
    EXPECT_EQ(Cp1252ToUtf8("\x81"), "\xC2\x81");
    EXPECT_EQ(Cp1252ToUtf8("\xFF"), "\xC3\xBF");
    EXPECT_EQ(Cp1252ToUtf8("plain"), "plain");
}

// Valid UTF-8 (file paths) stays as it is; any other text is Windows-1252.
TEST(DisplayTextToUtf8, TakesValidUtf8AsItIsAndAnythingElseAsWindows1252) {
    const std::pair<const char*, const char*> cases[] = {
        {"plain", "plain"},
        {" OBC temperature: 23.5 \xB0"
         "C",
         " OBC temperature: 23.5 \xC2\xB0"
         "C"},
        {"/home/j\xC3\xB8rn/pass.kss", "/home/j\xC3\xB8rn/pass.kss"},
        {"j\xC3\xB8rn \xB5", "j\xC3\x83\xC2\xB8rn \xC2\xB5"},  // one invalid byte decides
        {"a\xC3", "a\xC3\x83"},                                // cut short
        {"\xE0\x82\xB0", "\xC3\xA0\xE2\x80\x9A\xC2\xB0"},      // overlong
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},      // a surrogate
        {"\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xE2\x82\xAC\xE2\x82\xAC"},  // past U+10FFFF
        {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},                          // U+10FFFF
        {"\xEF\xBF\xBE", "\xEF\xBF\xBE"},                                  // a noncharacter
        {"\xC2\x81", "\xC2\x81"},
    };
    for (const auto& [text, shown] : cases) EXPECT_EQ(DisplayTextToUtf8(text), shown) << text;
}

}  // namespace
}  // namespace velkor
