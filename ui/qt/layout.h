// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The designed places and font roles of the controls (Unit1Layout) made
// into Qt rectangles and fonts.

#include <QFont>
#include <QRect>

#include "Unit1Layout.h"

class QWidget;

namespace velkor::qt {

// Labels size themselves: only their top-left corner counts.
QRect RectOf(const ControlPlace& place);

QFont FontFor(FontRole role);

// Moves a window so that it stands centred on `area`; a coordinate that would
// be negative becomes 0.
void CentreOn(QWidget& window, const QRect& area);

}  // namespace velkor::qt
