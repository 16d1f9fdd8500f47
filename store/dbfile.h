// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The database's files as a store holds them: one store writing a database at
// a time, and the files it opened still the ones found at their paths.

#include <sys/types.h>

#include <string>

namespace velkor::store {

// An exclusive lock on DATABASE.lock, held while it lives: a second store on
// the same database (another server) is refused rather than both numbering
// receptions of their own. Held with flock, so it goes with the program
// however the program ends; the lock file stays.
class DatabaseLock {
  public:
    // Throws StoreUnavailable when another program holds it or it cannot be made.
    explicit DatabaseLock(const std::string& databasePath);
    ~DatabaseLock();
    DatabaseLock(const DatabaseLock&) = delete;
    DatabaseLock& operator=(const DatabaseLock&) = delete;

  private:
    int fd_ = -1;
};

// Which file a path named when it was looked at: a database deleted, or
// another moved over it, while it is open is no longer the file at its path,
// and what is written to it is not what the next start reads.
class FileIdentity {
  public:
    explicit FileIdentity(const std::string& path);
    // False when the path names no file or another file than it did (true
    // when it named none to begin with).
    bool StillAtItsPath() const;
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
    bool known_ = false;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

}  // namespace velkor::store
