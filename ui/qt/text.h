#pragma once
// The forms hold 8-bit Windows-1252 text; Qt wants Unicode.

#include <QString>
#include <string>

namespace velkor::qt {

// A control's text as the window shows it. File paths come from the file
// system as UTF-8 and reach the file-name box and the summary line unchanged;
// text that is valid UTF-8 with non-ASCII bytes is therefore taken as UTF-8,
// everything else as Windows-1252 (a lone 0xB0 or 0xB5 is never valid UTF-8).
QString WindowText(const std::string& text);

}  // namespace velkor::qt
