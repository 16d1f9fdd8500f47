// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's labels as lines of text, as velkor-dump's text output prints
// them: in reading order, in UTF-8, control codes as visible symbols.

#include <string_view>
#include <vector>

#include "Unit1.h"
#include "outbuffer.h"

namespace velkor {

class LabelPrinter {
  public:
    explicit LabelPrinter(OutBuffer& out) : out_(out) {}

    // A text of the window as one line.
    void Line(std::string_view shownText);
    // The label's text as a line; nothing when the window shows nothing.
    void Print(const Label& label);
    // What the window shows of the selected frame: an empty line, then every
    // visible label but the file summary (Label4, Label5), in reading order.
    void Frame(const TForm1& form);

  private:
    OutBuffer& out_;
    std::vector<const Label*> readingOrder_;  // found at the first frame
};

}  // namespace velkor
