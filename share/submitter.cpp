// SPDX-License-Identifier: GPL-3.0-or-later
#include "submitter.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "backoff.h"
#include "capturequeue.h"
#include "failure.h"
#include "sids.h"
#include "submitstate.h"
#include "version.h"

namespace velkor {

namespace {

using SteadyClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How long requests in flight may still take to be answered after Stop.
constexpr milliseconds kStopGrace{2000};
// A state file is written after every answer, and synced to the disk at least
// this often: a crash of the program repeats at most the frame in flight, a
// power loss at most the frames of the last second.
constexpr milliseconds kSyncEvery{1000};
// A 4xx answer refuses that frame for good, but for "too slow" (408) and
// "too many requests" (429): those say "later", and the frame waits as on an
// outage.
bool IsRejection(long code) {
    // Redirects and 5xx answers are no rejections either; Answered passes them to Failed, and the
    // frame is tried again.
    return code >= 400 && code < 500 && code != 408 && code != 429;
}

constexpr std::size_t kAnswerKept = 200;  // characters of a rejection's answer shown

void InitCurlOnce() {
    // libcurl wants its global set-up done before other calls, and call_once keeps Submitters made
    // on several threads from doing it twice.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string DurationText(milliseconds duration) {
    // 120000 gives "2 min", 90000 gives "90 s", 1500 gives "1 s" and 250 gives "250 ms".
    const auto seconds = duration.count() / 1000;
    if (seconds >= 60 && seconds % 60 == 0) return std::to_string(seconds / 60) + " min";
    if (seconds >= 1) return std::to_string(seconds) + " s";
    return std::to_string(duration.count()) + " ms";
}

// The first line of a server's answer, short enough for a message.
std::string AnswerExcerpt(const std::string& answer) {
    std::string line = answer.substr(0, answer.find_first_of("\r\n"));
    if (line.size() > kAnswerKept) line = line.substr(0, kAnswerKept) + "...";
    return line;
}

// One server: its connection, where it stands and what it is sending.
struct Server {
    explicit Server(Backoff waits) : retryWaits(waits) {}

    std::string url;
    std::string statePath;
    CURL* easy = nullptr;
    std::optional<StateLock> lock;  // while this program submits to it
    SubmitState state;
    // True exactly while `easy` is attached to `multi`; at most one frame per server is under way.
    bool inFlight = false;
    std::string answer;
    char errorText[CURL_ERROR_SIZE] = {};
    // StartNext sends nothing before this time.
    SteadyClock::time_point retryAt{};
    SteadyClock::time_point downSince{};
    SteadyClock::time_point syncedAt{};
    // The last save went out with Sync::Later, so SyncIdle still owes the disk a synced one.
    bool unsynced = false;
    Backoff retryWaits;  // after failures in a row
    ServerStatus status;
};

std::size_t KeepAnswer(char* data, std::size_t size, std::size_t count, void* server) {
    std::string& answer = static_cast<Server*>(server)->answer;
    const std::size_t bytes = size * count;
    // The rest of a long answer is dropped, but the full count must be returned, or libcurl would
    // take it for a write error and fail the request.
    if (answer.size() < kAnswerKept * 2) answer.append(data, std::min(bytes, kAnswerKept * 2));
    return bytes;
}

}  // namespace

// Once the constructor has started the thread, the servers and the queue belong to that thread.
// Others reach it through the two atomic flags and curl_multi_wakeup, and read only what `mutex`
// guards.
struct Submitter::Impl {
    explicit Impl(SubmitterOptions submitterOptions) : options(std::move(submitterOptions)) {
        InitCurlOnce();
        multi = curl_multi_init();
        for (const std::string& url : options.servers) {
            auto& server = servers.emplace_back(
                std::make_unique<Server>(Backoff(options.firstRetry, options.lastRetry)));
            server->url = url;
            server->statePath = StatePath(options.capture, url);
            server->status.url = url;
            server->easy = curl_easy_init();
            if (multi == nullptr || server->easy == nullptr) throw std::bad_alloc();
            SetUp(*server);
        }
        // Taken before the thread exists, so Status lists every server from the start, with
        // nothing waiting yet.
        published = Snapshot();
        thread = std::thread([this] { Run(); });
    }

