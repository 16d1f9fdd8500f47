// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Form2 on the screen: the About window.

#include "Unit2.h"
#include "companion.h"
#include "platform.h"

class QLabel;

namespace velkor::qt {

class AboutWindow : public CompanionWindow {
    Q_OBJECT
  public:
    AboutWindow(const Platform& platform, QWidget& mainWindow);

    TForm2& Form() { return form_; }
    // The widget that mirrors StaticText1, 2 or 3.
    QLabel& StaticText(int n);

  private:
    const Platform& platform_;
    TForm2 form_;
    QLabel* texts_[3];
};

}  // namespace velkor::qt
