// SPDX-License-Identifier: GPL-3.0-or-later
#include "submit.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <mutex>

#include "capturequeue.h"
#include "dump.h"
#include "failure.h"
#include "sids.h"
#include "submitstate.h"

namespace velkor {

namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

constexpr auto kStatusEvery = 250ms;
constexpr auto kSummaryEvery = 60s;

// Puts ", " between words and " and " before the last: three words a, b, c give "a, b and c", two
// give "a and b", one stands alone and none gives an empty text.
std::string Joined(const std::vector<std::string>& words) {
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i) {
        text += i == 0 ? "" : i + 1 == words.size() ? " and " : ", ";
        text += words[i];
    }
    return text;
}

// Standard error for the submitter's thread and the main one: whole lines,
// and on a terminal one status line kept under them, rewritten in place.
class SubmitLog {
  public:
    explicit SubmitLog(std::FILE* errors)
        : errors_(errors), terminal_(::isatty(::fileno(errors)) != 0) {}
    // Clears a status line still on the terminal, so that whatever prints next starts on an empty
    // line.
    ~SubmitLog() { Say(""); }

    // A message line ("velkor-dump: ..."); an empty one only clears the status.
    void Say(const std::string& message) {
        const std::lock_guard lock(mutex_);
        // Return to column one and erase to the line's end. shown_ is set only by Status on a
        // terminal, so a redirected log gets no escape codes.
        if (shown_) std::fputs("\r\033[K", errors_);
        shown_ = false;
        if (!message.empty()) std::fprintf(errors_, "velkor-dump: %s\n", message.c_str());
        std::fflush(errors_);
    }
    void Status(const std::string& line) {
        // Off a terminal there is no line to rewrite, so only Say writes there. terminal_ does not
        // change after construction and needs no lock.
        if (!terminal_) return;
        const std::lock_guard lock(mutex_);
        std::fprintf(errors_, "\r\033[K%s", line.c_str());
        std::fflush(errors_);
        shown_ = true;
    }

  private:
    std::mutex mutex_;
    std::FILE* errors_;
    bool terminal_;
    bool shown_ = false;
};

// SIGINT, SIGTERM and SIGHUP held back while it lives, to be asked for: the submitter
// stops between frames, with its state files written.
class HeldSignals {
  public:
    // A new thread inherits the signal mask of its creator, so this object has to exist before the
    // submitter's thread starts; a thread without the mask could take the signal and end the
    // process.
    HeldSignals() {
        sigemptyset(&set_);
        sigaddset(&set_, SIGINT);
        sigaddset(&set_, SIGTERM);
        sigaddset(&set_, SIGHUP);
        ::pthread_sigmask(SIG_BLOCK, &set_, &before_);
    }
    ~HeldSignals() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;

    bool Caught() {
        // A zero timeout makes this a poll: sigtimedwait returns the number of a pending signal or
        // -1 at once. It also consumes the signal, so caught_ remembers it for the later calls, in
        // SubmitCapture's loop and again in RunSubmit.
        const timespec now{};
        caught_ = caught_ || ::sigtimedwait(&set_, nullptr, &now) > 0;
        return caught_;
    }

  private:
    sigset_t set_{};
    sigset_t before_{};
    bool caught_ = false;
};

// The callbacks keep a reference to `log`, which must therefore outlive the submitter built from
// these options.
SubmitterOptions OptionsFor(const SubmitRequest& request, const std::string& capture,
                            SubmitLog& log) {
    return {.capture = capture,
            .servers = request.servers,
            .station = request.station,
            .onMessage = [&log](const std::string& message) { log.Say(message); },
            .onBack = [&log](const std::string& message) { log.Say(message); }};
}

// One halted server, rejected frame or waiting frame is enough for false. An empty list would
// count as finished; ResolveSubmission leaves at least one server in the request.
bool Finished(const std::vector<ServerStatus>& servers) {
    return std::ranges::all_of(servers, [](const ServerStatus& server) {
        return !server.halted && server.rejected == 0 && server.waiting == 0;
    });
}

// One capture to every server; false when not all went well.
bool SubmitCapture(const SubmitRequest& request, const std::string& capture, SubmitLog& log,
                   HeldSignals& signals) {
    Submitter submitter(OptionsFor(request, capture, log));
    auto nextSummary = SteadyClock::now() + kSummaryEvery;
    // Each pass waits up to 250 ms, which bounds how late a signal is noticed. After Stop the loop
    // still runs until WaitFor reports the end.
    while (!submitter.WaitFor(kStatusEvery)) {
        if (signals.Caught()) submitter.Stop();
        const std::string text = capture + ": " + StatusText(submitter.Status());
        log.Status(text);
        if (SteadyClock::now() >= nextSummary) {
            log.Say(text);
            // Stepping from the planned time, not from now, keeps the summaries at 60 s, 120 s,
            // 180 s after the start even when a pass runs late.
            nextSummary += kSummaryEvery;
        }
    }
    // Read again after the end: the text from the loop's last pass may be out of date.
    const auto status = submitter.Status();
    log.Say(capture + ": " + StatusText(status));
    return Finished(status);
}

