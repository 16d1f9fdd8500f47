// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "failure.h"

namespace velkor {

Capture::Capture(const std::string& path) {
    // Non-blocking only while opening, so that a named pipe cannot hang the
    // command; reads block as usual.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) ThrowIoError(errno, path);
    struct stat status {};
    if (::fstat(fd_, &status) != 0) {
        const int err = errno;
        ::close(fd_);
        ThrowIoError(err, path);
    }
    if (S_ISDIR(status.st_mode)) {
        ::close(fd_);
        throw IoError(kFileAccessDenied);
    }
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    length_ = static_cast<std::uint64_t>(status.st_size);
}

Capture::~Capture() {
    ::close(fd_);
}

namespace {

constexpr std::size_t kStampBytes = 8;
// An escaped numeric stamp holds at most sixteen bytes before its closing 0xC0.
constexpr std::size_t kEscapedStampLookahead = 2 * kStampBytes + 1;

// The capture read through a large buffer: the file is read byte by byte as
// far as the rules go, without a system call for each byte.
class CaptureReader {
  public:
    // A small capture gets a buffer of its own size: reading many small
    // captures should not cost a megabyte each.
    CaptureReader(int fd, std::uint64_t length, std::uint64_t offset = 0)
        : fd_(fd),
          base_(offset),
          size_(static_cast<std::size_t>(std::clamp<std::uint64_t>(length, kLeast, kMost))),
          buffer_(new std::uint8_t[size_]) {}

    // One byte; reading at the end of the capture fails.
    std::uint8_t Next() {
        if (pos_ == end_ && !Refill()) throw IoError(kReadBeyondEnd);
        return buffer_[pos_++];
    }

    // True when the read position has reached the capture's length as it is
    // now: another program may have appended to it since it was opened.
    bool AtEnd() { return pos_ == end_ && !Refill(); }

    // The bytes not yet consumed that are in the buffer (none at first).
    const std::uint8_t* Unread() const { return buffer_.get() + pos_; }
    std::size_t UnreadCount() const { return end_ - pos_; }
    void Consume(std::size_t count) { pos_ += count; }

    // Up to `count` unread bytes, fewer only when the capture ends first.
    Bytes Peek(std::size_t count) {
        if (end_ - pos_ < count) {
            std::memmove(buffer_.get(), buffer_.get() + pos_, end_ - pos_);
            base_ += pos_;
            end_ -= pos_;
            pos_ = 0;
            while (end_ < count && ReadMore()) {
            }
        }
        return {buffer_.get() + pos_, std::min(count, end_ - pos_)};
    }

    // Reads into the empty buffer; false at the end of the capture.
    bool Refill() {
        base_ += end_;
        pos_ = end_ = 0;
        return ReadMore();
    }

    // Where the next byte to consume lies in the capture (reading starts at
    // the file's position, `offset` when the reader is made).
    std::uint64_t Offset() const { return base_ + pos_; }

  private:
    static constexpr std::uint64_t kLeast = 4096;
    static constexpr std::uint64_t kMost = std::uint64_t{1} << 20;

    bool ReadMore() {
        for (;;) {
            const ssize_t got = ::read(fd_, buffer_.get() + end_, size_ - end_);
            if (got > 0) {
                end_ += static_cast<std::size_t>(got);
                return true;
            }
            if (got == 0) return false;
            const int err = errno;
            if (err != EINTR) ThrowIoError(err, {});
        }
    }

    int fd_;
    std::uint64_t base_;  // the capture offset of buffer_[0]
    std::size_t size_;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
};

// The data of a frame of any command byte but 0x09, up to its closing 0xC0.
// The data lies in the reader's buffer when the frame does not cross a
// refill; otherwise it is gathered in `frame`.
Bytes ReadData(CaptureReader& reader, std::vector<std::uint8_t>& frame) {
    frame.clear();
    for (;;) {
        const std::uint8_t* start = reader.Unread();
        const std::size_t count = reader.UnreadCount();
        if (const void* found = std::memchr(start, kFend, count)) {
            const auto length =
                static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - start);
            reader.Consume(length + 1);
            if (frame.empty()) return {start, length};
            frame.insert(frame.end(), start, start + length);
            return frame;
        }
        frame.insert(frame.end(), start, start + count);
        reader.Consume(count);
        if (!reader.Refill()) throw IoError(kReadBeyondEnd);
    }
}

// Unescapes `escaped` into `stamp` when it is the escaped form of an eight-byte
// stamp: every DB followed by DC or DD, at least one such pair.
bool UnescapeStamp(Bytes escaped, std::uint8_t (&stamp)[kStampBytes]) {
    if (escaped.size() <= kStampBytes) return false;  // no escape pair
    std::size_t n = 0;
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        if (n == kStampBytes) return false;
        std::uint8_t byte = escaped[i];
        if (byte == kFesc) {
            if (i + 1 == escaped.size()) return false;
            const std::uint8_t next = escaped[++i];
            if (next != kTfend && next != kTfesc) return false;
            byte = next == kTfend ? kFend : kFesc;
        }
        stamp[n++] = byte;
    }
    return n == kStampBytes;
}

