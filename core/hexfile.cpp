#include "hexfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "failure.h"
#include "hextext.h"

namespace velkor {

namespace {

// The export is written to a new file beside the target and renamed over it
// once complete. No program ever sees a half-written export, and the earlier
// file stays as it was until then. The open export cannot be locked against
// writers on this platform; writing under a name of its own serves the same
// end: nobody else writes into it.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& target) : target_(target) {
        const std::filesystem::path folder = std::filesystem::path(target).parent_path();
        const std::string stem = ".velkor-export-" + std::to_string(::getpid()) + "-";
        for (int attempt = 0; fd_ < 0; ++attempt) {
            path_ = (folder / (stem + std::to_string(attempt))).string();
            fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd_ < 0 && (errno != EEXIST || attempt == 100)) ThrowIoError(errno, target_);
        }
    }
    ~TemporaryFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!renamed_) ::unlink(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    void Write(const char* data, std::size_t size) {
        while (size > 0) {
            const ssize_t written = ::write(fd_, data, size);
            if (written < 0) {
                if (errno == EINTR) continue;
                ThrowIoError(errno, target_);
            }
            data += written;
            size -= static_cast<std::size_t>(written);
        }
    }

    // Closes the file and puts it in the target's place.
    void Commit() {
        const int fd = std::exchange(fd_, -1);
        if (::close(fd) != 0) ThrowIoError(errno, target_);
        if (::rename(path_.c_str(), target_.c_str()) != 0) ThrowIoError(errno, target_);
        renamed_ = true;
    }

private:
    std::string target_;
    std::string path_;
    int fd_ = -1;
    bool renamed_ = false;
};

// Lines are gathered into a large block and written a block at a time.
class LineWriter {
public:
    explicit LineWriter(TemporaryFile& file) : file_(file) { block_.reserve(kBlock); }

    void PutLine(Bytes bytes) {
        // A frame that does not fit goes in pieces: the block never grows.
        while (!bytes.empty()) {
            const std::size_t room = (kBlock - block_.size()) / 3;
            if (room == 0) {
                Flush();
                continue;
            }
            const Bytes piece = bytes.first(std::min(bytes.size(), room));
            AppendFrameText(block_, piece);
            bytes = bytes.subspan(piece.size());
        }
        if (block_.size() + 2 > kBlock) Flush();
        block_ += "\r\n";
    }

    void Flush() {
        file_.Write(block_.data(), block_.size());
        block_.clear();
    }

private:
    static constexpr std::size_t kBlock = std::size_t{1} << 20;

    TemporaryFile& file_;
    std::string block_;
};

}  // namespace

void WriteHexFile(const std::string& path, const FrameList& frames, std::int32_t count) {
    TemporaryFile file(path);
    LineWriter lines(file);
    for (std::int32_t i = 0; i < count; ++i)
        lines.PutLine(frames.Entry(static_cast<std::size_t>(i)));
    lines.Flush();
    file.Commit();
}

}  // namespace velkor
