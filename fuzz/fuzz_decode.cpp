// SPDX-License-Identifier: GPL-3.0-or-later
// The type-1 decoder and the reception time on arbitrary frames and time-stamp
// lines: field by field through the beacon table, and as the main window runs
// them (calcula, ShowRxDate and the selector's dispatch). The only failure
// allowed is the conversion failure of a field with no byte in the frame.

#include <algorithm>
#include <string>

#include "Unit1.h"
#include "beacon.h"
#include "capture.h"
#include "failure.h"
#include "hextext.h"
#include "rxdate.h"
#include "support.h"

namespace velkor::fuzz {
namespace {

const std::string kMissingByte = "'$' is not a valid integer value";

bool IsNumeric(FieldKind kind) {
    return kind != FieldKind::HeaderByte && kind != FieldKind::Power;
}

void CheckFields(Bytes frame, const RegionalSettings& settings) {
    for (const BeaconField& field : Type1Layout()) {
        const auto first = static_cast<std::size_t>(field.firstByte);
        try {
            const std::string text = FieldText(field, frame, settings);
            FUZZ_CHECK(!IsNumeric(field.kind) || first < frame.size());
            FUZZ_CHECK(text.starts_with(field.before) && text.ends_with(field.after));
        } catch (const ConvertError& error) {
            FUZZ_CHECK(error.what() == kMissingByte);
            FUZZ_CHECK(IsNumeric(field.kind));
            FUZZ_CHECK(first + static_cast<std::size_t>(field.byteCount) > frame.size());
            FUZZ_CHECK(field.kind == FieldKind::CallSign || first >= frame.size());
        }
    }
    try {
        const int type = MessageType(frame);
        FUZZ_CHECK(frame.size() > std::size_t{kMessageTypeByte} && type == frame[kMessageTypeByte]);
    } catch (const ConvertError& error) {
        FUZZ_CHECK(frame.size() <= std::size_t{kMessageTypeByte} && error.what() == kMissingByte);
    }
}

void CheckRxDate(Bytes line, const RegionalSettings& settings) {
    const std::optional<std::string> text = RxDateText(line, settings);
    const std::optional<std::int64_t> seconds = RxSeconds(line);
    const bool textForm =
        line.size() >= 27 && line[24] == 'U' && line[25] == 'T' && line[26] == 'C';
    FUZZ_CHECK(seconds.has_value() == (line.size() == 8));
    FUZZ_CHECK(text.has_value() == (line.size() == 8 || textForm));
    if (seconds) {
        std::int64_t milliseconds = 0;
        for (std::size_t i = 2; i < 8; ++i) milliseconds = milliseconds << 8 | line[i];
        FUZZ_CHECK(*seconds == milliseconds / 1000);
        FUZZ_CHECK(text->starts_with("RX date: ") && text->ends_with(" UTC"));
    }
    if (textForm) FUZZ_CHECK(*text == "RX date: " + FrameChars(line, 27));
}

class NoDialog : public TForm1Host {
  public:
    std::optional<std::string> OpenDialogExecute(const std::string&) override { return {}; }
};

// Runs a handler; true when it ran to its end. Any failure but a missing
// byte's is a fault.
template <typename Handler>
bool Completes(Handler handler) {
    try {
        handler();
        return true;
    } catch (const ConvertError& error) {
        FUZZ_CHECK(error.what() == kMissingByte);
        return false;
    }
}

// One satellite frame (its prefix put in place) stamped by the line before it,
// decoded as the Open command and the selector decode it.
void CheckWindow(Bytes stampLine, Bytes frameBytes, const RegionalSettings& settings) {
    std::vector<std::uint8_t> escaped(frameBytes.begin(), frameBytes.end());
    escaped.resize(std::max<std::size_t>(escaped.size(), 12));
    std::copy(std::begin(kSatellitePrefix), std::end(kSatellitePrefix), escaped.begin() + 7);

    // (a time-stamp line can itself look like a satellite frame: then there
    // would be two frames)
    const bool stampIsSatellite =
        stampLine.size() >= 12 &&
        std::equal(std::begin(kSatellitePrefix), std::end(kSatellitePrefix), stampLine.begin() + 7);
    if (stampIsSatellite) return;

    NoDialog host;
    TForm1 form(host, settings);
    form.Frames.FileFrame(kStampCommand, stampLine);
    form.Frames.FileFrame(0x00, escaped);
    form.Frames.UnescapingPass();
    FUZZ_CHECK(form.Frames.FrameCount == 1);
    form.CurrentFrame = 1;
    const Bytes frame = form.Frames.DecodedFrames.Entry(0);

    form.Label20.SetText("");
    const bool decoded = Completes([&] { form.calcula(); });
    FUZZ_CHECK(decoded == (frame.size() >= 55));
    FUZZ_CHECK(form.Label20.Text() == RxDateText(stampLine, settings).value_or(""));
    FUZZ_CHECK(form.Label31.Text() == FrameText(SubBytes(frame, 0, 32)));
    if (decoded) {
        for (const BeaconField& field : Type1Layout())
            FUZZ_CHECK(form.LabelNumber(field.label).Text() == FieldText(field, frame, settings));
    }
    form.ShowRxDate();
    FUZZ_CHECK(form.Label20.Text() == RxDateText(stampLine, settings).value_or(""));

    // The selector: up to frame 2 (there is none) and back down to frame 1.
    Completes([&] { form.UpDown1.Click(UpDownButton::Up); });
    FUZZ_CHECK(form.CurrentFrame == form.UpDown1.Position());
    Completes([&] { form.UpDown1.Click(UpDownButton::Down); });
    FUZZ_CHECK(form.CurrentFrame == 1 && form.UpDown1.Position() == 1);
    FUZZ_CHECK(form.Label1.Text() == "1");
}

RegionalSettings SettingsChosenBy(std::uint8_t choice) {
    RegionalSettings settings;
    if (choice & 1) {
        settings.ShortDateFormat = "dddd dd.MMMM.yyyy";
        settings.DateSeparator = '-';
        settings.TwelveHourClock = false;
        settings.HourLeadingZero = true;
    }
    return settings;
}

}  // namespace
}  // namespace velkor::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velkor;
    using namespace velkor::fuzz;
    InputReader input(data, size);
    const RegionalSettings settings = SettingsChosenBy(input.Byte());
    const Bytes stampLine = input.Take(input.Byte() % 40);
    const Bytes frame = input.Rest();
    CheckFields(frame, settings);
    CheckRxDate(stampLine, settings);
    CheckWindow(stampLine, frame, settings);
    return 0;
}
