// SPDX-License-Identifier: GPL-3.0-or-later
// The Open command on an arbitrary file, then the frame selector stepped up
// through every frame and back down, as a user would. Whatever the file holds:
// no crash, no hang, no undefined behaviour, only the failures a user can be
// shown, and the window's state consistent after every command.

#include <optional>
#include <string>

#include "Unit1.h"
#include "failure.h"
#include "framelists.h"
#include "numtext.h"
#include "support.h"

namespace velkor::fuzz {
namespace {

const std::string kMissingByteMessage = "'$' is not a valid integer value";
const std::string kBeyondEndMessage = "Read beyond end of file";

class FileDialog : public TForm1Host {
  public:
    std::string path;
    std::optional<std::string> OpenDialogExecute(const std::string&) override { return path; }
};

// Runs a command as the event loop does; gives the failure's message, if any.
template <typename Command>
std::optional<std::string> Run(Command command) {
    try {
        command();
        return std::nullopt;
    } catch (const Failure& failure) {
        return failure.what();
    }
}

void CheckOpened(const TForm1& form, const std::optional<std::string>& failure, std::size_t size,
                 const std::string& path) {
    const CaptureFrames& frames = form.Frames;
    FUZZ_CHECK(form.Edit1.Text() == path);
    if (failure) {
        FUZZ_CHECK(*failure == kBeyondEndMessage || *failure == kMissingByteMessage);
        const bool readComplete = *failure != kBeyondEndMessage;
        // The satellite frames stay escaped unless the whole capture was read.
        const FrameList& filed = readComplete ? frames.DecodedFrames : frames.SatFrames;
        const FrameList& unfilled = readComplete ? frames.SatFrames : frames.DecodedFrames;
        FUZZ_CHECK(frames.FrameCount == static_cast<std::int32_t>(filed.Size()));
        FUZZ_CHECK(unfilled.Size() == 0);
        // The running count, once a satellite frame has been filed.
        if (!readComplete && frames.FrameCount > 0)
            FUZZ_CHECK(form.Label4.Text() == DecimalText(frames.FrameCount));
        // A failed reading leaves nothing to export.
        if (!readComplete) FUZZ_CHECK(!form.Writehexfile1.Enabled());
        return;
    }
    FUZZ_CHECK(frames.FrameCount == static_cast<std::int32_t>(frames.DecodedFrames.Size()));
    FUZZ_CHECK(frames.SatFrames.Size() == 0);
    if (size == 0) {
        FUZZ_CHECK(form.Label5.Text() == path + "   is not a valid file !");
    } else if (frames.FrameCount == 0) {
        FUZZ_CHECK(form.Label5.Text() == "  This KSS file is not from VELKOR !  ");
    } else {
        FUZZ_CHECK(form.Label4.Text() == CountText(frames.FrameCount));
        FUZZ_CHECK(form.CurrentFrame == 1 && form.Label1.Text() == "1");
        FUZZ_CHECK(form.UpDown1.Visible() == (frames.FrameCount != 1));
        FUZZ_CHECK(form.Writehexfile1.Enabled());
    }
    FUZZ_CHECK(form.Writehexfile1.Enabled() == (frames.FrameCount > 0));
}

// One click of the selector and what must hold after it.
void Step(TForm1& form, UpDownButton button, bool readComplete) {
    const bool writeWasEnabled = form.Writehexfile1.Enabled();
    bool moved = false;
    const auto failure = Run([&] { moved = form.UpDown1.Click(button); });
    if (failure) FUZZ_CHECK(*failure == kMissingByteMessage);
    if (writeWasEnabled == false) FUZZ_CHECK(!form.Writehexfile1.Enabled());
    if (!moved) return;
    FUZZ_CHECK(form.CurrentFrame == form.UpDown1.Position());
    FUZZ_CHECK(form.Label1.Text() == DecimalText(form.CurrentFrame));
    const CaptureFrames& frames = form.Frames;
    if (!readComplete) return;
    FUZZ_CHECK(form.CurrentFrame >= 1 && form.CurrentFrame <= frames.FrameCount);
    const Bytes frame = frames.DecodedFrames.Entry(static_cast<std::size_t>(form.CurrentFrame - 1));
    if (failure) return;
    FUZZ_CHECK(frame.size() > 24);
    if (frame[24] == 1) return;
    FUZZ_CHECK(form.Label7.Text() ==
               " Message type: " + FixedText(frame[24], 2, 0) + "      Decoding not implemented.");
    FUZZ_CHECK(!form.Writehexfile1.Enabled());
}

void ReplaySelector(TForm1& form, bool readComplete) {
    if (!form.UpDown1.Visible()) return;
    const std::int32_t steps = std::min(form.Frames.FrameCount, 2000) + 1;
    for (std::int32_t i = 0; i < steps; ++i) Step(form, UpDownButton::Up, readComplete);
    if (readComplete && form.Frames.FrameCount <= 2000)
        FUZZ_CHECK(form.CurrentFrame == form.Frames.FrameCount);
    for (std::int32_t i = 0; i < steps; ++i) Step(form, UpDownButton::Down, readComplete);
    if (readComplete) FUZZ_CHECK(form.CurrentFrame == 1);
}

}  // namespace
}  // namespace velkor::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velkor;
    using namespace velkor::fuzz;
    static MemoryFile file;
    FileDialog host;
    host.path = file.Hold(Bytes(data, size));
    TForm1 form(host, RegionalSettings{});
    form.FormShow();

    const auto failure = Run([&] { form.OpenKSSfile1Click(); });
    CheckOpened(form, failure, size, host.path);
    const std::int32_t count = form.Frames.FrameCount;
    ReplaySelector(form, failure != kBeyondEndMessage);

    // A second Open of the same file starts afresh and comes to the same.
    FUZZ_CHECK(Run([&] { form.OpenKSSfile1Click(); }) == failure);
    FUZZ_CHECK(form.Frames.FrameCount == count);
    CheckOpened(form, failure, size, host.path);
    return 0;
}
