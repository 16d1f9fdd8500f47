#include "recorder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "capture.h"
#include "kissstream.h"

namespace velkor {

namespace {

// The length of the capture's complete frames, read by the capture reader's
// own rules, so that what the window reads is what is kept.
std::uint64_t CompleteLengthOf(const std::string& path) {
    try {
        Capture capture(path);
        return CompleteLength(capture);
    } catch (const IoError& error) {
        throw RecordError(path,
                          std::string("cannot be read back to find its last complete frame (") +
                              error.what() + ")");
    }
}

}  // namespace

RecordError::RecordError(const std::string& path, int err)
    : RecordError(path, std::strerror(err)) {}

RecordError::RecordError(const std::string& path, const std::string& reason)
    : Failure(path + ": " + reason) {}

CaptureRecorder::CaptureRecorder(const std::string& path) : path_(path) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) Fail(errno);
    try {
        OpenAtCompleteEnd();
    } catch (...) {
        ::close(fd_);
        throw;
    }
}

void CaptureRecorder::OpenAtCompleteEnd() {
    struct stat status {};
    if (::fstat(fd_, &status) != 0) Fail(errno);
    if (!S_ISREG(status.st_mode)) Fail(S_ISDIR(status.st_mode) ? EISDIR : EINVAL);
    const auto size = static_cast<std::uint64_t>(status.st_size);
    length_ = size == 0 ? 0 : CompleteLengthOf(path_);
    if (length_ < size) {
        if (::ftruncate(fd_, static_cast<off_t>(length_)) != 0) Fail(errno);
        cutBytes_ = size - length_;
    }
    if (::lseek(fd_, static_cast<off_t>(length_), SEEK_SET) < 0) Fail(errno);
}

CaptureRecorder::~CaptureRecorder() {
    if (fd_ < 0) return;
    if (unsynced_) ::fdatasync(fd_);
    ::close(fd_);
}

void CaptureRecorder::Fail(int err) const {
    throw RecordError(path_, err);
}

void CaptureRecorder::Record(std::uint8_t command, Bytes escapedData, std::int64_t rxMillis) {
    pair_.assign({kFend, kStampCommand});
    AppendKissEscaped(pair_, StampBytes(rxMillis));
    for (const std::uint8_t byte : {kFend, kFend, command}) pair_.push_back(byte);
    pair_.insert(pair_.end(), escapedData.begin(), escapedData.end());
    pair_.push_back(kFend);

    std::size_t written = 0;
    while (written < pair_.size()) {
        const ssize_t got = ::write(fd_, pair_.data() + written, pair_.size() - written);
        if (got >= 0) {
            written += static_cast<std::size_t>(got);
            continue;
        }
        const int err = errno;
        if (err == EINTR) continue;
        // Half a pair would end the capture inside a frame: take it back.
        if (written > 0 && ::ftruncate(fd_, static_cast<off_t>(length_)) == 0) {
            ::lseek(fd_, static_cast<off_t>(length_), SEEK_SET);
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
