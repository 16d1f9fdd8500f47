// SPDX-License-Identifier: GPL-3.0-or-later
#include "listen.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <memory>
#include <string>

#include "backgroundwriter.h"
#include "datetime.h"
#include "dump.h"
#include "liverow.h"
#include "output.h"
#include "receiver.h"
#include "recorder.h"
#include "submit.h"

namespace velkor {

namespace {

using namespace std::chrono_literals;

// Each satellite frame becomes the next row of the table; the rows of frames
// that arrived together go out together, at once.
class LiveRows {
  public:
    explicit LiveRows(TableFormat& table) : table_(table) {}

    void Frame(Bytes escaped, std::int64_t rxMillis) {
        if (!row_.Take(escaped, rxMillis)) return;
        table_.Row({.number = ++count_, .frame = row_.Frame(), .stamp = row_.Stamp()});
    }

    std::int64_t Count() const { return count_; }

  private:
    TableFormat& table_;
    LiveRow row_;
    std::int64_t count_ = 0;
};

std::string UtcTime(std::int64_t millis) {
    char text[64];
    return {text, WriteIsoDateTime(text, millis / 1000)};
}

// "connected to HOST:PORT; 120 frames received, 31 of the satellite, the last at ..."
std::string StatusLine(const std::string& link, const ReceiverCounts& counts,
                       std::int64_t satelliteFrames) {
    std::string line = link + "; " + std::to_string(counts.frames) + " frames received, " +
                       std::to_string(satelliteFrames) + " of the satellite";
    if (counts.modemStamps > 0) {
        line += ", " + std::to_string(counts.modemStamps) + " time stamps from the modem";
    }
    if (counts.frames > 0) line += ", the last at " + UtcTime(counts.lastFrameMillis);
    return line;
}

// Standard output of a run, written by a thread of its own: a reader that
// stops reading holds up neither the recording nor a stop. Rows it cannot
// take in time are dropped whole, with a count on standard error.
class LiveOutput {
  public:
    // Rows waiting for a slow reader at most (about ten thousand CSV rows).
    static constexpr std::size_t kBound = std::size_t{8} << 20;
    static constexpr std::chrono::seconds kDropsSaidEvery{60};

    LiveOutput(int fd, bool recording)
        : writer_(fd, kBound), out_(writer_.Sink()), recording_(recording) {}

    OutBuffer& Out() { return out_; }

    // Hands what was printed to the writer and says once what went wrong with
    // the output; false when the run is to end: the output failed and nothing
    // is recorded.
    template <typename Say>
    bool Check(const Say& say, bool last = false) {
        out_.Flush();
        if (const int error = writer_.Error(); error != 0) {
            if (!errorSaid_) {
                say(std::string(OutputError("standard output", error).what()) +
                    (recording_ ? "; printing stopped, recording goes on" : ""));
            }
            errorSaid_ = true;
            return recording_;
        }
        const std::uint64_t dropped = writer_.DroppedLines();
        const auto now = std::chrono::steady_clock::now();
        if (dropped > droppedSaid_ && (last || now - dropsSaid_ >= kDropsSaidEvery)) {
            say("standard output does not keep up: " + std::to_string(dropped - droppedSaid_) +
                " lines dropped");
            droppedSaid_ = dropped;
            dropsSaid_ = now;
        }
        return true;
    }

    // What waits is written, for half a second at most: a stop is not held up
    // by a reader that does not read.
    bool Drain() { return writer_.Drain(std::chrono::milliseconds(500)); }

    // The output failed; a reader that went away while recording is no
    // failure: the printing was only for it.
    bool Failed() const {
        const int error = writer_.Error();
        return error != 0 && !(recording_ && error == EPIPE);
    }

  private:
    BackgroundWriter writer_;
    OutBuffer out_;
    bool recording_;
    bool errorSaid_ = false;
    std::uint64_t droppedSaid_ = 0;
    std::chrono::steady_clock::time_point dropsSaid_{};
};

// What standard error says, after what was printed before it.
class Messages {
  public:
    Messages(OutBuffer& out, std::FILE* errors) : out_(out), errors_(errors) {}
    void Say(const std::string& message) { PrintMessage(out_, errors_, message); }

  private:
    OutBuffer& out_;
    std::FILE* errors_;
};

std::unique_ptr<CaptureRecorder> OpenRecording(const std::string& path, Messages& messages) {
    if (path.empty()) return nullptr;
    auto recorder = std::make_unique<CaptureRecorder>(path);
    if (recorder->CutBytes() > 0) messages.Say(recorder->RepairText());
    return recorder;
}

}  // namespace

int RunListen(const DumpOptions& options, int outFd, std::FILE* errors) {
    const bool recording = !options.record.empty();
    // A reader that goes away ends the printing, not the recording; without
    // a recording it ends the program, as it ends cat.
    if (recording) std::signal(SIGPIPE, SIG_IGN);
    LiveOutput output(outFd, recording);
    OutBuffer& out = output.Out();
    Messages messages(out, errors);
    const auto say = [&messages](const std::string& message) { messages.Say(message); };
    std::unique_ptr<CaptureRecorder> recorder;
    try {
        recorder = OpenRecording(options.record, messages);
    } catch (const RecordError& error) {
        messages.Say(error.what());
        return kExitFailure;
    }
    // Beside the recording, never in its way: the recording is its queue.
    const std::unique_ptr<Submitter> submitter = StartLiveSubmission(options, errors);
    const std::unique_ptr<TableFormat> table = MakeLiveTable(options.format, out, errors);
    table->Begin(TelemetryColumns(false));
    if (!output.Check(say)) return kExitFailure;
    LiveRows rows(*table);
    std::string link;
    // A status line a minute for someone watching, never into a log file; but
    // when submitting, what the servers took and what waits is worth it there.
    const bool ticking = ::isatty(::fileno(errors)) != 0 || submitter != nullptr;
    Receiver receiver(
        *options.listen,
        {.onFrame = [&](std::uint8_t, Bytes data,
                        std::int64_t rxMillis) { rows.Frame(data, rxMillis); },
         .onBatchEnd =
             [&] {
                 if (!output.Check(say)) receiver.Stop();
                 if (submitter) submitter->Notify();
             },
         .onState =
             [&](LinkState, const std::string& message) {
                 link = message;
                 messages.Say(message);
             },
         .onWarning = [&](const std::string& message) { messages.Say(message); },
         .onTick =
             [&](const ReceiverCounts& counts) {
                 messages.Say(StatusLine(link, counts, rows.Count()) +
                              SubmissionSummary(submitter.get()));
             }},
        {.recorder = recorder.get(), .stopOnSignals = true, .tickEvery = ticking ? 60s : 0s});
    try {
        receiver.Run();
    } catch (const Failure& error) {  // the recording failed, or the modem is none
        messages.Say(error.what());
        return kExitFailure;
    }
    table->End();
    output.Check(say, true);
    if (!output.Drain())
        say("standard output is not being read: the rows still waiting are left out");
    if (submitter) {
        submitter->Stop();
        submitter->WaitFor(std::chrono::seconds(5));
        messages.Say("submitted: " + StatusText(submitter->Status()));
    }
    return output.Failed() ? kExitFailure : kExitOk;
}

}  // namespace velkor
