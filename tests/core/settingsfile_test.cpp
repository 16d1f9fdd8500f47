// SPDX-License-Identifier: GPL-3.0-or-later
#include "settingsfile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <system_error>

#include "fixtures.h"
#include "trimmed.h"

namespace velkor {
namespace {

// Checks how settings text is read, from raw file bytes down to single trimmed fields.
// ParseSettingLines returns the settings as a list, ForEachSettingLine hands them to a callback as
// it goes, and ReadSettingsText supplies the text they work on. Written flattens each setting to
// `line [key] [value] [text]`, so a case can list plain strings and the brackets show an empty or
// untrimmed field. Failures are caught by hand where the line, the text or the error code matters
// as well as the exception's type.
std::vector<std::string> Written(const std::vector<SettingLine>& settings) {
    std::vector<std::string> lines;
    for (const SettingLine& s : settings) {
        lines.push_back(std::to_string(s.line) + " [" + s.key + "] [" + s.value + "] [" + s.text +
                        "]");
    }
    return lines;
}

TEST(ParseSettingLines, KeysAndValuesTrimmedCommentsAndBlankLinesSkipped) {
    const struct {
        const char* name;
        std::string_view text;
        std::vector<std::string> settings;
    } cases[] = {
        {"empty", "", {}},
        {"one line without its end", "a=1", {"1 [a] [1] [a=1]"}},
        {"blanks, tabs and Windows line ends",
         "  callsign =  PA3XYZ \r\n\tnorad\t=\t43017\r\n",
         {"1 [callsign] [PA3XYZ] [callsign =  PA3XYZ]", "2 [norad] [43017] [norad\t=\t43017]"}},
        {"comments and blank lines keep the numbering",
         "# station\n\n   \n  # indented comment\nkey = value # not a comment\n",
         {"5 [key] [value # not a comment] [key = value # not a comment]"}},
        {"an empty value, and a second =",
         "callsign =\nurl = a=b\n",
         {"1 [callsign] [] [callsign =]", "2 [url] [a=b] [url = a=b]"}},
        {"an empty key", "= x\n", {"1 [] [x] [= x]"}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Written(ParseSettingLines(row.text)), row.settings);
    }
}

TEST(ParseSettingLines, ALineWithoutEqualsSaysWhichAndWhy) {
    try {
        ParseSettingLines("a = 1\n# b\n  just words \n");
        ADD_FAILURE() << "accepted";
    } catch (const SettingsLineError& error) {
        EXPECT_EQ(error.Line(), 3);
        EXPECT_EQ(error.Text(), "just words");
        EXPECT_EQ(std::string(error.what()), "not `key = value`");
    }
}

// A reader that stops at a value it does not take says that line, not a
// later one without `=`.
TEST(ForEachSettingLine, TakesTheLinesBeforeALineWithoutEqualsFirst) {
    std::vector<std::string> taken;
    const auto take = [&taken](const SettingLine& s) {
        taken.push_back(s.key);
        if (s.value == "bad") throw std::runtime_error("line " + std::to_string(s.line));
    };
    EXPECT_THROW(ForEachSettingLine("a = 1\nb = 2\nwords\n", take), SettingsLineError);
    EXPECT_EQ(taken, (std::vector<std::string>{"a", "b"}));
    try {
        ForEachSettingLine("a = bad\nwords\n", take);
        ADD_FAILURE() << "taken";
    } catch (const SettingsLineError&) {
        ADD_FAILURE() << "the later line said first";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "line 1");
    }
}

TEST(ReadSettingsText, ReadsTheFileOrSaysWhyNot) {
    const test::TempDir dir;
    const std::string text = "a = 1\r\nb = 2";
    // The `\r` and the missing last line end must come back unchanged; dropping them is left to
    // the parser.
    EXPECT_EQ(ReadSettingsText(dir.Write("s.conf", test::ByteVector(text.begin(), text.end()))),
              text);
    const std::pair<std::string, int> failing[] = {
        {dir.File("missing.conf"), ENOENT},
        {dir.Path().string(), EISDIR},
    };
    for (const auto& [path, err] : failing) {
        SCOPED_TRACE(path);
        try {
            ReadSettingsText(path);
            ADD_FAILURE() << "read";
        } catch (const std::system_error& error) {
            EXPECT_EQ(error.code().value(), err);
        }
    }
}

TEST(Trimmed, DropsBlanksTabsAndCarriageReturnsAround) {
    // A line feed is not trimmed: `\ta\n` loses its tab and keeps its `\n`. Blanks inside the text
    // stay too.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", ""}, {" \t\r ", ""}, {"a", "a"}, {" a b\t\r", "a b"}, {"\ta\n", "a\n"},
    };
    for (const auto& [text, trimmed] : cases) EXPECT_EQ(Trimmed(text), trimmed) << text;
}

}  // namespace
}  // namespace velkor
