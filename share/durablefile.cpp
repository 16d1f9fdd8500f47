// SPDX-License-Identifier: GPL-3.0-or-later
#include "durablefile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace velkor {

// Writes the text to a temporary neighbour and renames it into place, removing the neighbour when
// a step fails.
std::string ReplaceFileDurably(const std::string& path, const std::string& text, Sync sync) {
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    int err = 0;
    // write may take only part of the text, so the loop goes on from `written`; EINTR leaves `err`
    // at 0 and tries again.
    for (std::size_t written = 0; written < text.size() && err == 0;) {
        const ssize_t got = ::write(fd, text.data() + written, text.size() - written);
        if (got >= 0) {
            written += static_cast<std::size_t>(got);
        } else if (errno != EINTR) {
            err = errno;
        }
    }
    if (err == 0 && sync == Sync::Now && ::fsync(fd) != 0) err = errno;
    // An earlier error is kept over one from close.
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && ::rename(temp.c_str(), path.c_str()) != 0) err = errno;
    if (err == 0) return {};
    ::unlink(temp.c_str());
    return std::strerror(err);
}

}  // namespace velkor
