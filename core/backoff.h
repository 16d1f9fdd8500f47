// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The waits before trying again after failures in a row: `first` after the
// first, twice as long after each further one, at most `last` (the first
// wait is `first` whatever `last` is). The receiver waits so for its modem,
// the submitter for each SiDS server.

#include <algorithm>
#include <chrono>

namespace velkor {

class Backoff {
  public:
    Backoff(std::chrono::milliseconds first, std::chrono::milliseconds last)
        : first_(first), last_(last), next_(first) {}

    // One more failure: how long to wait before the next try.
    std::chrono::milliseconds Next() {
        const auto wait = next_;
        next_ = std::min(next_ * 2, last_);
        return wait;
    }
    // A try succeeded: the next failure waits `first` again.
    void Reset() { next_ = first_; }

  private:
    std::chrono::milliseconds first_;
    std::chrono::milliseconds last_;
    std::chrono::milliseconds next_;
};

}  // namespace velkor
