// SPDX-License-Identifier: GPL-3.0-or-later
#include "Unit2.h"

#include <string>

#include "version.h"

namespace velkor {
namespace {

constexpr const char* kAuthorName = "Jonas Verbeke";
constexpr const char* kCallSign = "KELDON";
// The page is shown with the "www." form of its host name, the way it is
// usually written down, and opened by its bare host name.
constexpr const char* kShownAddress = "www.keldon.example.org";
constexpr const char* kOpenedAddress = "keldon.example.org";

}  // namespace

TForm2::TForm2(std::function<void(const std::string&)> openUrl)
    : StaticText3("StaticText3", std::string("V ") + kVersion + "    " + kReleaseDate),
      StaticText1("StaticText1", std::string("by  ") + kAuthorName + "   " + kCallSign),
      StaticText2("StaticText2", kShownAddress),
      openUrl_(std::move(openUrl)) {
    StaticText3.Show();
    StaticText1.Show();
    StaticText2.Show();
}

std::string TForm2::AuthorUrl() {
    return kOpenedAddress;
}

void TForm2::link() {
    // Whether a browser took the address is not examined.
    if (openUrl_) openUrl_(AuthorUrl());
}

}  // namespace velkor
