// SPDX-License-Identifier: GPL-3.0-or-later
#include "outbuffer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "failure.h"

namespace velkor {

// Collects output in one fixed block and passes it to a sink or a file descriptor once it is full
// or flushed. The bytes from the start of the block up to end_ are pending. Flush empties the
// block even when the output fails, so pending bytes are dropped then, not sent twice.
OutBuffer::OutBuffer(int fd)
    : fd_(fd),
      buffer_(new char[kCapacity]),
      end_(buffer_.get()),
      limit_(buffer_.get() + kCapacity) {}

OutBuffer::OutBuffer(Sink sink)
    : sink_(std::move(sink)),
      buffer_(new char[kCapacity]),
      end_(buffer_.get()),
      limit_(buffer_.get() + kCapacity) {}

OutBuffer::~OutBuffer() {
    try {
        Flush();
    } catch (const Failure&) {
        // Already gone wrong once; the caller learnt it from the explicit Flush.
    }
}

void OutBuffer::Append(std::string_view text) {
    while (!text.empty()) {
        if (end_ == limit_) Flush();
        // A text longer than the free space is split: with 10 bytes free, 25 go in as 10, then 15
        // after a flush.
        const std::size_t part = std::min(text.size(), static_cast<std::size_t>(limit_ - end_));
        std::memcpy(end_, text.data(), part);
        end_ += part;
        text.remove_prefix(part);
    }
}

void OutBuffer::Flush() {
    if (sink_) {
        const std::string_view full(buffer_.get(), static_cast<std::size_t>(end_ - buffer_.get()));
        // Reset before the call: if the sink throws, the destructor's Flush finds nothing to send
        // again.
        end_ = buffer_.get();
        if (!full.empty()) sink_(full);
        return;
    }
    const char* from = buffer_.get();
    while (from < end_) {
        const ssize_t written = ::write(fd_, from, static_cast<std::size_t>(end_ - from));
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) {
            end_ = buffer_.get();
            ThrowIoError(errno, "");
        }
        from += written;
    }
    end_ = buffer_.get();
}

OutputError::OutputError(const std::string& name, int err)
    : Failure(name + ": " + std::strerror(err)) {}

OutBuffer::Sink WriteAllTo(int fd, std::string name) {
    // The closure owns its copy of the name, but `fd` must stay open as long as the sink is used.
    return [fd, name = std::move(name)](std::string_view text) {
        while (!text.empty()) {
            const ssize_t written = ::write(fd, text.data(), text.size());
            if (written < 0 && errno == EINTR) continue;
            if (written < 0) throw OutputError(name, errno);
            text.remove_prefix(static_cast<std::size_t>(written));
        }
    };
}

}  // namespace velkor
