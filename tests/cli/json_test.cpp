// SPDX-License-Identifier: GPL-3.0-or-later
// The JSON lines of velkor-dump against the window's own state, event by event.

#include <gtest/gtest.h>

#include "Unit1.h"
#include "cp1252.h"
#include "dump_fixture.h"
#include "guard.h"
#include "json_reader.h"

namespace velkor::test {
namespace {

// Runs velkor-dump once with JSON output, then drives a TForm1 in this process through the same
// events and compares each printed line with the form's state at that moment. Guarded runs a
// handler through RunGuarded and returns the message it reported, or nothing. That result goes to
// ExpectAgrees along with the line and the form. The order matters: a line must be compared before
// the next click changes the form.
std::optional<std::string> Guarded(const std::function<void()>& handler) {
    std::optional<std::string> boxText;
    RunGuarded(handler, [&](const std::string& text) { boxText = text; });
    return boxText;
}

void ExpectAgrees(const std::string& line, const std::string& event, const TForm1& form,
                  const std::optional<std::string>& error) {
    SCOPED_TRACE(line);
    const Json json = JsonReader::Read(line);
    EXPECT_EQ(json["event"].string, event);
    if (error) {
        EXPECT_EQ(json["error"].string, DisplayTextToUtf8(*error));
    } else {
        EXPECT_EQ(json["error"].kind, Json::Kind::Null);
    }
    EXPECT_EQ(json["current_frame"].number, form.CurrentFrame);
    EXPECT_EQ(json["frame_count"].number, form.Frames.FrameCount);
    EXPECT_EQ(json["write_enabled"].boolean, form.Writehexfile1.Enabled());
    const Json& controls = json["controls"];
    // With the counts equal and every control looked up by its name below, the line can neither
    // lack a control nor hold an extra one.
    EXPECT_EQ(controls.members.size(), form.Controls().size());
    for (const Control* control : form.Controls()) {
        SCOPED_TRACE(control->Name());
        const Json& shown = controls[control->Name()];
        EXPECT_EQ(shown["visible"].boolean, control->Visible());
        if (const auto* label = dynamic_cast<const Label*>(control)) {
            // The form's texts are converted before comparing, since the JSON strings are UTF-8.
            EXPECT_EQ(shown["text"].string, DisplayTextToUtf8(label->Text()));
        } else if (const auto* edit = dynamic_cast<const Edit*>(control)) {
            EXPECT_EQ(shown["text"].string, DisplayTextToUtf8(edit->Text()));
        } else if (const auto* upDown = dynamic_cast<const UpDown*>(control)) {
            EXPECT_EQ(shown["position"].number, upDown->Position());
            EXPECT_EQ(shown["min"].number, upDown->Min());
            EXPECT_EQ(shown["max"].number, upDown->Max());
        } else {
            // The one member is "visible", already read above, so nothing else may be printed for
            // other kinds of control.
            EXPECT_EQ(shown.members.size(), 1u);
        }
    }
}

// The pass, then a beacon too short to decode and the pass again: the steps go
// through a type-1 view, the not-implemented view and a failure.
TEST(JsonLines, EachLineAgreesWithTheWindowAfterTheSameEvent) {
    TempDir folder;
    const std::string path =
        folder.Write("pass.kss", Join({PassCapture(), ShortBeacon(), PassCapture()}));
    const DumpRun run = RunDump({"--format=json", "pass.kss"}, folder.Path());
    const std::vector<std::string> lines = Lines(run.out);

    ChosenFile host(path);
    TForm1 form(host, RegionalSettings{});
    // Shown before the file is opened, its result dropped: the first line printed is the one for
    // the open.
    Guarded([&] { form.FormShow(); });
    std::optional<std::string> error = Guarded([&] { form.OpenKSSfile1Click(); });
    // Three frames of the pass, the short beacon and three again make 7. These two are ASSERTs
    // because the lines are indexed below.
    ASSERT_EQ(form.Frames.FrameCount, 7);
    ASSERT_EQ(lines.size(), 7u);  // the Open and one step for each further frame
    ExpectAgrees(lines[0], "open", form, error);
    int failures = 0;
    for (std::size_t step = 1; step < lines.size(); ++step) {
        // `error` is assigned anew on each step, so the steps after the failed one must show a
        // null error again.
        error = Guarded([&] { form.UpDown1.Click(UpDownButton::Up); });
        failures += error.has_value();
        ExpectAgrees(lines[step], "step", form, error);
    }
    // One failed step sets the exit status to 1, yet all 7 lines are there: the program went on to
    // the last frame.
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "velkor-dump: '$' is not a valid integer value.\n");
}

}  // namespace
}  // namespace velkor::test
