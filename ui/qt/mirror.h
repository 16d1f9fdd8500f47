// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Widgets that follow a control: each binding shows the control's state at
// once and again whenever the control reports a change.

#include "controls.h"

class QAction;
class QLabel;
class QLineEdit;
class QWidget;

namespace velkor::qt {

void Mirror(Control& control, QWidget& widget);  // visibility only
void Mirror(Label& label, QLabel& widget);       // text (self-sizing) and visibility
void MirrorText(Label& label, QLabel& widget);   // text (self-sizing) only
void Mirror(Edit& edit, QLineEdit& widget);      // text and visibility
void Mirror(MenuItem& item, QAction& action);    // caption, enabled and visibility

}  // namespace velkor::qt
