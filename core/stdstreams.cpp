// SPDX-License-Identifier: GPL-3.0-or-later
#include "stdstreams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace velkor {

bool OpenClosedStandardStreams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        // The lowest free number: this one, as those below it are open.
        const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened != fd) return false;
    }
    return true;
}

}  // namespace velkor
