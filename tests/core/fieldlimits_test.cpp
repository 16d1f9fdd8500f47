// SPDX-License-Identifier: GPL-3.0-or-later
#include "fieldlimits.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "fixtures.h"

namespace velkor {
namespace {

// Looks a field up by its column name. A misspelt name throws, so the test fails with that name in
// the message instead of dereferencing a null pointer.
const BeaconField& Field(const char* column) {
    const BeaconField* field = FieldByColumn(column);
    if (field == nullptr) throw std::logic_error(std::string("no field ") + column);
    return *field;
}

// A bound belongs to the milder side: 40 is still green and 50 still yellow, and only a value
// beyond it changes the state. BoundPassed names the bound of the state reached, so 50.1, which is
// past both 40 and 50, gives "above 50". A bound that is not set is never passed, so -1000 is
// green when only high bounds exist.
TEST(Limits, StateOfAValueIsRedPastRedYellowPastYellowAndGreenOnABound) {
    const Limits battery{-10.0, 0.0, 40.0, 50.0};
    const Limits highOnly{std::nullopt, std::nullopt, 1.0, 2.5};
    const struct {
        // A reference may stand here even for the temporary Limits{} of the last row: braces
        // around an aggregate extend the temporary's life to that of the array.
        const Limits& limits;
        double value;
        LimitState state;
        const char* passed;
    } cases[] = {
        {battery, -10.1, LimitState::Red, "below -10"},
        {battery, -10, LimitState::Yellow, "below 0"},
        {battery, -0.1, LimitState::Yellow, "below 0"},
        {battery, 0, LimitState::Green, ""},
        {battery, 40, LimitState::Green, ""},
        {battery, 40.1, LimitState::Yellow, "above 40"},
        {battery, 50, LimitState::Yellow, "above 40"},
        {battery, 50.1, LimitState::Red, "above 50"},
        {highOnly, -1000, LimitState::Green, ""},
        {highOnly, 1.01, LimitState::Yellow, "above 1"},
        {highOnly, 3.04, LimitState::Red, "above 2.5"},
        {Limits{}, 1e9, LimitState::Green, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(StateOf(c.limits, c.value), c.state);
        EXPECT_EQ(BoundPassed(c.limits, c.value), c.passed);
    }
}

// The text mixes the forms a file may take: comment and blank lines, leading spaces, a trailing
// comment with a CRLF ending, no spaces around the equals sign, and an exponent. A named field has
// all four bounds replaced, so a dash removes a bound and does not keep the built-in one.
TEST(Limits, AFileOverridesTheFieldsItNamesAndKeepsTheBuiltInLimitsOfTheOthers) {
    LimitsTable limits;
    const Limits builtInObc = limits.Of(Field("obc_temp_c"));
    // Without a built-in bound on this field, the later check that it was kept would compare
    // nothing with nothing.
    ASSERT_TRUE(builtInObc.Any());
    limits.Apply(
        "# the team's limits\n"
        "\n"
        "  battery_temp_c = -2 0 40 45   # tighter after the thermal test\r\n"
        "radiation_usv_h=- - 0.5 -\n"
        "boot_counter = - - - 1e3\n",
        "limits.conf");
    EXPECT_EQ(limits.Of(Field("battery_temp_c")), (Limits{-2.0, 0.0, 40.0, 45.0}));
    EXPECT_EQ(limits.Of(Field("radiation_usv_h")),
              (Limits{std::nullopt, std::nullopt, 0.5, std::nullopt}));
    EXPECT_EQ(limits.Of(Field("boot_counter")), (Limits{{}, {}, {}, 1000.0}));
    EXPECT_EQ(limits.Of(Field("obc_temp_c")), builtInObc);
    // Judged: every measurement with a bound, in layout order; the boot
    // counter only now that it has one.
    std::vector<std::string> judged;
    for (const BeaconField* field : limits.JudgedFields()) judged.emplace_back(field->column);
    EXPECT_EQ(judged.front(), "transmission_power_w");
    EXPECT_EQ(judged.back(), "boot_counter");
    EXPECT_EQ(judged.size(), 14u);
}

TEST(Limits, ABadLineNamesTheFileTheLineAndWhatIsWrongAndChangesNothing) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"battery_temp_c = -10 0 40\n",
         "limits.conf:1: battery_temp_c needs four bounds (RED_LOW YELLOW_LOW YELLOW_HIGH "
         "RED_HIGH, '-' for none), not 3"},
        {"# ok\nbattery_temp_c = -10 zero 40 50\n", "limits.conf:2: 'zero' is not a number or '-'"},
        {"battery_temp_c = -10 nan 40 50\n", "limits.conf:1: 'nan' is not a number or '-'"},
        {"battery_temp_c = -10 0,5 40 50\n", "limits.conf:1: '0,5' is not a number or '-'"},
        {"battery_temp_c = 50 40 0 -10\n",
         "limits.conf:1: battery_temp_c's bounds must rise from RED_LOW to RED_HIGH"},
        {"battery_temp_c = - 10 - 5\n",
         "limits.conf:1: battery_temp_c's bounds must rise from RED_LOW to RED_HIGH"},
        {"battery_temp\n",
         "limits.conf:1: expected FIELD = RED_LOW YELLOW_LOW YELLOW_HIGH RED_HIGH"},
        {"battery_temp = 1 2 3 4\n", "limits.conf:1: no field is named 'battery_temp'"},
        {"call_sign = 1 2 3 4\n", "limits.conf:1: call_sign holds no value to judge"},
        {"frame_number = 1 2 3 4\n", "limits.conf:1: frame_number holds no value to judge"},
        {"obc_temp_c = - - 60 70\n\nobc_temp_c = - - 50 70\n",
         "limits.conf:3: obc_temp_c is given twice, first on line 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        LimitsTable limits;
        const LimitsTable before = limits;
        try {
            limits.Apply(c.text, "limits.conf");
            // Reached only when Apply() accepts the text, which would otherwise go unnoticed if
            // the table stayed the same.
            ADD_FAILURE() << "taken";
        } catch (const LimitsError& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
        // Goes through the whole layout and not just the field named in the text, so a change to
        // any other field shows too.
        for (const BeaconField& field : Type1Layout()) {
            EXPECT_EQ(limits.Of(field), before.Of(field)) << field.column;
        }
    }
}

// Writes text as bytes and returns the path of the file. A name with folders in it relies on the
// caller having created them first.
std::string WriteText(const test::TempDir& folder, const std::string& name,
                      const std::string& text) {
    return folder.Write(name, test::ByteVector(text.begin(), text.end()));
}

// XDG_CONFIG_HOME points into the temporary folder, so the limits of whoever runs the tests play
// no part. The steps build on each other: no user file gives the built-in limits, then the user's
// file counts, then a path given by the caller wins over it.
TEST(Limits, LoadedFromTheFileGivenElseTheUsersFileElseBuiltIn) {
    test::TempDir folder;
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    // Copied before setenv(), which may invalidate the text getenv() points to. Afterwards the old
    // pointer is only compared with null, to tell an unset variable from an empty one.
    const std::string savedConfig = saved != nullptr ? saved : "";
    ::setenv("XDG_CONFIG_HOME", folder.File("config").c_str(), 1);
    const Limits builtIn = LimitsTable().Of(Field("battery_temp_c"));

    EXPECT_EQ(DefaultLimitsPath(), folder.File("config/velkor/limits.conf"));
    EXPECT_EQ(LoadLimits(std::nullopt).Of(Field("battery_temp_c")), builtIn);  // none of the user's
    std::filesystem::create_directories(folder.File("config/velkor"));
    WriteText(folder, "config/velkor/limits.conf", "battery_temp_c = -1 0 1 2\n");
    EXPECT_EQ(LoadLimits(std::nullopt).Of(Field("battery_temp_c")), (Limits{-1.0, 0.0, 1.0, 2.0}));
    const std::string given = WriteText(folder, "team.conf", "battery_temp_c = -5 0 30 35\n");
    // The user's file still exists here with an upper red bound of 2, so reading 35 shows that the
    // given file was used.
    EXPECT_EQ(LoadLimits(given).Of(Field("battery_temp_c")), (Limits{-5.0, 0.0, 30.0, 35.0}));

    const std::string missing = folder.File("missing.conf");
    // The inner catch checks the message and throws again, so that EXPECT_THROW still sees the
    // exception and checks its type. A missing file is an error when the caller names it, unlike a
    // missing user's file.
    EXPECT_THROW(
        try { LoadLimits(missing); } catch (const LimitsError& error) {
            EXPECT_EQ(std::string(error.what()), missing + ": No such file or directory");
            throw;
        },
        LimitsError);
    EXPECT_THROW(LoadLimits(folder.File("config")), LimitsError);  // a folder
    WriteText(folder, "config/velkor/limits.conf", "battery_temp_c = 1\n");
    EXPECT_THROW(LoadLimits(std::nullopt), LimitsError);  // the user's file must be right too

    // The environment belongs to the whole process, so later tests would otherwise see the
    // temporary folder. A variable that was unset is removed again, not set to an empty text.
    if (saved != nullptr) {
        ::setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
    } else {
        ::unsetenv("XDG_CONFIG_HOME");
    }
}

TEST(LimitJudge, EntersAtOnceAndLeavesOnlyPastTheDeadbandSoAHoveringValueDoesNotFlap) {
    // Span 60, deadband 1.2: yellow above 40 is left below 38.8.
    LimitJudge judge(Limits{-10.0, 0.0, 40.0, 50.0});
    // One judge takes all the values in this order, and the state before decides: 39.9 is yellow
    // after 40.1 but green after 38.7. Each bound has its own way back with the same 1.2: the
    // upper red is left below 48.8, the lower red above -8.8 and the lower yellow above 1.2. So
    // 49.5 and -9.5 stay red, 48.7 and -8.7 fall to yellow, and 1.3 is green.
    const struct {
        double value;
        LimitState state;
    } steps[] = {
        {20, LimitState::Green},    {40.1, LimitState::Yellow}, {39.9, LimitState::Yellow},
        {40.2, LimitState::Yellow}, {38.9, LimitState::Yellow}, {38.7, LimitState::Green},
        {39.9, LimitState::Green},  {50.5, LimitState::Red},    {49.5, LimitState::Red},
        {48.7, LimitState::Yellow}, {-11, LimitState::Red},     {-9.5, LimitState::Red},
        {-8.7, LimitState::Yellow}, {1.3, LimitState::Green},
    };
    for (const auto& step : steps) {
        EXPECT_EQ(judge.Judge(step.value), step.state) << step.value;
    }
    // One bound alone: its deadband is 2 % of its size.
    LimitJudge radiation(Limits{std::nullopt, std::nullopt, std::nullopt, 2.5});
    // 2 % of 2.5 is 0.05, so red is left below 2.45: 2.46 stays red and 2.44 is green.
    EXPECT_EQ(radiation.Judge(2.6), LimitState::Red);
    EXPECT_EQ(radiation.Judge(2.46), LimitState::Red);
    EXPECT_EQ(radiation.Judge(2.44), LimitState::Green);
}

// The texts are compared exactly, so padding zeros or an exponent would fail. 8.45 has no exact
// binary form, and its full decimal expansion would be far longer than the text expected here.
TEST(Limits, BoundsAreWrittenAsTheShortestTextThatReadsBack) {
    EXPECT_EQ(BoundText(-10), "-10");
    EXPECT_EQ(BoundText(2.5), "2.5");
    EXPECT_EQ(BoundText(8.45), "8.45");
    EXPECT_EQ(BoundText(0.001), "0.001");
}

}  // namespace
}  // namespace velkor
