// SPDX-License-Identifier: GPL-3.0-or-later
#include "recorder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "capture.h"

namespace velkor {

namespace {

constexpr const char* kNotACapture = "not a KISS capture; it was left unchanged";

bool IsRegular(const struct stat& status) {
    return S_ISREG(status.st_mode);
}

// Reads `size` bytes at `offset`, all of them or throws with the errno.
std::vector<std::uint8_t> ReadAt(int fd, std::uint64_t offset, std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n =
            ::pread(fd, bytes.data() + got, size - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw IoError(kUnlistedErrno, n < 0 ? errno : EIO);
        got += static_cast<std::size_t>(n);
    }
    return bytes;
}

// Writes all of `bytes` to a new file `path` and moves it to the disk;
// returns 0 or the errno of the failure (EEXIST: the name is taken).
int WriteNewFile(const std::string& path, Bytes bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    std::size_t written = 0;
    int err = 0;
    while (written < bytes.size() && err == 0) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n >= 0) {
            written += static_cast<std::size_t>(n);
        } else if (errno != EINTR) {
            err = errno;
        }
    }
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    ::close(fd);
    if (err != 0) ::unlink(path.c_str());
    return err;
}

}  // namespace

RecordError::RecordError(const std::string& path, int err)
    : RecordError(path, std::strerror(err)) {}

RecordError::RecordError(const std::string& path, const std::string& reason)
    : Failure(path + ": " + reason) {}

CaptureRecorder::CaptureRecorder(const std::string& path) : path_(path) {
    Open();
    try {
        Examine();
    } catch (...) {
        ::close(fd_);
        throw;
    }
}

void CaptureRecorder::Open() {
    // A pipe or a device is refused before it is opened: opening a pipe
    // without a reader would wait for one.
    struct stat status {};
    if (::stat(path_.c_str(), &status) == 0 && !IsRegular(status)) Refuse("not a regular file");
    fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
                 0666);
    if (fd_ < 0) Fail(errno);
    const bool regular = ::fstat(fd_, &status) == 0 && IsRegular(status);
    // Locked before anything is read: the end of a capture another recorder
    // is writing is not a torn frame.
    const bool locked = regular && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
    const int err = errno;
    if (!locked) ::close(fd_);
    if (!regular) Refuse("not a regular file");
    if (!locked && err == EWOULDBLOCK) Refuse("being recorded by another program");
    if (!locked) Fail(err);
}

// Refuses a file that is not a capture and cuts a torn last frame off one
// that is, keeping its bytes beside it.
void CaptureRecorder::Examine() {
    struct stat status {};
    if (::fstat(fd_, &status) != 0) Fail(errno);
    const auto size = static_cast<std::uint64_t>(status.st_size);
    if (size == 0) return;
    try {
        Capture capture(path_);
        const std::vector<std::uint8_t> start = ReadAt(capture.Fd(), 0, size > 1 ? 2 : 1);
        if (start[0] != kFend) Refuse(kNotACapture);
        length_ = CompleteLength(capture);
        stampsFollow_ = length_ > 0 && start[1] != kStampCommand;
        if (length_ < size) MoveTornTail(capture.Fd(), size);
    } catch (const IoError& error) {
        Refuse(std::string("cannot be read back to find its last complete frame (") + error.what() +
               ")");
    }
}

void CaptureRecorder::MoveTornTail(int readFd, std::uint64_t size) {
    const std::uint64_t cut = size - length_;
    // Only the end of one write can be torn: more than that is not a capture.
    if (cut > kMaxRecordBytes) Refuse(kNotACapture);
    const std::vector<std::uint8_t> tail = ReadAt(readFd, length_, static_cast<std::size_t>(cut));
    if (tail[0] != kFend) Refuse(kNotACapture);
    for (int n = 1;; ++n) {
        tornPath_.assign(path_).append(".torn");
        if (n > 1) tornPath_.append(".").append(std::to_string(n));
        const int err = WriteNewFile(tornPath_, tail);
        if (err == 0) break;
        if (err != EEXIST) {
            Refuse("ends inside a frame, which cannot be kept in " + tornPath_ + " (" +
                   std::strerror(err) + "); it was left unchanged");
        }
    }
    if (::ftruncate(fd_, static_cast<off_t>(length_)) != 0 || ::fdatasync(fd_) != 0) Fail(errno);
    cutBytes_ = cut;
}

std::string CaptureRecorder::RepairText() const {
    if (cutBytes_ == 0) return {};
    return path_ + ": ended inside a frame (a recording cut short); its last " +
           std::to_string(cutBytes_) + " bytes were moved to " + tornPath_ +
           ", every complete frame is kept";
}

CaptureRecorder::~CaptureRecorder() {
    if (fd_ < 0) return;
    if (unsynced_) ::fdatasync(fd_);
    ::close(fd_);
}

void CaptureRecorder::Fail(int err) const {
    throw RecordError(path_, err);
}

void CaptureRecorder::Refuse(const std::string& reason) const {
    throw RecordError(path_, reason);
}

void CaptureRecorder::Record(std::uint8_t command, Bytes escapedData, std::int64_t rxMillis) {
    pair_.clear();
    const auto appendFrame = [&] {
        for (const std::uint8_t byte : {kFend, command}) pair_.push_back(byte);
        pair_.insert(pair_.end(), escapedData.begin(), escapedData.end());
        pair_.push_back(kFend);
    };
    const auto appendStamp = [&] {
        for (const std::uint8_t byte : {kFend, kStampCommand}) pair_.push_back(byte);
        AppendKissEscaped(pair_, StampBytes(rxMillis));
        pair_.push_back(kFend);
    };
    if (stampsFollow_) {
        appendFrame();
        appendStamp();
    } else {
        appendStamp();
        appendFrame();
    }

    std::size_t written = 0;
    while (written < pair_.size()) {
        const ssize_t got = ::write(fd_, pair_.data() + written, pair_.size() - written);
        if (got >= 0) {
            written += static_cast<std::size_t>(got);
            continue;
        }
        const int err = errno;
        if (err == EINTR) continue;
        // Half a pair would end the capture inside a frame: take it back (if
        // that fails too, the next opening cuts it off and keeps it beside).
        if (written > 0) {
            [[maybe_unused]] const int ignored = ::ftruncate(fd_, static_cast<off_t>(length_));
        }
        Fail(err);
    }
    length_ += written;
    unsynced_ = true;
}

void CaptureRecorder::Sync() {
    if (!unsynced_) return;
    if (::fdatasync(fd_) != 0) Fail(errno);
    unsynced_ = false;
}

}  // namespace velkor
