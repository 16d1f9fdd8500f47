// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the Help and About windows share: a fixed-size, non-modal window that
// closing only hides, centred on the main window at its first showing and
// left where the user puts it afterwards.

#include <QWidget>

namespace velkor::qt {

class CompanionWindow : public QWidget {
    Q_OBJECT
  public:
    CompanionWindow(QWidget& mainWindow, const char* caption, int clientWidth, int clientHeight,
                    Qt::WindowFlags extraButtons = {});

    // Show and bring to the front; a window already showing is only raised.
    void ShowAndRaise();

  private:
    QWidget& mainWindow_;
    bool placed_ = false;
};

}  // namespace velkor::qt
