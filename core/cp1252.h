#pragma once
// Labels hold 8-bit Windows-1252 text; screens and terminals want Unicode.

#include <string>
#include <string_view>

namespace velkor {

std::string Cp1252ToUtf8(std::string_view text);

}  // namespace velkor
