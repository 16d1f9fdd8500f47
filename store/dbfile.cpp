// SPDX-License-Identifier: GPL-3.0-or-later
#include "dbfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "store.h"

namespace velkor::store {

// Holds a database for one server and tells whether its file has been swapped. The lock's
// constructor either leaves an open, locked descriptor, closed by the destructor, or throws; the
// identity keeps the device and inode found once and compares them again at each check.
DatabaseLock::DatabaseLock(const std::string& databasePath) {
    const std::string path = databasePath + ".lock";
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
    // A lock file that cannot be written still locks: a read-only database is
    // then refused by what the store finds of the database itself.
    const int made = fd_ < 0 ? errno : 0;
    if (made == EROFS || made == EACCES)
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0) {
        throw StoreUnavailable(databasePath + ": cannot be locked for this server (" + path + ": " +
                               std::strerror(made) + ")");
    }
    // LOCK_NB makes a lock held elsewhere fail at once with EWOULDBLOCK instead of waiting.
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
    // Taken before close, which may change errno; a constructor that throws runs no destructor, so
    // the descriptor is closed here.
    const int err = errno;
    ::close(fd_);
    if (err == EWOULDBLOCK) {
        throw StoreUnavailable(databasePath + ": in use by another server (" + path +
                               " is locked): one server per database");
    }
    throw StoreUnavailable(path + ": " + std::strerror(err));
}

DatabaseLock::~DatabaseLock() {
    ::close(fd_);
}

FileIdentity::FileIdentity(const std::string& path) : path_(path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return;
    known_ = true;
    device_ = status.st_dev;
    inode_ = status.st_ino;
}

bool FileIdentity::StillAtItsPath() const {
    if (!known_) return true;
    struct stat status {};
    return ::stat(path_.c_str(), &status) == 0 && status.st_dev == device_ &&
           status.st_ino == inode_;
}

}  // namespace velkor::store
