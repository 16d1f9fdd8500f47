// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// TForm2, the About window.

#include <functional>
#include <string>

#include "controls.h"

namespace velkor {

class TForm2 {
  public:
    static constexpr const char* kCaption = " About";
    static constexpr int kClientWidth = 352;
    static constexpr int kClientHeight = 145;

    // `openUrl` hands an address to the system's browser; its result is not examined.
    explicit TForm2(std::function<void(const std::string&)> openUrl);

    Label StaticText3;  // "V 1.3    04-09-2024"
    Label StaticText1;  // the credit line
    Label StaticText2;  // the web address shown

    // The address opened (differs from StaticText2's text only in the host name's form).
    static std::string AuthorUrl();
    void link();

  private:
    std::function<void(const std::string&)> openUrl_;
};

}  // namespace velkor
