// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Output to a file descriptor through one buffer of fixed size: large outputs
// (the HEX export, velkor-dump's tables) go out in large writes, and memory
// does not grow with what is written.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "failure.h"

namespace velkor {

// A write to a named output failed, in plain words rather than the window's
// codes: "standard output: No space left on device".
class OutputError : public Failure {
  public:
    OutputError(const std::string& name, int err);
};

class OutBuffer {
  public:
    static constexpr std::size_t kCapacity = std::size_t{1} << 20;

    // Writes to the open file descriptor `fd` (not closed here).
    explicit OutBuffer(int fd);
    // Hands each full buffer to `sink` (a server's response, a test's string);
    // what `sink` throws leaves Flush as a failed write does.
    using Sink = std::function<void(std::string_view)>;
    explicit OutBuffer(Sink sink);
    ~OutBuffer();
    OutBuffer(const OutBuffer&) = delete;
    OutBuffer& operator=(const OutBuffer&) = delete;

    void Append(std::string_view text);
    void Append(char c) {
        if (end_ == limit_) Flush();
        *end_++ = c;
    }

    // Room for `count` characters (at most kCapacity) to be written directly;
    // Commit() then takes the end of what was written.
    char* Reserve(std::size_t count) {
        if (static_cast<std::size_t>(limit_ - end_) < count) Flush();
        return end_;
    }
    void Commit(char* end) { end_ = end; }

    // Throws IoError when the output cannot be written (what the sink
    // throws, with a sink).
    void Flush();

  private:
    int fd_ = -1;
    Sink sink_;
    std::unique_ptr<char[]> buffer_;
    char* end_;
    char* limit_;
};

// A sink that writes everything to the open file descriptor `fd`; a failed
// write throws OutputError naming `name`.
OutBuffer::Sink WriteAllTo(int fd, std::string name);

}  // namespace velkor
