// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// TForm1, the main window: its controls, its command handlers and the working
// state of the program.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "controls.h"
#include "datetime.h"
#include "framelists.h"

namespace velkor {

// What the main window needs from the platform around it. The Qt layer and
// the command-line companion each provide one; tests inject answers.
class TForm1Host {
  public:
    virtual ~TForm1Host() = default;
    // The Open dialog with the given filter; the chosen full path, or nothing
    // when cancelled.
    virtual std::optional<std::string> OpenDialogExecute(const std::string& filter) = 0;
    // Draw the window now (the reading view while a file is read).
    virtual void Repaint() {}
    virtual void ShowHelp() {}   // Form3: show and bring to the front
    virtual void ShowAbout() {}  // Form2: show and bring to the front
    virtual void CloseMain() {}  // end the program
};

class TForm1 {
  public:
    static constexpr int kClientWidth = 561;
    static constexpr int kClientHeight = 571;
    static constexpr const char* kCaption = " VELKOR  decoder  V 1.3  by KELDON";
    // The Open dialog's one filter entry: its caption, then the pattern (any letter case).
    static constexpr const char* kOpenFilter = "Kiss files (*.kss)|*.KSS";
    // The Write command's failure when the start folder is unknown.
    static constexpr const char* kNoStartDir =
        "No .HEX file written: the folder the program was started in no longer exists";

    TForm1(TForm1Host& host, RegionalSettings settings);

    // Controls, named as designed.
    Bevel Bevel3{"Bevel3"}, Bevel2{"Bevel2"}, Bevel1{"Bevel1"};
    Label Label4{"Label4", "label4"}, Label1{"Label1", "0"},
        Label2{"Label2", "Choose the frame to be decoded:"}, Label3{"Label3", "Label3"};
    Image Image1{"Image1", true};
    Label Label5{"Label5", "Label5"}, Label7{"Label7", "Label7"}, Label9{"Label9", "Label9"},
        Label8{"Label8", "Label8"}, Label10{"Label10", "Label10"}, Label11{"Label11", "Label11"},
        Label20{"Label20", "Label20"}, Label12{"Label12", "Label12"}, Label6{"Label6", "Label6"},
        Label13{"Label13", "Decoded data"}, Label14{"Label14", "AX.25"},
        Label15{"Label15", "Label15"}, Label16{"Label16", "Label16"}, Label17{"Label17", "Label17"},
        Label18{"Label18", "Label18"}, Label19{"Label19", "Label19"}, Label21{"Label21", "Label21"},
        Label22{"Label22", "Label22"}, Label23{"Label23", "Label23"}, Label24{"Label24", "Label24"},
        Label25{"Label25", "Label25"}, Label26{"Label26", "Label26"}, Label27{"Label27", "Label27"},
        Label28{"Label28", "Label28"}, Label29{"Label29", "Label29"}, Label30{"Label30", "Label30"},
        Label31{"Label31", "Label31"}, Label32{"Label32", "Label32"},
        Label33{"Label33", "KISS decoded HEX data"};
    Edit Edit1{"Edit1"};
    UpDown UpDown1{"UpDown1", 1, 100, 1};

    // MainMenu1
    MenuItem File1{"File1", " File", true};
    MenuItem OpenKSSfile1{"OpenKSSfile1", "Open .KSS file", true};
    MenuItem Writehexfile1{"Writehexfile1", "Write .HEX file", false};
    MenuItem Exit1{"Exit1", "Exit", true};
    MenuItem help{"help", " Help", true};
    MenuItem About1{"About1", " About", true};

    // Label n (1 to 33).
    Label& LabelNumber(int n);
    // Every control of the client area in the designed stacking order.
    const std::vector<Control*>& Controls() const { return controls_; }

    // Handlers and working routines. A handler ends at the first Failure it
    // meets and lets it through; whoever runs it reports it (RunGuarded).
    void FormShow();
    void apaga();
    void calcula();
    void ShowRxDate();
    void OpenKSSfile1Click();
    void Writehexfile1Click();
    void UpDown1Click(UpDownButton button);
    void helpClick();
    void About1Click();
    void Exit1Click();

    // Working state.
    CaptureFrames Frames;
    std::int32_t CurrentFrame = 0;
    std::string StartDir;
    std::string HexPath;

    const RegionalSettings& Settings() const { return settings_; }

  private:
    Bytes CurrentFrameBytes() const;
    void ShowReadingView();
    void ShowMessageView(std::string message);
    void ShowHexLines(Bytes frame);
    void ShowNotImplemented(int messageType, bool disableWrite);
    void ShowFirstFrame();
    // The message-type dispatch of the selector and the Open: type 1 is
    // decoded, any other gets the not-implemented view.
    void ShowFrameOfType(int messageType, bool disableWrite);
    // Opens, files and reads the capture; false when the file is empty.
    bool LoadCapture(const std::string& path);
    std::string HexPathFor(const std::string& capturePath) const;

    TForm1Host& host_;
    RegionalSettings settings_;
    std::vector<Control*> controls_;
    std::vector<Label*> labels_;  // labels_[n - 1] is Label n
    std::string capturePath_;     // the capture HexPath was made from
};

}  // namespace velkor
