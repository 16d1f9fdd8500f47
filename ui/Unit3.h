// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// TForm3, the Help window.

#include <string>
#include <vector>

namespace velkor {

class TForm3 {
  public:
    static constexpr const char* kCaption = " Help";
    static constexpr int kClientWidth = 478;
    static constexpr int kClientHeight = 316;

    // Memo1's lines; the user may change them until the next showing.
    std::vector<std::string> Memo1;

    // The show event: rebuilds the help text.
    void FormShow();
};

}  // namespace velkor
