// SPDX-License-Identifier: GPL-3.0-or-later
#include "Unit2.h"

#include <gtest/gtest.h>

#include <vector>

namespace velkor {
namespace {

// Checks the texts a newly built TForm2 shows, and that link() hands its address exactly once to
// the callback given at construction.
TEST(TForm2, ShowsVersionDateCreditAndAddress) {
    TForm2 form([](const std::string&) {});
    EXPECT_EQ(form.StaticText3.Text(), "V 1.3    04-09-2024");
    const std::string& credit = form.StaticText1.Text();
    EXPECT_EQ(credit.substr(0, 4), "by  ");
    // Together with the check above, this holds the gap after "by" to exactly two spaces.
    EXPECT_NE(credit[4], ' ');
    EXPECT_EQ(credit.substr(credit.size() - 9), "   KELDON");
    // The suffix is nine characters long, so this is the one before it: exactly three spaces
    // precede KELDON.
    EXPECT_NE(credit[credit.size() - 10], ' ');
    EXPECT_EQ(form.StaticText2.Text(), "www.keldon.example.org");
    for (const Label* text : {&form.StaticText3, &form.StaticText1, &form.StaticText2}) {
        EXPECT_TRUE(text->Visible()) << text->Name();
    }
}

TEST(TForm2, LinkOpensTheAddressOfTheHostShown) {
    std::vector<std::string> opened;
    TForm2 form([&](const std::string& url) { opened.push_back(url); });
    form.link();
    // Must stop here on failure, as opened[0] is read next.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], TForm2::AuthorUrl());
    // The same host, without the "www." form that is shown.
    EXPECT_EQ("www." + opened[0], form.StaticText2.Text());
}

}  // namespace
}  // namespace velkor
