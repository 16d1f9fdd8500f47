// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small files that must never be found half written: the station and the
// submission states.

#include <string>

namespace velkor {

enum class Sync { Now, Later };

// Replaces `path` by `text`: written to a temporary file in the same folder,
// then renamed over it, so that a crash of the program leaves the old file or
// the new one. With Sync::Now the temporary file is synced to the disk before
// the rename, so that a power loss does too. Returns an empty string, or why
// it failed ("No space left on device").
std::string ReplaceFileDurably(const std::string& path, const std::string& text,
                               Sync sync = Sync::Now);

}  // namespace velkor
