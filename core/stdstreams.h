// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A program started with standard input, output or error closed would be
// handed 0, 1 or 2 for the next file it opens (a capture, a socket, a serial
// line), and then print into it. Called first thing in main.

namespace velkor {

// Puts /dev/null on each of descriptors 0, 1 and 2 that is closed, as daemons
// and the core utilities do. Returns false when that fails (no /dev/null):
// the program cannot run safely then.
bool OpenClosedStandardStreams();

}  // namespace velkor
