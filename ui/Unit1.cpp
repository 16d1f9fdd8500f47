// SPDX-License-Identifier: GPL-3.0-or-later
#include "Unit1.h"

#include <filesystem>
#include <new>
#include <stdexcept>

#include "beacon.h"
#include "capture.h"
#include "failure.h"
#include "hexfile.h"
#include "hextext.h"
#include "numtext.h"
#include "rxdate.h"

namespace velkor {
namespace {

// Label31 and Label32 each show 32 bytes of the frame: bytes 0 to 63 in all.
constexpr std::size_t kHexLineBytes = 32;

std::string FileNameOf(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

}  // namespace

TForm1::TForm1(TForm1Host& host, RegionalSettings settings)
    : host_(host), settings_(std::move(settings)) {
    controls_ = {&Bevel3,  &Bevel2,  &Bevel1,  &Label4,  &Label1,  &Label2,  &Label3,  &Image1,
                 &Label5,  &Label7,  &Label9,  &Label8,  &Label10, &Label11, &Label20, &Label12,
                 &Label6,  &Label13, &Label14, &Label15, &Label16, &Label17, &Label18, &Label19,
                 &Label21, &Label22, &Label23, &Label24, &Label25, &Label26, &Label27, &Label28,
                 &Label29, &Label30, &Label31, &Label32, &Label33, &Edit1,   &UpDown1};
    labels_ = {&Label1,  &Label2,  &Label3,  &Label4,  &Label5,  &Label6,  &Label7,
               &Label8,  &Label9,  &Label10, &Label11, &Label12, &Label13, &Label14,
               &Label15, &Label16, &Label17, &Label18, &Label19, &Label20, &Label21,
               &Label22, &Label23, &Label24, &Label25, &Label26, &Label27, &Label28,
               &Label29, &Label30, &Label31, &Label32, &Label33};

    OpenKSSfile1.OnClick([this] { OpenKSSfile1Click(); });
    Writehexfile1.OnClick([this] { Writehexfile1Click(); });
    Exit1.OnClick([this] { Exit1Click(); });
    help.OnClick([this] { helpClick(); });
    About1.OnClick([this] { About1Click(); });
    UpDown1.OnClick([this](UpDownButton button) { UpDown1Click(button); });
}

Label& TForm1::LabelNumber(int n) {
    if (n < 1 || n > static_cast<int>(labels_.size())) {
        throw std::out_of_range("no Label" + std::to_string(n));
    }
    return *labels_[n - 1];
}

void TForm1::FormShow() {
    Frames.SatFrames.Clear();
    Frames.DecodedFrames.Clear();
    apaga();
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    if (error) ThrowIoError(error.value(), ".");
    StartDir = current.string();
}

void TForm1::apaga() {
    Image1.Show();
    for (Control* control : std::initializer_list<Control*>{
             &Label2,  &Label3,  &UpDown1, &Label1,  &Label4,  &Label5,  &Label6,  &Label7,
             &Label8,  &Label9,  &Label18, &Label10, &Label11, &Label12, &Label13, &Label14,
             &Label15, &Label16, &Label17, &Label19, &Label20, &Label21, &Label22, &Label23,
             &Label24, &Label25, &Label26, &Label27, &Label28, &Label29, &Label30, &Label31,
             &Label32, &Label33, &Bevel1,  &Bevel2,  &Bevel3}) {
        control->Hide();
    }
}

Bytes TForm1::CurrentFrameBytes() const {
    if (CurrentFrame < 1) return {};
    return Frames.DecodedFrames.Entry(static_cast<std::size_t>(CurrentFrame) - 1);
}

void TForm1::ShowRxDate() {
    // A frame without a usable stamp shows no reception time, rather than
    // leaving the previous frame's under it.
    Label20.SetText(RxDateText(Frames.StampOf(CurrentFrame), settings_).value_or(""));
}

void TForm1::ShowHexLines(Bytes frame) {
    Label33.Show();
    Bevel3.Show();
    Label31.SetText(FrameText(SubBytes(frame, 0, kHexLineBytes)));
    Label31.Show();
    Label32.SetText(FrameText(SubBytes(frame, kHexLineBytes, kHexLineBytes)));
    Label32.Show();
}

void TForm1::calcula() {
    ShowRxDate();
    const Bytes frame = CurrentFrameBytes();
    ShowHexLines(frame);
    // A field that cannot be read ends the decode: its label and the later
    // ones keep what they showed.
    for (const BeaconField& field : Type1Layout()) {
        Label& label = LabelNumber(field.label);
        label.SetText(FieldText(field, frame, settings_));
        // Whether the message type is shown is the caller's choice.
        if (&label != &Label7) label.Show();
    }
}

void TForm1::ShowNotImplemented(int messageType, bool disableWrite) {
    ShowRxDate();
    for (Label* label : {&Label10, &Label11, &Label12, &Label6, &Label3, &Label7, &Label8, &Label9,
                         &Label19, &Label21, &Label22, &Label23, &Label24, &Label25, &Label26,
                         &Label27, &Label28, &Label29, &Label30}) {
        label->Hide();
    }
    Label7.Show();
    Image1.Hide();
    Label7.SetText(" Message type: " + FixedText(messageType, 2, 0) +
                   "      Decoding not implemented.");
    if (disableWrite) Writehexfile1.SetEnabled(false);
    ShowHexLines(CurrentFrameBytes());
}

void TForm1::UpDown1Click(UpDownButton /*button*/) {
    // The whole 32-bit count, so captures of any length can be browsed to the end.
    UpDown1.SetMax(Frames.FrameCount);
    CurrentFrame = UpDown1.Position();
    Label1.SetText(DecimalText(CurrentFrame));
    ShowFrameOfType(MessageType(CurrentFrameBytes()), true);
}

void TForm1::ShowReadingView() {
    for (Control* control : std::initializer_list<Control*>{
             &UpDown1, &Label1, &Label4, &Label5, &Label6, &Label7, &Label8, &Label9, &Label20,
             &Label13, &Label14, &Bevel1, &Bevel2}) {
        control->Show();
    }
    // The command holds the window while it reads: let it show this view first.
    host_.Repaint();
}

void TForm1::ShowMessageView(std::string message) {
    apaga();
    Image1.Hide();
    Label5.Show();
    Writehexfile1.SetEnabled(false);
    Label5.SetText(std::move(message));
}

std::string TForm1::HexPathFor(const std::string& capturePath) const {
    const std::string name = FileNameOf(capturePath);
    return StartDir + "/" + name.substr(0, name.rfind('.')) + ".HEX";
}

bool TForm1::LoadCapture(const std::string& path) {
    // A capture larger than the memory there is fails as one that cannot be
    // opened does, before the loaded capture is given up.
    CaptureLoad load(path);
    HexPath = HexPathFor(path);
    capturePath_ = path;
    if (load.Length() == 0) {
        Frames.Clear();
        return false;
    }
    // StartDir would be made current again here, but the file dialogs of this
    // program never change the current directory, and HexPath does not depend
    // on it.
    Writehexfile1.SetEnabled(true);
    // Label4 shows the count of satellite frames after each frame filed. The
    // window is not redrawn while the file is read, so the count is set once
    // reading stops: the same text, without a label change for every frame.
    bool filed = false;
    const auto showCount = [&] {
        if (filed) Label4.SetText(DecimalText(Frames.FrameCount));
    };
    try {
        load.Into(Frames, [&filed](std::uint64_t) { filed = true; });
    } catch (const Failure&) {
        showCount();
        // Nothing usable was loaded: writing now would put empty lines over an
        // earlier export.
        Writehexfile1.SetEnabled(false);
        throw;
    } catch (const std::bad_alloc&) {
        // The part loaded is given back, so that the window goes on.
        Frames.Clear();
        Writehexfile1.SetEnabled(false);
        throw OutOfMemory();
    }
    showCount();
    return true;
}

void TForm1::ShowFirstFrame() {
    // Frame 1 goes through the same dispatch as a step of the selector, so a
    // frame of another type is not read with the type-1 layout. A frame too
    // short to hold its type goes to the decoder, which reports it.
    const Bytes frame = CurrentFrameBytes();
    const int messageType = frame.size() > kMessageTypeByte ? MessageType(frame) : 1;
    // The Open leaves the Write command enabled: the whole file was loaded.
    ShowFrameOfType(messageType, false);
}

void TForm1::ShowFrameOfType(int messageType, bool disableWrite) {
    if (messageType == 1) {
        calcula();
    } else {
        ShowNotImplemented(messageType, disableWrite);
    }
}

void TForm1::OpenKSSfile1Click() {
    apaga();
    const std::optional<std::string> chosen = host_.OpenDialogExecute(kOpenFilter);
    if (!chosen) return;
    ShowReadingView();
    UpDown1.SetPosition(1);
    Label20.SetText("");
    Edit1.SetText(*chosen);
    if (!LoadCapture(*chosen)) {
        ShowMessageView(*chosen + "   is not a valid file !");
        return;
    }
    Frames.UnescapingPass();
    const bool several = Frames.FrameCount != 1;
    UpDown1.SetVisible(several);
    Label2.SetVisible(several);
    Label1.SetVisible(several);
    if (Frames.FrameCount == 0) {
        ShowMessageView("  This KSS file is not from VELKOR !  ");
        return;
    }
    Label5.SetText(FromToText(Frames.DecodedFrames.Entry(0)));
    Label4.SetText(CountText(Frames.FrameCount));
    CurrentFrame = 1;
    Image1.Hide();
    Label1.SetText("1");
    ShowFirstFrame();
}

void TForm1::Writehexfile1Click() {
    // FormShow could not learn the folder the program was started in (it was
    // removed): there is no folder to write into.
    if (StartDir.empty()) throw Failure(kNoStartDir);
    // A capture named like its own export and lying in StartDir would be
    // replaced by the export: refuse rather than lose the recording.
    std::error_code error;
    if (std::filesystem::equivalent(HexPath, capturePath_, error)) {
        throw IoError(kFileAccessDenied);
    }
    WriteHexFile(HexPath, Frames.DecodedFrames, Frames.FrameCount);
    Edit1.SetText(" Writing " + FileNameOf(HexPath));
}

void TForm1::helpClick() {
    host_.ShowHelp();
}

void TForm1::About1Click() {
    host_.ShowAbout();
}

void TForm1::Exit1Click() {
    host_.CloseMain();
}

}  // namespace velkor
