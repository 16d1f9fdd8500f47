// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The frame selector: a vertical pair of arrow buttons with no text box.

#include <QWidget>
#include <functional>

#include "controls.h"

class QToolButton;

namespace velkor::qt {

class UpDownWidget : public QWidget {
    Q_OBJECT
  public:
    // `click` runs one arrow's click (inside the handler guard).
    UpDownWidget(QWidget* parent, std::function<void(UpDownButton)> click);
    QToolButton& Arrow(UpDownButton button);

    // Lets go of a held arrow, so that it repeats no more, and takes no mouse
    // input until Resume(): while the box of a failed step is up.
    void Hold();
    void Resume();

  private:
    QToolButton* up_;
    QToolButton* down_;
};

}  // namespace velkor::qt
