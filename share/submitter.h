// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Submitting a capture's satellite frames to SiDS servers, on a thread of its
// own so that recording and printing never wait for a server. Each server goes
// at its own pace from where its state file says it stopped; a frame is
// handled (and the state file moved past it) only once the server has
// answered for it, so nothing is lost to a crash and at most the frame in
// flight is sent twice.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "station.h"

namespace velkor {

struct ServerStatus {
    std::string url;
    std::uint64_t accepted = 0;  // this run: answered 2xx
    std::uint64_t rejected = 0;  // this run: answered 4xx (but 408, 429), not sent again
    std::uint64_t untimed = 0;   // this run: skipped, no reception time to send
    std::uint64_t handled = 0;   // frames of the capture done with, earlier runs included
    std::uint64_t waiting = 0;   // frames of the capture still to send
    bool down = false;           // the last attempt failed; it is tried again
    bool halted = false;         // nothing is sent to it (its state does not fit the capture)
    std::string lastError;       // why the last attempt failed
};

struct SubmitterOptions {
    std::string capture;
    std::vector<std::string> servers;  // SiDS URLs
    Station station;                   // complete (MissingForSubmission empty)
    // The capture is being recorded (or about to be: it is waited for):
    // frames keep coming until Stop. Otherwise
    // the submitter is done once every server has handled every frame.
    bool follow = false;
    // What the user should know (an outage, a rejected frame, a state file
    // that does not fit), once each, called on the submitter's thread.
    std::function<void(const std::string& message)> onMessage = nullptr;
    // A server that was down answers again: once for each outage, on the
    // submitter's thread.
    std::function<void(const std::string& message)> onBack = nullptr;
    // Waiting after a failure: first, doubled after each further one, at most.
    std::chrono::milliseconds firstRetry{2000};
    std::chrono::milliseconds lastRetry{300000};
    // A request not answered in this time has failed.
    std::chrono::milliseconds timeout{30000};
    // With follow: how often the capture is looked at when Notify is not called.
    std::chrono::milliseconds poll{1000};
};

class Submitter {
  public:
    // Starts submitting at once, on its own thread.
    explicit Submitter(SubmitterOptions options);
    // Stops (see Stop) and waits for the thread.
    ~Submitter();
    Submitter(const Submitter&) = delete;
    Submitter& operator=(const Submitter&) = delete;

    // The capture has grown: look at it now rather than at the next poll.
    void Notify();
    // Sends nothing more; the requests under way get two seconds to be answered.
    void Stop();
    // Waits at most `limit` for the submitter to be done; true when it is.
    bool WaitFor(std::chrono::milliseconds limit);

    // A snapshot, from any thread, one entry per server in the order given.
    std::vector<ServerStatus> Status() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// "https://db.example/api: 120 accepted, 3 waiting" for each server, joined by
// "; ": the words of the status line and the minute summary.
std::string StatusText(const std::vector<ServerStatus>& servers);

}  // namespace velkor
