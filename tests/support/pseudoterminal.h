// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A pseudo-terminal that stands in for a serial TNC: the program under test
// opens Device(), the test writes and inspects the line at Master().

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace velkor::test {

class PseudoTerminal {
  public:
    PseudoTerminal() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0) return;
        if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
            ::close(master_);
            master_ = -1;
            return;
        }
        device_ = ::ptsname(master_);
    }
    ~PseudoTerminal() {
        if (master_ >= 0) ::close(master_);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // The master side; -1 when no pseudo-terminal could be made.
    int Master() const { return master_; }
    // The slave side's path, e.g. /dev/pts/3.
    const std::string& Device() const { return device_; }

  private:
    int master_ = -1;
    std::string device_;
};

}  // namespace velkor::test