// --dry-run: what each server would be sent now, as "POST URL FORM" lines.
bool PrintRequests(const SubmitRequest& request, const std::string& capture, OutBuffer& out,
                   std::FILE* errors) {
    CaptureQueue queue(capture);
    queue.Refresh();
    queue.Finish();
    bool fine = true;
    for (const std::string& url : request.servers) {
        SubmitState state;
        if (const auto saved = LoadState(StatePath(capture, url))) state = *saved;
        // A state that does not fit the capture rules out this server only; the others are still
        // printed, but the result is false.
        if (!StateMatches(state, queue)) {
            PrintMessage(out, errors, StatePath(capture, url) + ": does not fit " + capture);
            fine = false;
            continue;
        }
        // state.frames is the index to resume from: with 5 saved and 8 queued, indexes 5 to 7 are
        // printed.
        for (std::size_t index = state.frames; index < queue.Size(); ++index) {
            const QueuedFrame frame = queue.At(index);
            // The form needs a reception time, so such a frame is named, counted from 1, and
            // passed over without making the result false.
            if (!frame.rxMillis) {
                PrintMessage(out, errors,
                             capture + ": frame " + std::to_string(index + 1) +
                                 " has no reception time: not sent");
                continue;
            }
            out.Append("POST " + url + " " +
                       SidsForm(request.station, frame.frame, *frame.rxMillis) + "\n");
        }
    }
    return fine;
}

}  // namespace

void ResolveSubmission(SubmitRequest& request) {
    const std::string path =
        request.stationPath.empty() ? DefaultStationPath() : request.stationPath;
    Station station;
    try {
        station = ReadStation(path);
    } catch (const StationError& error) {
        // Rethrown as a UsageError, so the caller meets one type for a bad station file and for
        // missing values.
        throw UsageError(error.what());
    }
    if (request.source) station.callsign = *request.source;
    if (request.location) std::tie(station.latitude, station.longitude) = *request.location;
    if (request.norad) station.norad = request.norad;
    // Checked after the command line's values are in, so an option can supply what the station
    // file lacks.
    if (const auto missing = MissingForSubmission(station); !missing.empty()) {
        throw UsageError("--submit needs the station's " + Joined(missing) + ": set them in " +
                         path + " or give --source CALL, --location LAT,LON, --norad N");
    }
    // An earlier source wins whole, the lists are not merged. This has to come before `station` is
    // moved from below.
    if (request.servers.empty()) request.servers = station.servers;
    if (request.servers.empty()) request.servers = {kDefaultServer};
    request.station = std::move(station);
}

int RunSubmit(const DumpOptions& options, OutBuffer& out, std::FILE* errors) {
    const SubmitRequest& request = *options.submit;
    bool fine = true;
    // A dry run returns before HeldSignals exists, so signals keep their usual effect on it.
    if (request.dryRun) {
        for (const std::string& capture : options.captures) {
            try {
                // The call stands left of && so that it runs even after an earlier capture failed;
                // the same holds for SubmitCapture below.
                fine = PrintRequests(request, capture, out, errors) && fine;
            } catch (const std::exception& error) {
                PrintMessage(out, errors, capture + ": " + error.what());
                fine = false;
            }
        }
        out.Flush();
        return fine ? kExitOk : kExitFailure;
    }
    // Declared before `log`, so destroyed after it: the status line is cleared while the signals
    // are still held.
    HeldSignals signals;
    SubmitLog log(errors);
    for (const std::string& capture : options.captures) {
        fine = SubmitCapture(request, capture, log, signals) && fine;
        if (signals.Caught()) break;
    }
    return fine ? kExitOk : kExitFailure;
}

std::unique_ptr<Submitter> StartLiveSubmission(const DumpOptions& options, std::FILE* errors) {
    if (!options.submit) return nullptr;
    // `errors` is captured by value because the submitter keeps these callbacks after this
    // function has returned.
    const auto say = [errors](const std::string& message) {
        std::fprintf(errors, "velkor-dump: %s\n", message.c_str());
        std::fflush(errors);
    };
    SubmitterOptions submitter{.capture = options.record,
                               .servers = options.submit->servers,
                               .station = options.submit->station,
                               .follow = true,
                               .onMessage = say,
                               .onBack = say};
    return std::make_unique<Submitter>(std::move(submitter));
}

std::string SubmissionSummary(const Submitter* submitter) {
    if (submitter == nullptr) return {};
    return "; submitted: " + StatusText(submitter->Status());
}

}  // namespace velkor
