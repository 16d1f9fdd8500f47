// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Form3 on the screen: the Help window.

#include "Unit3.h"
#include "companion.h"
#include "platform.h"

class QPlainTextEdit;

namespace velkor::qt {

class HelpWindow : public CompanionWindow {
    Q_OBJECT
  public:
    HelpWindow(const Platform& platform, QWidget& mainWindow);

    TForm3& Form() { return form_; }
    QPlainTextEdit& Memo1() { return *memo_; }

  protected:
    // Runs the show event each time the window goes from hidden to shown.
    void showEvent(QShowEvent* event) override;

  private:
    const Platform& platform_;
    TForm3 form_;
    QPlainTextEdit* memo_;
};

}  // namespace velkor::qt