    ~Impl() {
        // The join must come before the clean-up, since until then the thread uses these handles.
        // A request still attached after the grace is dropped; its frame was never counted as
        // handled, so the next run sends it again.
        Stop();
        thread.join();
        for (auto& server : servers) {
            if (server->inFlight) curl_multi_remove_handle(multi, server->easy);
            curl_easy_cleanup(server->easy);
        }
        curl_multi_cleanup(multi);
    }

    void SetUp(Server& server) {
        // libcurl copies the URL and the user agent, so temporaries will do. It keeps bare
        // pointers to the error buffer and to `server`, which therefore must not move while the
        // handle lives.
        const long timeout = static_cast<long>(options.timeout.count());
        curl_easy_setopt(server.easy, CURLOPT_URL, server.url.c_str());
        curl_easy_setopt(server.easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(server.easy, CURLOPT_USERAGENT,
                         (std::string("velkor/") + kVersion).c_str());
        // Without this libcurl may use signals for timeouts, which does not suit a program with
        // several threads.
        curl_easy_setopt(server.easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(server.easy, CURLOPT_TIMEOUT_MS, timeout);
        curl_easy_setopt(server.easy, CURLOPT_CONNECTTIMEOUT_MS, std::min(timeout, 10000L));
        curl_easy_setopt(server.easy, CURLOPT_ERRORBUFFER, server.errorText);
        curl_easy_setopt(server.easy, CURLOPT_WRITEFUNCTION, &KeepAnswer);
        curl_easy_setopt(server.easy, CURLOPT_WRITEDATA, &server);
        // Lets TakeAnswers find the Server again from a finished handle.
        curl_easy_setopt(server.easy, CURLOPT_PRIVATE, &server);
    }

    // ---- on the submitter's thread ----

    void Run() {
        try {
            if (!OpenQueue()) return Finish();
            // The frames must be read before Resume, which compares the state files with them.
            Refresh();
            for (auto& server : servers) Resume(*server);
            Loop();
        } catch (const std::exception& failure) {  // the capture cannot be read
            // Caught here because an exception leaving the thread would end the whole program. A
            // read that fails later, inside Loop, arrives here as well, and every server is halted
            // since they share the one capture.
            Say(options.capture + ": " + failure.what());
            for (auto& server : servers) server->status.halted = true;
        }
        Finish();
    }

    // The capture; a recording about to be made is waited for. False when
    // stopped first.
    bool OpenQueue() {
        for (;;) {
            try {
                queue.emplace(options.capture);
                return true;
            } catch (const IoError& error) {
                // Only a missing file is waited for, and only when following; any other failure
                // ends the run through the handler in Run.
                if (!options.follow || error.Code() != kFileNotFound) throw;
            }
            if (stopping) return false;
            // With no request attached this is a plain sleep, but one that Stop can cut short with
            // curl_multi_wakeup.
            curl_multi_poll(multi, nullptr, 0, static_cast<int>(options.poll.count()), nullptr);
        }
    }

    void Finish() {
        // The locks go before `done` is announced, so whoever waited for the end can submit the
        // same capture again at once.
        for (auto& server : servers) server->lock.reset();
        Publish();
        {
            // Set under the mutex so that WaitFor cannot miss the change between testing `done`
            // and going to sleep.
            const std::lock_guard lock(mutex);
            done = true;
        }
        doneChanged.notify_all();
    }

    void Loop() {
        auto nextPoll = SteadyClock::now() + options.poll;
        std::optional<SteadyClock::time_point> stopBy;
        for (;;) {
            // The deadline is set once, on the first turn that sees the stop. From then on no new
            // frame is started, and the loop ends when nothing is in flight or the grace is over.
            if (stopping && !stopBy) stopBy = SteadyClock::now() + kStopGrace;
            if (stopBy && (SteadyClock::now() >= *stopBy || InFlight() == 0)) break;
            // The exchange clears the flag before the reading starts, so a Notify that comes
            // during Refresh is kept for the next turn.
            if (notified.exchange(false) || (options.follow && SteadyClock::now() >= nextPoll)) {
                Refresh();
                nextPoll = SteadyClock::now() + options.poll;
            }
            if (!stopBy) {
                for (auto& server : servers) StartNext(*server);
            }
            // Comes after StartNext, so a server that just got its next frame skips the costly
            // sync.
            for (auto& server : servers) SyncIdle(*server);
            Publish();
            // Without following, the run is over when each server has handled all frames or is
            // halted. One that is down keeps the loop going, since its frames still wait.
            if (!options.follow && InFlight() == 0 && AllDone()) break;
            // Returns early on network activity or a wakeup, so the wait is only an upper bound.
            curl_multi_poll(multi, nullptr, 0, WaitMillis(nextPoll), nullptr);
            TakeAnswers();
        }
        // After a stop, the last answers may have been saved with Sync::Later since the previous
        // round.
        for (auto& server : servers) SyncIdle(*server);
    }

    // Moves the requests on, and handles those that are over.
    void TakeAnswers() {
        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            Server* server = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &server);
            // Read before the handle is removed, because `message` is no longer valid after that.
            const CURLcode result = message->data.result;
            // Detached so that StartNext can attach it again with the next frame. The connection
            // stays with `multi` and can be reused.
            curl_multi_remove_handle(multi, server->easy);
            server->inFlight = false;
            Answered(*server, result);
        }
    }

