// SPDX-License-Identifier: GPL-3.0-or-later
// JSON Lines: one object after the Open and after each step, holding every
// control of the main window with its visibility and text.

#include <string>

#include "replayformat.h"
#include "tableformat.h"

namespace velkor {

namespace {

// Shown writes the punctuation between members itself, while the private helpers each write one
// member, so adding a control means adding its comma too.
class JsonFormat : public ReplayFormat {
  public:
    explicit JsonFormat(OutBuffer& out) : out_(out) {}

    void Shown(DumpEvent event, const TForm1& form, const Reported& error) override {
        out_.Append(event == DumpEvent::Open ? R"({"event":"open","error":)"
                                             : R"({"event":"step","error":)");
        // The text so far ends at the colon after "error", so a value has to follow in both cases:
        // the message as an escaped string, or a bare null.
        if (error) {
            AppendJsonString(out_, *error);
        } else {
            out_.Append("null");
        }
        Number(",\"current_frame\":", form.CurrentFrame);
        Number(",\"frame_count\":", form.Frames.FrameCount);
        out_.Append(",\"write_enabled\":");
        out_.Append(form.Writehexfile1.Enabled() ? "true" : "false");
        out_.Append(",\"controls\":{");
        // The first control goes without a comma and each later one is preceded by its own, so the
        // list cannot end in a trailing comma.
        Texted(form.Edit1, form.Edit1.Text());
        out_.Append(',');
        Plain(form.Image1);
        for (const Bevel* bevel : {&form.Bevel1, &form.Bevel2, &form.Bevel3}) {
            out_.Append(',');
            Plain(*bevel);
        }
        for (int n = 1; n <= 33; ++n) {
            const Label& label = LabelOf(form, n);
            out_.Append(',');
            Texted(label, label.Text());
        }
        out_.Append(',');
        Selector(form.UpDown1);
        out_.Append("}}\n");
    }

  private:
    void Number(std::string_view key, std::int64_t value) {
        out_.Append(key);
        out_.Append(std::to_string(value));
    }
    // Leaves the control's object open after "visible", so that callers can add members; each of
    // them must write the closing brace. The name is copied without escaping.
    void Open(const Control& control) {
        out_.Append('"');
        out_.Append(control.Name());
        out_.Append(control.Visible() ? R"(":{"visible":true)" : R"(":{"visible":false)");
    }
    void Plain(const Control& control) {
        Open(control);
        out_.Append('}');
    }
    void Texted(const Control& control, std::string_view text) {
        Open(control);
        out_.Append(",\"text\":");
        AppendJsonString(out_, text);
        out_.Append('}');
    }
    void Selector(const UpDown& upDown) {
        Open(upDown);
        Number(",\"position\":", upDown.Position());
        Number(",\"min\":", upDown.Min());
        Number(",\"max\":", upDown.Max());
        out_.Append('}');
    }

    // Borrowed, so the buffer has to outlive this object.
    OutBuffer& out_;
};

}  // namespace

std::unique_ptr<ReplayFormat> MakeReplayJson(OutBuffer& out) {
    return std::make_unique<JsonFormat>(out);
}

}  // namespace velkor
