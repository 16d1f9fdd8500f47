// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The forms hold 8-bit Windows-1252 text; Qt wants Unicode.

#include <QString>
#include <string>

namespace velkor::qt {

// A control's text as the window shows it (DisplayTextToUtf8).
QString WindowText(const std::string& text);

}  // namespace velkor::qt
