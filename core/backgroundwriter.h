// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Output that never holds up the program that makes it: what is put is
// written to a file descriptor by a thread of its own, so that a reader that
// stops reading (a paged `less`, Ctrl-S, a pipe nobody drains) cannot stop a
// recording. When the reader does not keep up, whole lines beyond a bound of
// bytes waiting are dropped and counted; once a write fails (the reader gone,
// a full disk), nothing more is written.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "outbuffer.h"

namespace velkor {

class BackgroundWriter {
  public:
    // Writes to the open file descriptor `fd` (a copy of it: the caller may
    // close its own), holding at most about `bound` bytes waiting (a line
    // under way is finished).
    BackgroundWriter(int fd, std::size_t bound);
    // Stops the thread once it has written what waits; a thread still in a
    // write that does not return is left to end with the process.
    ~BackgroundWriter();
    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;

    // Never waits for the reader.
    void Put(std::string_view text);
    // An OutBuffer sink that puts each full buffer here.
    OutBuffer::Sink Sink() {
        return [this](std::string_view text) { Put(text); };
    }

    // Waits at most `limit` for everything put to be written; true when it
    // was (or a write failed, which ends the writing).
    bool Drain(std::chrono::milliseconds limit);

    std::uint64_t DroppedLines() const;
    // The errno of the write that failed; 0 while none has.
    int Error() const;

  private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace velkor
