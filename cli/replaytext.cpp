// SPDX-License-Identifier: GPL-3.0-or-later
// Plain text: the file summary, then for each frame the texts of the visible
// labels in reading order, as the window shows them when the frame is selected.

#include "labeltext.h"
#include "replayformat.h"

namespace velkor {

namespace {

class TextFormat : public ReplayFormat {
  public:
    explicit TextFormat(OutBuffer& out) : printer_(out) {}

    void Shown(DumpEvent event, const TForm1& form, const Reported&) override {
        if (event == DumpEvent::Open) {
            printer_.Line(form.Edit1.Text());
            // The summary labels do not change from frame to frame: printed once, first.
            for (const Label* label : {&form.Label4, &form.Label5}) printer_.Print(*label);
        }
        printer_.Frame(form);
    }

  private:
    LabelPrinter printer_;
};

}  // namespace

std::unique_ptr<ReplayFormat> MakeReplayText(OutBuffer& out) {
    return std::make_unique<TextFormat>(out);
}

}  // namespace velkor
