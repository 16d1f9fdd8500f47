#pragma once
// Labels hold 8-bit Windows-1252 text; screens and terminals want Unicode.

#include <optional>
#include <string>
#include <string_view>

namespace velkor {

std::string Cp1252ToUtf8(std::string_view text);

// The Windows-1252 form of UTF-8 text; nothing when the text is not valid
// UTF-8 or holds a character the code page lacks.
std::optional<std::string> Utf8ToCp1252(std::string_view text);

}  // namespace velkor