    // How long the loop may sleep: until the next retry or poll is due.
    int WaitMillis(SteadyClock::time_point nextPoll) const {
        // One second at most, even when nothing is due. A retry time already past is left out:
        // StartNext has had its chance, and counting it would make the loop spin.
        auto until = SteadyClock::now() + milliseconds(1000);
        if (options.follow) until = std::min(until, nextPoll);
        for (const auto& server : servers) {
            if (!server->inFlight && server->retryAt > SteadyClock::now()) {
                until = std::min(until, server->retryAt);
            }
        }
        const auto wait =
            std::chrono::duration_cast<milliseconds>(until - SteadyClock::now()).count();
        // The clock is read again for the subtraction, so `until` may be past by now; a negative
        // wait must not reach curl_multi_poll.
        return static_cast<int>(std::max<std::int64_t>(wait, 0));
    }

    void Refresh() {
        queue->Refresh();
        // A capture that is not followed gets no more time stamps, so a last frame still waiting
        // for one is released.
        if (!options.follow) queue->Finish();
    }

    std::size_t InFlight() const {
        return static_cast<std::size_t>(
            std::ranges::count_if(servers, [](const auto& server) { return server->inFlight; }));
    }

    bool AllDone() const {
        return std::ranges::all_of(servers, [&](const auto& server) {
            return server->status.halted || server->state.frames >= queue->Size();
        });
    }

    // Where the server's state file says it stopped, if the file fits the capture.
    void Resume(Server& server) {
        try {
            // The lock comes before the load, or another program could move the state on between
            // reading it and sending.
            server.lock.emplace(server.statePath);
            // Without a state file the server keeps its zero state and starts at the first frame.
            if (const auto state = LoadState(server.statePath)) server.state = *state;
        } catch (const StateError& error) {
            Halt(server, error.what());
            return;
        }
        // Neither going on nor starting over would be right here: the count belongs to other
        // frames, and a restart could send some twice. So the server is halted and its state file
        // left as it is.
        if (!StateMatches(server.state, *queue)) {
            Halt(server, server.statePath + ": does not fit " + options.capture +
                             " (replaced or cut since?): nothing is sent to " + server.url +
                             " until the state file is removed");
        }
    }

    void Halt(Server& server, const std::string& why) {
        // Nothing clears this again, so the server stays out for the life of this Submitter.
        server.status.halted = true;
        server.status.lastError = why;
        Say(why);
    }

