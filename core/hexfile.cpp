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
#include "outbuffer.h"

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

    int Fd() const { return fd_; }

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

// A line: the frame's text, in pieces that fit the buffer, then CR LF.
void PutLine(OutBuffer& out, Bytes frame) {
    constexpr std::size_t kPiece = OutBuffer::kCapacity / 3;
    for (std::size_t first = 0; first < frame.size(); first += kPiece) {
        const Bytes piece = SubBytes(frame, first, kPiece);
        out.Commit(WriteFrameText(out.Reserve(3 * piece.size()), piece));
    }
    out.Append("\r\n");
}

}  // namespace

void WriteHexFile(const std::string& path, const FrameList& frames, std::int32_t count) {
    TemporaryFile file(path);
    OutBuffer out(file.Fd());
    for (std::int32_t i = 0; i < count; ++i) {
        PutLine(out, frames.Entry(static_cast<std::size_t>(i)));
    }
    out.Flush();
    file.Commit();
}

}  // namespace velkor
