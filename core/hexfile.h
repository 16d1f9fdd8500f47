// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The HEX export: one line a satellite frame, unescaped, in FrameText form,
// each line ending in CR LF.

#include <cstdint>
#include <string>

#include "framelists.h"

namespace velkor {

// Writes `count` lines (entries at or beyond the end of `frames` give empty
// lines) to `path`, or to the file a symbolic link `path` points at. The lines
// go to a new file in the same folder, which replaces the earlier one (keeping
// its permission bits) only when complete and synced: a failed write, or a
// signal that ends the process, leaves any earlier file untouched. An earlier
// file the user may not write is refused ("File access denied"). Where the
// user may write the file but not create one beside it, and for a FIFO or a
// device, the lines are written into the file itself, which is not atomic.
// Throws IoError.
void WriteHexFile(const std::string& path, const FrameList& frames, std::int32_t count);

}  // namespace velkor