    // Sends the server's next frame that has a reception time, if one waits.
    void StartNext(Server& server) {
        if (server.status.halted || server.inFlight || SteadyClock::now() < server.retryAt) return;
        bool skipped = false;
        // `state.frames` is both the count of handled frames and the index of the next one: with 5
        // handled, At(5) is the sixth, which messages call frame 6.
        while (server.state.frames < queue->Size()) {
            const QueuedFrame frame = queue->At(server.state.frames);
            if (!frame.rxMillis) {
                ++server.status.untimed;
                // A frame without a time cannot fill the timestamp field, so it counts as handled
                // without being sent. A run of such frames is saved once, after the loop.
                MovePast(server, frame);
                skipped = true;
                continue;
            }
            const std::string form = SidsForm(options.station, frame.frame, *frame.rxMillis);
            // libcurl copies the body, as `form` is gone before the request is sent. Setting it
            // also makes the request a POST.
            curl_easy_setopt(server.easy, CURLOPT_COPYPOSTFIELDS, form.c_str());
            server.answer.clear();
            server.errorText[0] = '\0';
            // This only attaches the request; curl_multi_perform in TakeAnswers moves it on.
            curl_multi_add_handle(multi, server.easy);
            server.inFlight = true;
            break;
        }
        if (skipped) Save(server);
    }

    // A server waiting (down, or with nothing to send) has its state synced.
    void SyncIdle(Server& server) {
        // Halted servers are left out, or a state file that cannot be written would be tried again
        // on every turn.
        if (!server.inFlight && server.unsynced && !server.status.halted) Save(server, true);
    }

    void MovePast(Server& server, const QueuedFrame& frame) {
        const std::uint64_t hash = FrameHash(frame);
        // Must be tested before the count goes up: the first frame sets both hashes, later ones
        // only the last.
        if (server.state.frames == 0) server.state.firstHash = hash;
        server.state.lastHash = hash;
        ++server.state.frames;
    }

    void Save(Server& server, bool mustSync = false) {
        // With an answer every 100 ms, about one save in ten is synced; the others reach the file
        // but perhaps not yet the disk.
        const bool sync = mustSync || SteadyClock::now() - server.syncedAt >= kSyncEvery;
        try {
            SaveState(server.statePath, server.url, server.state, sync ? Sync::Now : Sync::Later);
            server.unsynced = !sync;
            if (sync) server.syncedAt = SteadyClock::now();
        } catch (const StateError& error) {
            // Without a saved state a later run would repeat frames, so sending stops rather than
            // going on unrecorded.
            Halt(server, std::string(error.what()) + ": nothing more is sent to " + server.url);
        }
    }

    void Answered(Server& server, CURLcode result) {
        long code = 0;
        curl_easy_getinfo(server.easy, CURLINFO_RESPONSE_CODE, &code);
        // CURLE_OK means that an HTTP answer arrived, whatever its status; the code is judged
        // separately.
        const bool answered = result == CURLE_OK;
        if (answered && code >= 200 && code < 300) {
            ++server.status.accepted;
        } else if (answered && IsRejection(code)) {
            ++server.status.rejected;
            // The count has not moved since StartNext, so this is the very frame that was sent.
            const QueuedFrame frame = queue->At(server.state.frames);
            Say(server.url + ": frame " + std::to_string(server.state.frames + 1) + " (" +
                SidsTimestamp(frame.rxMillis.value_or(0)) + ") rejected: HTTP " +
                std::to_string(code) + (server.answer.empty() ? "" : ": ") +
                AnswerExcerpt(server.answer));
        } else {
            // An empty answer leaves a blank at the end of "HTTP 503 ", which Failed cuts off.
            Failed(server, answered
                               ? "HTTP " + std::to_string(code) + " " + AnswerExcerpt(server.answer)
                               : (server.errorText[0] != '\0' ? server.errorText
                                                              : curl_easy_strerror(result)));
            return;
        }
        // Reached only when the frame was accepted or refused for good. A rejection also ends an
        // outage, since the server did answer.
        MovePast(server, queue->At(server.state.frames));
        Save(server);
        if (server.status.down) Back(server);
        server.status.down = false;
        server.retryWaits.Reset();
    }

    // An outage's end is told once, when the server answers again.
    void Back(const Server& server) {
        if (!options.onBack) return;
        const auto down =
            std::chrono::duration_cast<milliseconds>(SteadyClock::now() - server.downSince);
        options.onBack(server.url + ": answers again after " + DurationText(down) +
                       " down; the frames that waited are being sent");
    }

