// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// While a file is being written under a temporary name, the signals that end
// a process from outside (Ctrl-C, SIGTERM, a closed terminal) must not leave
// that name behind. One guard at a time removes it and then lets the signal
// do what it would have done; a file-size limit is reported as a failed write
// (EFBIG) instead of ending the process.

#include <string>

namespace velkor {

class SignalCleanup {
  public:
    // Installs the handlers; a signal the process ignores stays ignored.
    SignalCleanup();
    // Puts back what was there before.
    ~SignalCleanup();
    SignalCleanup(const SignalCleanup&) = delete;
    SignalCleanup& operator=(const SignalCleanup&) = delete;

    // From now on a signal removes `path` (at most one name at a time).
    void Remove(const std::string& path);
    // The name is no longer ours to remove (renamed into place, or removed).
    void Forget();
};

}  // namespace velkor
