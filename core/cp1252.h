// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Labels hold 8-bit Windows-1252 text; screens and terminals want Unicode.

#include <optional>
#include <string>
#include <string_view>

namespace velkor {

std::string Cp1252ToUtf8(std::string_view text);

// A control's text as the window shows it, in UTF-8. Controls hold
// Windows-1252 text, but file paths reach the file-name box and the summary
// line as the file system's UTF-8 bytes, unchanged: text that is valid UTF-8
// is therefore taken as UTF-8, anything else as Windows-1252 (the unit signs
// 0xB0 and 0xB5 standing alone are never valid UTF-8).
std::string DisplayTextToUtf8(std::string_view text);

// The Windows-1252 form of UTF-8 text; nothing when the text is not valid
// UTF-8 or holds a character the code page lacks.
std::optional<std::string> Utf8ToCp1252(std::string_view text);

}  // namespace velkor