// Some decoders write the numeric stamp KISS-escaped, so the eight bytes taken
// are followed by the rest of the escaped form rather than by the closing 0xC0.
// `frame` ends with the eight bytes taken; `ninth` is the byte after them,
// which is not 0xC0. When the escaped form closed by a 0xC0 is there, the eight
// bytes are replaced by the stamp it holds, the bytes up to and including the
// 0xC0 are consumed and the result is true; otherwise nothing changes.
bool TakeEscapedStamp(CaptureReader& reader, std::vector<std::uint8_t>& frame, std::uint8_t ninth) {
    std::uint8_t escaped[kEscapedStampLookahead];
    std::copy(frame.end() - kStampBytes, frame.end(), escaped);
    if (std::find(escaped, escaped + kStampBytes, kFend) != escaped + kStampBytes) return false;
    escaped[kStampBytes] = ninth;
    const Bytes ahead = reader.Peek(kEscapedStampLookahead - kStampBytes - 1);
    const auto close = std::find(ahead.begin(), ahead.end(), kFend);
    if (close == ahead.end()) return false;
    const auto aheadCount = static_cast<std::size_t>(close - ahead.begin());
    std::copy(ahead.begin(), close, escaped + kStampBytes + 1);

    std::uint8_t stamp[kStampBytes];
    if (!UnescapeStamp(Bytes(escaped, kStampBytes + 1 + aheadCount), stamp)) return false;
    std::copy(stamp, stamp + kStampBytes, frame.end() - kStampBytes);
    reader.Consume(aheadCount + 1);
    return true;
}

// The data of a time-stamp frame (command byte 0x09). At every 0x00 the eight
// bytes from it on are taken untested, 0xC0 included; the byte after them
// closes the frame when it is 0xC0 and is dropped otherwise.
Bytes ReadStampData(CaptureReader& reader, std::vector<std::uint8_t>& frame) {
    frame.clear();
    for (;;) {
        const std::uint8_t byte = reader.Next();
        if (byte == 0x00) {
            frame.push_back(byte);
            for (std::size_t i = 1; i < kStampBytes; ++i) frame.push_back(reader.Next());
            const std::uint8_t ninth = reader.Next();
            if (ninth == kFend || TakeEscapedStamp(reader, frame, ninth)) return frame;
        } else if (byte == kFend) {
            return frame;
        } else {
            frame.push_back(byte);
        }
    }
}

template <typename Deliver>
void ReadFrames(CaptureReader& reader, const Deliver& deliver) {
    std::vector<std::uint8_t> frame;
    do {
        reader.Next();  // the opening delimiter, whatever its value
        const std::uint8_t command = reader.Next();
        const Bytes data =
            command == kStampCommand ? ReadStampData(reader, frame) : ReadData(reader, frame);
        deliver(command, data);
    } while (!reader.AtEnd());
}

}  // namespace

void ReadCapture(Capture& capture, const DeliverFrame& deliver) {
    CaptureReader reader(capture.Fd(), capture.Length());
    ReadFrames(reader, deliver);
}

std::uint64_t CompleteLength(Capture& capture) {
    CaptureReader reader(capture.Fd(), capture.Length());
    std::uint64_t complete = 0;
    try {
        ReadFrames(reader, [&](std::uint8_t, Bytes) { complete = reader.Offset(); });
    } catch (const IoError& error) {
        if (error.Code() != kReadBeyondEnd) throw;
    }
    return complete;
}

std::uint64_t ReadCaptureFrom(Capture& capture, std::uint64_t offset, const DeliverFrame& deliver) {
    if (::lseek(capture.Fd(), static_cast<off_t>(offset), SEEK_SET) < 0) ThrowIoError(errno, {});
    CaptureReader reader(capture.Fd(), capture.Length() - std::min(offset, capture.Length()),
                         offset);
    std::uint64_t complete = offset;
    try {
        ReadFrames(reader, [&](std::uint8_t command, Bytes data) {
            deliver(command, data);
            complete = reader.Offset();
        });
    } catch (const IoError& error) {
        if (error.Code() != kReadBeyondEnd) throw;
    }
    return complete;
}

}  // namespace velkor
