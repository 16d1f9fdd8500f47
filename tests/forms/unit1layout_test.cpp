// SPDX-License-Identifier: GPL-3.0-or-later
#include "Unit1Layout.h"

#include <gtest/gtest.h>

#include <tuple>

#include "Unit1.h"

namespace velkor {
namespace {

// Checks the layout table against a real form: row i must carry the name of the form's i-th
// control, and a lookup by name must give that control's rectangle and font. The form's
// constructor takes a host, so this stub stands in and answers the open dialog with an empty
// optional.
class NoHost : public TForm1Host {
  public:
    std::optional<std::string> OpenDialogExecute(const std::string&) override { return {}; }
};

// The window and velkor-dump find every control's place in the one table.
TEST(Unit1Layout, PlacesEveryControlOfTheFormInItsStackingOrder) {
    NoHost host;
    const TForm1 form(host, RegionalSettings{});
    // Stops the test on unequal sizes, since the loop indexes the table by the form's count.
    ASSERT_EQ(Unit1Layout().size(), form.Controls().size());
    for (std::size_t i = 0; i < form.Controls().size(); ++i) {
        EXPECT_EQ(Unit1Layout()[i].name, form.Controls()[i]->Name()) << "place " << i;
    }
}

TEST(Unit1Layout, PlaceOfFindsAControlByItsName) {
    const ControlPlace hexLine = PlaceOf("Label31");
    EXPECT_EQ(std::tuple(hexLine.left, hexLine.top, hexLine.width, hexLine.height),
              std::tuple(24, 512, 35, 12));
    EXPECT_EQ(hexLine.font, FontRole::Hex);
    // A name without a place gives a rectangle of zeros, not an exception.
    const ControlPlace unknown = PlaceOf("Label34");
    EXPECT_EQ(std::tuple(unknown.left, unknown.top, unknown.width, unknown.height),
              std::tuple(0, 0, 0, 0));
}

}  // namespace
}  // namespace velkor
