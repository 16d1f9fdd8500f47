#pragma once
// velkor-dump --listen: live reception from a KISS modem.

#include <cstdio>

#include "arguments.h"
#include "outbuffer.h"

namespace velkor {

// Receives from options.listen until SIGINT or SIGTERM, recording into
// options.record when given and printing each satellite frame as it arrives;
// link changes and warnings to `errors`. Returns the exit status: 0 once
// everything received is recorded and printed, 1 when the recording failed.
int RunListen(const DumpOptions& options, OutBuffer& out, std::FILE* errors);

}  // namespace velkor
