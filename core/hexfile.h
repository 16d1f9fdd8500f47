#pragma once
// The HEX export: one line a satellite frame, unescaped, in FrameText form,
// each line ending in CR LF.

#include <cstdint>
#include <string>

#include "framelists.h"

namespace velkor {

// Writes `count` lines (entries at or beyond the end of `frames` give empty
// lines) to a temporary file beside `path` and renames it over `path` only when
// complete. Throws IoError; a failed write leaves any earlier file untouched.
void WriteHexFile(const std::string& path, const FrameList& frames, std::int32_t count);

}  // namespace velkor
