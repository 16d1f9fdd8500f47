// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How the window shows a value's limit state: a colour, and a mark of its
// own shape beside it, so that the state does not rest on colour alone.

#include <QColor>
#include <QPixmap>
#include <QString>

#include "fieldlimits.h"

namespace velkor::telemetry {

// A light background under the value's text: none for green.
QColor LimitColour(LimitState state);
// The state's mark for a cell: a triangle for yellow, a square for red.
QPixmap LimitMark(LimitState state);
// The same mark as a character, for texts: "▲", "■", "" for green.
QString LimitSign(LimitState state);

}  // namespace velkor::telemetry
