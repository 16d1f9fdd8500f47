// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small files that must never be found half written: the station and the
// submission states.

#include <string>

namespace velkor {

// Replaces `path` by `text`: written to a temporary file in the same folder,
// synced, then renamed over it, so that a crash leaves the old file or the new
// one. Returns an empty string, or why it failed ("No space left on device").
std::string ReplaceFileDurably(const std::string& path, const std::string& text);

}  // namespace velkor
