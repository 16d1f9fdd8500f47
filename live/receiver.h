// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Live reception from a KISS modem: connects, splits the byte stream into
// frames, records them and hands each one on with its reception time; comes
// back by itself when the modem goes away. Links no window toolkit: the
// telemetry window runs a Receiver on a worker thread, velkor-dump on its main
// thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "bytes.h"
#include "endpoint.h"
#include "failure.h"

namespace velkor {

class CaptureRecorder;

enum class LinkState {
    Connecting,  // first attempt under way
    Connected,   // frames can arrive
    Lost,        // refused, unreachable, closed or failed; retrying
};

// The endpoint can never be received from, however often it is tried: a
// path that is not a serial line. Thrown out of Receiver::Run.
class LinkError : public Failure {
  public:
    using Failure::Failure;
};

// Totals of one Run.
struct ReceiverCounts {
    std::uint64_t frames = 0;          // handed on (recorded when recording)
    std::uint64_t oversized = 0;       // dropped: longer than 64 KiB
    std::uint64_t cut = 0;             // dropped: the connection ended inside them
    std::uint64_t notRecorded = 0;     // command byte 09 but not a time stamp
    std::uint64_t modemStamps = 0;     // the modem's time stamps, taken as reception times
    std::int64_t lastFrameMillis = 0;  // reception time of the last frame; 0 before
    std::uint64_t tries = 0;           // connections tried (serial lines opened), the first too
};

struct ReceiverCallbacks {
    // Each frame received, in order: its KISS command byte (port in the high
    // nibble, 0 in the low one for data) and its data as received, still
    // KISS-escaped (core's Unescape undoes it); `data` is valid only during
    // the call. `rxMillis`: its reception time in milliseconds since 1970:
    // the modem's time stamp when the modem sent one directly before it (a
    // frame of command byte 09 holding eight bytes, which is not handed on),
    // else the time its last byte came in.
    std::function<void(std::uint8_t command, Bytes data, std::int64_t rxMillis)> onFrame = nullptr;
    // After the frames that arrived together (one read) have all been handed
    // on: the moment to flush what they were written to.
    std::function<void()> onBatchEnd = nullptr;
    // The link changed state; `message` says what happened in words
    // ("localhost:8001: Connection refused; trying again every 2 to 30 s").
    // Called once per new state, not on every retry: a modem that keeps
    // going away is one outage until a connection brings a frame or lasts.
    std::function<void(LinkState state, const std::string& message)> onState = nullptr;
    // Frames the modem sent that were dropped: the first of each kind at once,
    // then how many more at most once a minute and when Run ends.
    std::function<void(const std::string& message)> onWarning = nullptr;
    // Every ReceiverOptions::tickEvery, while running.
    std::function<void(const ReceiverCounts& counts)> onTick = nullptr;
};

struct ReceiverOptions {
    // Where every frame is recorded before it is handed on (not owned), or
    // none; synced at least once a second and when Run returns.
    CaptureRecorder* recorder = nullptr;
    // SIGINT, SIGTERM and SIGHUP stop Run (a program's main loop; not for a
    // window).
    bool stopOnSignals = false;
    std::chrono::seconds tickEvery{0};  // 0: no onTick
    // Reconnecting waits firstRetry after the first failure, twice as long
    // after each further one, at most lastRetry.
    std::chrono::milliseconds firstRetry{2000};
    std::chrono::milliseconds lastRetry{30000};
    // A connection that does not answer in connectTimeout, or that ends
    // within provenAfter without a frame, counts as failed.
    std::chrono::milliseconds connectTimeout{10000};
    std::chrono::milliseconds provenAfter{5000};
};

class Receiver {
  public:
    // Reconnects after the waits of `options` (2 s doubled up to 30 s by
    // default).
    Receiver(Endpoint endpoint, ReceiverCallbacks callbacks, ReceiverOptions options = {});
    ~Receiver();
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;

    // Receives until Stop() (or a signal, see ReceiverOptions); never returns
    // because the modem went away. The callbacks run on the thread that
    // calls Run. Everything received before the stop has been handed on and
    // recorded, and the recording synced, when it returns. An exception
    // thrown by any callback or by the recorder (RecordError) ends it and
    // comes out of Run, after the recording has been synced; so does a
    // LinkError. Runs once: a second call returns at once. Destroy the
    // Receiver only after Run has returned.
    void Run();

    // From any thread, at any time, also before Run: Run returns as soon as
    // the callback under way (if any) is over.
    void Stop();

    // From any thread, at any time: while the link is lost and the next try
    // is being waited for, tries at once instead. A try that fails counts as
    // one more failure, so the waits go on growing. Otherwise nothing.
    void ReconnectNow();

    // A snapshot, from any thread.
    ReceiverCounts Counts() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace velkor
