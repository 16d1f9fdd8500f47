// SPDX-License-Identifier: GPL-3.0-or-later
#include "Unit3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

namespace velkor {
namespace {

// The prose may be reworded; what must hold is the number of lines, the lines
// that carry numbers (the frequency, the message type) and the Windows-1252
// no-break space that leads the note.
TEST(TForm3, ShowingBuildsTheSeventeenHelpLines) {
    TForm3 form;
    form.FormShow();
    ASSERT_EQ(form.Memo1.size(), 17u);
    std::map<std::size_t, std::string> withNumbers;
    for (std::size_t i = 0; i < form.Memo1.size(); ++i) {
        if (std::ranges::any_of(form.Memo1[i], [](char c) { return c >= '0' && c <= '9'; }))
            withNumbers[i] = form.Memo1[i];
    }
    const std::map<std::size_t, std::string> expected{
        {2, " received from transmisssion on 437.400 MHz in FSK AX.25"},
        {15, "       Obs.: Only message type 1 (satellite info) is implemented."},
    };
    EXPECT_EQ(withNumbers, expected);
    EXPECT_EQ(static_cast<unsigned char>(form.Memo1[13].at(0)), 0xA0) << form.Memo1[13];
}

TEST(TForm3, EachShowingDropsWhatWasTyped) {
    TForm3 form;
    form.FormShow();
    const std::vector<std::string> built = form.Memo1;
    form.Memo1[1] = "typed by the user";
    form.Memo1.push_back("more");
    form.FormShow();
    EXPECT_EQ(form.Memo1, built);
}

}  // namespace
}  // namespace velkor
