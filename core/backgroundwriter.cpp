// SPDX-License-Identifier: GPL-3.0-or-later
#include "backgroundwriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace velkor {

struct BackgroundWriter::State {
    // Appends a whole line or the rest of one, never waiting.
    void Take(std::string_view text) {
        pending.append(text);
        waiting += text.size();
        midLine = text.back() != '\n';
    }
    void Put(std::string_view text);
    void Write(int fd);

    std::mutex mutex;
    std::condition_variable changed;
    std::string pending;      // put, not yet taken by the thread
    std::size_t waiting = 0;  // pending and what the thread is writing
    std::size_t bound = 0;
    bool midLine = false;   // what waits ends inside a line
    bool dropping = false;  // the rest of a dropped line is still to come
    std::uint64_t droppedLines = 0;
    int error = 0;
    bool stop = false;
};

void BackgroundWriter::State::Put(std::string_view text) {
    if (text.empty() || error != 0) return;
    if (!dropping && waiting + text.size() <= bound) return Take(text);
    // Line by line: a line under way is finished, a new one that does not fit
    // is dropped whole.
    while (!text.empty()) {
        const std::size_t newline = text.find('\n');
        const std::string_view line =
            text.substr(0, newline == std::string_view::npos ? text.size() : newline + 1);
        text.remove_prefix(line.size());
        const bool ends = line.back() == '\n';
        if (dropping) {
            dropping = !ends;
        } else if (midLine || waiting + line.size() <= bound) {
            Take(line);
        } else {
            ++droppedLines;
            dropping = !ends;
        }
    }
}

void BackgroundWriter::State::Write(int fd) {
    std::string writing;
    std::unique_lock lock(mutex);
    for (;;) {
        changed.wait(lock, [this] { return !pending.empty() || stop; });
        if (pending.empty()) return;
        writing.swap(pending);
        lock.unlock();
        int failed = 0;
        for (std::size_t written = 0; written < writing.size() && failed == 0;) {
            const ssize_t n = ::write(fd, writing.data() + written, writing.size() - written);
            if (n >= 0) {
                written += static_cast<std::size_t>(n);
            } else if (errno != EINTR) {
                failed = errno;
            }
        }
        lock.lock();
        waiting -= writing.size();
        writing.clear();
        if (failed != 0) {
            error = failed;
            waiting = 0;
            pending.clear();
        }
        changed.notify_all();
    }
}

BackgroundWriter::BackgroundWriter(int fd, std::size_t bound) : state_(std::make_shared<State>()) {
    state_->bound = bound;
    // The thread holds the state and a descriptor of its own: it may outlive
    // this object and the caller's descriptor.
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    std::thread([state = state_, fd, own] {
        state->Write(own >= 0 ? own : fd);
        if (own >= 0) ::close(own);
    }).detach();
}

BackgroundWriter::~BackgroundWriter() {
    std::lock_guard lock(state_->mutex);
    state_->stop = true;
    state_->changed.notify_all();
}

void BackgroundWriter::Put(std::string_view text) {
    {
        std::lock_guard lock(state_->mutex);
        state_->Put(text);
    }
    state_->changed.notify_all();
}

bool BackgroundWriter::Drain(std::chrono::milliseconds limit) {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, limit, [this] { return state_->waiting == 0; });
}

std::uint64_t BackgroundWriter::DroppedLines() const {
    std::lock_guard lock(state_->mutex);
    return state_->droppedLines;
}

int BackgroundWriter::Error() const {
    std::lock_guard lock(state_->mutex);
    return state_->error;
}

}  // namespace velkor
