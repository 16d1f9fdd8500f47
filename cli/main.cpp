// SPDX-License-Identifier: GPL-3.0-or-later
// velkor-dump: the decoder's main window, run without a display and printed.

#include <unistd.h>

#include <csignal>
#include <string_view>
#include <vector>

#include "dump.h"
#include "stdstreams.h"

int main(int argc, char** argv) {
    // A recording, a modem's socket or serial line must never be opened as
    // standard output or error, and be printed into.
    if (!velkor::OpenClosedStandardStreams()) return 1;
    // The process stays in the C locale: the regional settings of the dates
    // are read from the user's LC_TIME locale into an object of their own
    // (RegionalSettingsFromLocale), and no text follows any other category.

    // A recording that reaches the file size limit fails with a message
    // naming it, as on a full disk, rather than the program being killed.
    std::signal(SIGXFSZ, SIG_IGN);
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    return velkor::DumpMain(args, STDOUT_FILENO, stderr);
}
