// SPDX-License-Identifier: GPL-3.0-or-later
// Text rows: each satellite frame as the text replay prints a frame of a
// capture, its running number in the selector's label.

#include "textrows.h"

#include <cstdio>

#include "cp1252.h"
#include "dump.h"
#include "guard.h"
#include "kissstream.h"
#include "labeltext.h"
#include "numtext.h"
#include "replay.h"

namespace velkor {

namespace {

class TextRowsFormat : public TableFormat {
  public:
    TextRowsFormat(OutBuffer& out, std::FILE* errors, RegionalSettings settings)
        : out_(out), errors_(errors), printer_(out), form_(host_, std::move(settings)) {}

    void Begin(std::span<const TelemetryColumn>) override { ShowOpenedView(); }

    void Row(const TelemetryRow& row) override {
        Load(row);
        RunGuarded([this] { form_.UpDown1Click(UpDownButton::Up); },
                   [this](const std::string& box) {
                       PrintMessage(out_, errors_, DisplayTextToUtf8(box));
                   });
        form_.Label1.SetText(DecimalText(row.number));
        printer_.Frame(form_);
    }

  private:
    // The controls the Open of a capture of several frames leaves shown:
    // the selector, the frame's header and data panels, no picture.
    void ShowOpenedView() {
        form_.apaga();
        form_.Image1.Hide();
        for (Control* control : std::initializer_list<Control*>{
                 &form_.UpDown1, &form_.Label1, &form_.Label2, &form_.Label6, &form_.Label7,
                 &form_.Label8, &form_.Label9, &form_.Label20, &form_.Label13, &form_.Label14,
                 &form_.Bevel1, &form_.Bevel2}) {
            control->Show();
        }
    }

    // The frame alone in the window's lists, with its time stamp before it,
    // as the Open files a recorded capture.
    void Load(const TelemetryRow& row) {
        CaptureFrames& frames = form_.Frames;
        frames.Clear();
        if (!row.stamp.empty()) frames.FileFrame(kStampCommand, row.stamp);
        escaped_.clear();
        AppendKissEscaped(escaped_, row.frame);
        frames.FileFrame(0x00, escaped_);
        frames.UnescapingPass();
        form_.UpDown1.SetPosition(1);
    }

    OutBuffer& out_;
    std::FILE* errors_;
    LabelPrinter printer_;
    DumpHost host_{""};
    TForm1 form_;
    std::vector<std::uint8_t> escaped_;
};

}  // namespace

std::unique_ptr<TableFormat> MakeTextRowsTable(OutBuffer& out, std::FILE* errors,
                                               RegionalSettings settings) {
    return std::make_unique<TextRowsFormat>(out, errors, std::move(settings));
}

}  // namespace velkor
