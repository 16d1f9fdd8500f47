// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How far one server has taken the frames of one capture: a small file beside
// the capture, one per server, so the recording itself is the queue.

#include <cstdint>
#include <optional>
#include <string>

#include "capturequeue.h"
#include "durablefile.h"
#include "failure.h"

namespace velkor {

struct SubmitState {
    // Satellite frames handled from the capture's first on: accepted,
    // rejected, or skipped for want of a reception time.
    std::uint64_t frames = 0;
    std::uint64_t firstHash = 0;  // FrameHash of the first of them (when frames > 0)
    std::uint64_t lastHash = 0;   // ... of the last of them
};

// A state file cannot be read or written, or is not one.
class StateError : public Error {
  public:
    using Error::Error;
};

// "pass.kss.HOST-XXXXXXXX.sids" beside the capture: the host for people, a
// hash of the whole URL to keep two servers of one host apart.
std::string StatePath(const std::string& capture, const std::string& url);

// Nothing when the file does not exist. Throws StateError.
std::optional<SubmitState> LoadState(const std::string& path);

// Written safely: a temporary file renamed over the old one, synced to the
// disk before the rename with Sync::Now (durablefile.h). Throws StateError.
void SaveState(const std::string& path, const std::string& url, const SubmitState& state,
               Sync sync = Sync::Now);

// Held while a program submits a capture to one server: two programs sending
// the same frames side by side would each send them once. The lock is a
// file beside the state file (STATE.lock), held with flock, so it goes with
// the program however the program ends.
class StateLock {
  public:
    // Throws StateError when another program holds it, or it cannot be made.
    explicit StateLock(const std::string& statePath);
    ~StateLock();
    StateLock(const StateLock&) = delete;
    StateLock& operator=(const StateLock&) = delete;

  private:
    int fd_ = -1;
};

// A frame and its reception time, hashed: what tells a capture's frames apart
// from another capture's.
std::uint64_t FrameHash(const QueuedFrame& frame);

// Whether `state` was written for the frames `queue` holds (read far enough
// with Refresh): false when the capture was replaced or cut since.
bool StateMatches(const SubmitState& state, CaptureQueue& queue);

}  // namespace velkor
