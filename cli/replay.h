// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window on a window that is never shown, driven as a user would
// drive it: start-up, Open with the capture chosen in the dialog, steps of the
// frame selector, Write. Each command runs inside the same guard as in the
// window; its failure comes back as the message box text.

#include <optional>
#include <string>

#include "Unit1.h"

namespace velkor {

// The platform around the window: the Open dialog is accepted with one path.
class DumpHost : public TForm1Host {
  public:
    explicit DumpHost(std::string chosenPath) : chosenPath_(std::move(chosenPath)) {}
    std::optional<std::string> OpenDialogExecute(const std::string&) override {
        return chosenPath_;
    }

  private:
    std::string chosenPath_;
};

using Reported = std::optional<std::string>;  // the message box text, if any

class Replay {
  public:
    // `capturePath` as given on the command line.
    Replay(const std::string& capturePath, RegionalSettings settings);

    Reported Start();     // the first showing of the main window
    Reported Open();      // "Open .KSS file"
    Reported StepUp();    // the up arrow of the frame selector
    Reported WriteHex();  // "Write .HEX file" (the caller checks it is enabled)

    const TForm1& Form() const { return form_; }

  private:
    DumpHost host_;
    TForm1 form_;
};

// Label n (1 to 33) of the form; LabelNumber only looks it up.
inline const Label& LabelOf(const TForm1& form, int n) {
    return const_cast<TForm1&>(form).LabelNumber(n);
}

// The dialog's answer for a path typed on the command line: absolute, joined
// to the current directory when relative, symbolic links left as they are.
std::string ChosenPath(const std::string& capturePath);

}  // namespace velkor
