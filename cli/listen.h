// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// velkor-dump --listen: live reception from a KISS modem.

#include <cstdio>

#include "arguments.h"
#include "outbuffer.h"

namespace velkor {

// Receives from options.listen until SIGINT, SIGTERM or SIGHUP, recording
// into options.record when given and printing each satellite frame to `outFd`
// as it arrives, never waiting for its reader; link changes and warnings to
// `errors`. Returns the exit status: 0 once everything received is recorded
// and printed, 1 when the recording or the output failed (a reader that went
// away while recording is no failure).
int RunListen(const DumpOptions& options, int outFd, std::FILE* errors);

}  // namespace velkor
