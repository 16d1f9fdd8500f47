// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace velkor {
namespace {

// Checks the form controls on their own, without a window. Each test builds its control, attaches
// a callback that records into local variables, then acts on the control and compares its state
// and the recorded calls. Labels and edits report changes through Observe, while up-downs and menu
// items run an OnClick handler. The callback has to be attached before the action it is to record,
// and the locals it captures must outlive the control's use.
TEST(Controls, ObserverHearsOfEveryChangeAndOnlyOfChanges) {
    Label label("Label5", "Label5");
    int changes = 0;
    label.Observe([&] { ++changes; });
    // Neither call changes anything: the text is the one given at construction and the label
    // starts hidden.
    label.SetText("Label5");
    label.Hide();
    EXPECT_EQ(changes, 0);
    label.SetText("from:");
    label.Show();
    // The label is already shown, so this second call must not count: the two changes are the new
    // text and the first Show().
    label.Show();
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(label.Text(), "from:");
    EXPECT_TRUE(label.Visible());
}

TEST(Controls, HidingALabelKeepsItsText) {
    Label label("Label7", "Label7");
    label.Show();
    label.SetText(" Message type:  1");
    label.Hide();
    EXPECT_EQ(label.Text(), " Message type:  1");
}

TEST(Controls, EditIsShownAndEmptyAsDesigned) {
    Edit edit("Edit1");
    EXPECT_TRUE(edit.Visible());
    EXPECT_EQ(edit.Text(), "");
    int changes = 0;
    edit.Observe([&] { ++changes; });
    edit.SetText("/caps/pass1.kss");
    EXPECT_EQ(changes, 1);
}

TEST(Controls, UpDownStepsOneAtATimeAndAStepPastEitherEndRunsNothing) {
    struct Case {
        std::int32_t position;
        UpDownButton button;
        bool moves;
        std::int32_t after;
    };
    const Case cases[] = {
        {1, UpDownButton::Up, true, 2},    {2, UpDownButton::Down, true, 1},
        {1, UpDownButton::Down, false, 1}, {5, UpDownButton::Up, false, 5},
        {4, UpDownButton::Up, true, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.button == UpDownButton::Up ? "Up" : "Down") + " from " +
                     std::to_string(c.position));
        UpDown upDown("UpDown1", 1, 5, c.position);
        int runs = 0;
        std::int32_t positionSeen = 0;
        upDown.OnClick([&](UpDownButton) {
            // Reading the position inside the handler tells whether the move came first.
            ++runs;
            positionSeen = upDown.Position();
        });
        EXPECT_EQ(upDown.Click(c.button), c.moves);
        EXPECT_EQ(upDown.Position(), c.after);
        EXPECT_EQ(runs, c.moves ? 1 : 0);
        // The handler runs after the position has moved.
        if (c.moves) {
            EXPECT_EQ(positionSeen, c.after);
        }
    }
}

TEST(Controls, UpDownJumpsWithinItsRangeAndRunsTheHandlerOnceWhenItMoves) {
    // Targets are clamped to 1..5 before deciding whether anything moves: 99 from 2 ends at 5 with
    // one Up, while 6 from 5 clamps to 5 and runs nothing.
    const struct {
        std::int32_t position, target;
        bool moves;
        std::int32_t after;
        UpDownButton button;
    } cases[] = {
        {1, 5, true, 5, UpDownButton::Up},    {5, 1, true, 1, UpDownButton::Down},
        {2, 99, true, 5, UpDownButton::Up},   {4, -7, true, 1, UpDownButton::Down},
        {3, 3, false, 3, UpDownButton::Up},   {5, 6, false, 5, UpDownButton::Up},
        {1, 0, false, 1, UpDownButton::Down},
    };
    for (const auto& c : cases) {
        UpDown upDown("UpDown1", 1, 5, c.position);
        std::vector<std::pair<UpDownButton, std::int32_t>> runs;
        upDown.OnClick([&](UpDownButton button) { runs.emplace_back(button, upDown.Position()); });
        EXPECT_EQ(upDown.JumpTo(c.target), c.moves) << c.position << " to " << c.target;
        EXPECT_EQ(upDown.Position(), c.after) << c.position << " to " << c.target;
        // Holds one copy of the pair when a move is expected and none otherwise, so a surplus or
        // missing run fails as well.
        const std::vector<std::pair<UpDownButton, std::int32_t>> expected(c.moves ? 1 : 0,
                                                                          {c.button, c.after});
        EXPECT_EQ(runs, expected) << c.position << " to " << c.target;
    }
}

TEST(Controls, UpDownRangeIsThirtyTwoBits) {
    // The start lies above the maximum of 100 and must be kept as given. 40000 does not fit a
    // signed 16-bit number, nor 70000 an unsigned one.
    UpDown upDown("UpDown1", 1, 100, 40000);
    upDown.SetMax(70000);
    EXPECT_TRUE(upDown.Click(UpDownButton::Up));
    EXPECT_EQ(upDown.Position(), 40001);
}

TEST(Controls, MenuItemRunsItsHandlerOnlyWhileEnabled) {
    MenuItem item("Writehexfile1", "Write .HEX file", false);
    int runs = 0;
    item.OnClick([&] { ++runs; });
    // A click while disabled is dropped, not saved up: after enabling, the count reaches 1 and not
    // 2.
    item.Click();
    EXPECT_EQ(runs, 0);
    item.SetEnabled(true);
    item.Click();
    EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace velkor
