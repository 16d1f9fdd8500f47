// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The numbers of the jobs asked of a worker on another thread (their
// tickets): a job stopped before it has begun is known as stopped when it
// begins, and what a job replaced or stopped still sends is known as stale.
// The capture loader's reads, the live worker's Listens and the server
// feed's reads are numbered so.

#include <atomic>

namespace velkor::telemetry {

class WorkerTickets {
  public:
    // From any thread: the number of the next job to ask for.
    int Next() { return ++last_; }
    // From any thread: stops every job asked for so far; those asked for
    // later are not stopped.
    void StopAll() { stoppedUpTo_ = last_.load(); }
    bool Stopped(int ticket) const { return ticket <= stoppedUpTo_; }
    // The latest job asked for, not stopped: what any other sends is stale.
    bool Current(int ticket) const { return ticket == last_ && !Stopped(ticket); }

  private:
    std::atomic<int> last_{0};
    std::atomic<int> stoppedUpTo_{0};
};

}  // namespace velkor::telemetry