    // The frame stays first in line; the server is tried again after a wait.
    // An outage is reported once, when it begins.
    void Failed(Server& server, std::string why) {
        while (!why.empty() && why.back() == ' ') why.pop_back();
        // The waits lengthen with failures in a row until Answered resets them. `state` is left
        // alone, so StartNext picks the same frame again.
        server.retryAt = SteadyClock::now() + server.retryWaits.Next();
        // Kept up to date at every failure for the status, while the message below goes out only
        // for the first.
        server.status.lastError = why;
        if (server.status.down) return;
        server.status.down = true;
        server.downSince = SteadyClock::now();
        Say(server.url + ": " + why + "; the frames wait, trying again every " +
            DurationText(options.firstRetry) + " to " + DurationText(options.lastRetry));
    }

    void Say(const std::string& message) {
        // Runs on the submitter's thread without holding the mutex. A slow receiver delays every
        // server, and one that destroyed the Submitter would have the thread join itself.
        if (options.onMessage) options.onMessage(message);
    }

    std::vector<ServerStatus> Snapshot() const {
        std::vector<ServerStatus> status;
        for (const auto& server : servers) {
            ServerStatus& entry = status.emplace_back(server->status);
            entry.handled = server->state.frames;
            // The queue does not exist until OpenQueue succeeds. A state that does not fit may
            // count more frames than the capture has, so the difference is held at 0 instead of
            // wrapping.
            const std::size_t size = queue ? queue->Size() : 0;
            entry.waiting = size > server->state.frames ? size - server->state.frames : 0;
        }
        return status;
    }

    void Publish() {
        // Built before locking, so that Status on another thread waits only for the move.
        auto status = Snapshot();
        const std::lock_guard lock(mutex);
        published = std::move(status);
    }

    // ---- from any thread ----

    void Stop() {
        // Set before the wakeup, or the loop could wake, see nothing and sleep again.
        stopping = true;
        curl_multi_wakeup(multi);
    }

    SubmitterOptions options;
    CURLM* multi = nullptr;
    // Held by pointer, since libcurl keeps the addresses of these objects while the vector grows.
    std::vector<std::unique_ptr<Server>> servers;
    std::optional<CaptureQueue> queue;
    std::atomic<bool> stopping{false};
    std::atomic<bool> notified{false};

    // Guards `done` and `published`, and nothing else.
    mutable std::mutex mutex;
    std::condition_variable doneChanged;
    bool done = false;
    std::vector<ServerStatus> published;

    std::thread thread;  // last: started once everything above is in place
};

Submitter::Submitter(SubmitterOptions options)
    : impl_(std::make_unique<Impl>(std::move(options))) {}

// Defined here, where Impl is complete, as deleting it requires. Impl's destructor stops the
// thread and joins it.
Submitter::~Submitter() = default;

void Submitter::Notify() {
    // Several calls before the loop's next turn lead to a single Refresh.
    impl_->notified = true;
    curl_multi_wakeup(impl_->multi);
}

void Submitter::Stop() {
    impl_->Stop();
}

bool Submitter::WaitFor(std::chrono::milliseconds limit) {
    std::unique_lock lock(impl_->mutex);
    // True once the run is over, at once if it already was; false when the limit passes first. It
    // asks nothing to stop.
    return impl_->doneChanged.wait_for(lock, limit, [this] { return impl_->done; });
}

std::vector<ServerStatus> Submitter::Status() const {
    // A copy of what the loop last published, so it may lag by one turn.
    const std::lock_guard lock(impl_->mutex);
    return impl_->published;
}

std::string StatusText(const std::vector<ServerStatus>& servers) {
    std::string text;
    // One server gives, for example, "URL: 12 accepted, 1 rejected, 3 waiting (down: HTTP 503)";
    // counts of rejected and untimed frames appear only above zero.
    for (const ServerStatus& server : servers) {
        if (!text.empty()) text += "; ";
        text += server.url + ": " + std::to_string(server.accepted) + " accepted";
        if (server.rejected > 0) text += ", " + std::to_string(server.rejected) + " rejected";
        if (server.untimed > 0) text += ", " + std::to_string(server.untimed) + " without a time";
        text += ", " + std::to_string(server.waiting) + " waiting";
        // Tested first because a server can be halted while still marked down, and being halted is
        // what lasts.
        if (server.halted) {
            text += " (stopped)";
        } else if (server.down) {
            text += " (down: " + server.lastError + ")";
        }
    }
    return text;
}

}  // namespace velkor
