// SPDX-License-Identifier: GPL-3.0-or-later
#include "warnings.h"

#include <gtest/gtest.h>

namespace velkor {
namespace {

// Notes in turn, with what each says now, then what the period's count says.
TEST(WarningThrottle, SaysTheFirstOfEachKindAndCountsTheRest) {
    struct Note {
        const char* message;
        std::uint64_t count;
        bool said;
    };
    struct Case {
        const char* what;
        std::vector<Note> notes;
        std::vector<std::string> heldBack;
    };
    const std::vector<Case> cases = {
        {"one warning", {{"a", 1, true}}, {}},
        {"none of a kind", {{"a", 0, false}, {"a", 1, true}}, {}},
        {"the same three times",
         {{"a", 1, true}, {"a", 1, false}, {"a", 1, false}},
         {"a (2 more)"}},
        {"several at once", {{"a", 5, true}}, {"a (4 more)"}},
        {"two kinds",
         {{"b", 1, true}, {"a", 1, true}, {"b", 2, false}, {"a", 1, false}},
         {"a (1 more)", "b (2 more)"}},
    };
    for (const Case& c : cases) {
        WarningThrottle throttle;
        for (const Note& note : c.notes) {
            EXPECT_EQ(throttle.Note(note.message, note.count), note.said) << c.what;
        }
        EXPECT_EQ(throttle.HeldBack(), c.heldBack) << c.what;
        EXPECT_EQ(throttle.HeldBack(), std::vector<std::string>{}) << c.what << ", said once";
    }
}

// A kind said once stays counted: later periods say counts, never the
// warning alone again.
TEST(WarningThrottle, AKindOnceSaidIsOnlyCountedAfterwards) {
    WarningThrottle throttle;
    EXPECT_TRUE(throttle.Note("a"));
    EXPECT_EQ(throttle.HeldBack(), std::vector<std::string>{});
    EXPECT_FALSE(throttle.Note("a"));
    EXPECT_EQ(throttle.HeldBack(), std::vector<std::string>{"a (1 more)"});
}

}  // namespace
}  // namespace velkor
