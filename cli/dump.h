// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// velkor-dump as a whole: what it does with a parsed command line.

#include <cstdio>
#include <string_view>

#include "arguments.h"
#include "outbuffer.h"

namespace velkor {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// Runs the options on the capture; output to `out`, failures to `errors` as
// "velkor-dump: MESSAGE". Returns the exit status.
int RunDump(const DumpOptions& options, OutBuffer& out, std::FILE* errors);

// A message on `errors` as "velkor-dump: MESSAGE" (UTF-8), after what `out`
// holds so far, so that the two streams read in order on a terminal.
void PrintMessage(OutBuffer& out, std::FILE* errors, std::string_view message);

// The whole program from its arguments (after the program name).
int DumpMain(std::span<const std::string_view> args, int outFd, std::FILE* errors);

}  // namespace velkor
