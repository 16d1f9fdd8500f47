// SPDX-License-Identifier: GPL-3.0-or-later
#include "companion.h"

#include "layout.h"
#include "pictures.h"

namespace velkor::qt {

// Builds a top-level window of fixed size and brings it to the front on request. It has no Qt
// parent, so the main window does not delete it; the reference to that window serves to centre the
// first showing.
CompanionWindow::CompanionWindow(QWidget& mainWindow, const char* caption, int clientWidth,
                                 int clientHeight, Qt::WindowFlags extraButtons)
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint |
                           extraButtons),
      mainWindow_(mainWindow) {
    setWindowTitle(caption);
    setWindowIcon(WindowIcon());
    setFixedSize(clientWidth, clientHeight);
    // Only the main window's closing ends the program.
    setAttribute(Qt::WA_QuitOnClose, false);
}

void CompanionWindow::ShowAndRaise() {
    if (isHidden()) {
        // Set once and never cleared, so later showings keep the user's position.
        if (!placed_) {
            CentreOn(*this, mainWindow_.frameGeometry());
            placed_ = true;
        }
        show();
    }
    // Runs for a window just shown as well as for one already open behind others.
    raise();
    activateWindow();
}

}  // namespace velkor::qt
