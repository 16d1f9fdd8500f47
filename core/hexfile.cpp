// SPDX-License-Identifier: GPL-3.0-or-later
#include "hexfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <utility>

#include "failure.h"
#include "hextext.h"
#include "outbuffer.h"
#include "signalcleanup.h"

namespace velkor {

namespace fs = std::filesystem;

namespace {

// An open file descriptor, closed on every way out.
class UniqueFd {
  public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~UniqueFd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int Get() const { return fd_; }
    bool Open() const { return fd_ >= 0; }
    // Closes now, so that a failure to close is reported.
    int Close() { return ::close(std::exchange(fd_, -1)); }

  private:
    int fd_;
};

// The file the export is meant for: a symbolic link is followed to where it
// points, so the link stays and its target gets the export. A link that
// points nowhere is refused rather than creating a file at its end.
fs::path FinalTarget(const std::string& path) {
    fs::path target = path;
    for (int hop = 0; hop <= 40; ++hop) {  // as many links as the system follows
        std::error_code error;
        const fs::file_status status = fs::symlink_status(target, error);
        if (!fs::is_symlink(status)) {
            if (hop > 0 && status.type() == fs::file_type::not_found) {
                ThrowIoError(ENOENT, target.string());
            }
            return target;
        }
        const fs::path link = fs::read_symlink(target, error);
        if (error) ThrowIoError(error.value(), target.string());
        target = target.parent_path() / link;
    }
    ThrowIoError(ELOOP, path);
}

// The file now at the target, opened for writing but not truncated: the
// export replaces only a file the user may write, as writing it in place
// would. Nothing when there is none yet.
struct Existing {
    UniqueFd fd;
    struct stat status {};
    bool Regular() const { return S_ISREG(status.st_mode); }
};

std::optional<Existing> OpenExisting(const fs::path& target) {
    // Non-blocking: a FIFO without a reader must not hold the window.
    UniqueFd fd(::open(target.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.Open()) {
        if (errno == ENOENT) return std::nullopt;
        ThrowIoError(errno, target.string());
    }
    Existing existing{std::move(fd)};
    if (::fstat(existing.fd.Get(), &existing.status) != 0) ThrowIoError(errno, target.string());
    return existing;
}

bool MayNotCreate(int err) {
    return err == EACCES || err == EPERM;
}

// The export written under a name of its own beside the target, and put in
// the target's place only when complete: nobody ever sees half an export, and
// the earlier file stays as it was until then. Where the file system allows,
// the new file has no name at all until that moment (O_TMPFILE), so that
// nothing is left behind however the process ends.
class NewFile {
  public:
    // False when the folder does not let the user create a file in it.
    bool Create(const fs::path& target, const std::optional<Existing>& existing) {
        target_ = target;
        folder_ = target.parent_path().empty() ? fs::path(".") : target.parent_path();
        if (CanNameUnnamedFiles()) {
            fd_ = UniqueFd(::open(folder_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
            const bool unsupported = errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL;
            if (!fd_.Open() && !unsupported) return Refused(existing);
        }
        if (!fd_.Open()) CreateNamed();
        if (!fd_.Open()) return Refused(existing);
        if (existing) KeepOwnerAndMode(existing->status);
        return true;
    }

    int Descriptor() const { return fd_.Get(); }

    // Syncs the file, puts it in the target's place and syncs the folder, so
    // that the new export, or else the earlier one, survives a power loss.
    void Commit() {
        if (::fsync(fd_.Get()) != 0) Fail(errno);
        if (name_.empty()) Name();
        if (::rename(name_.c_str(), target_.c_str()) != 0) Fail(errno);
        cleanup_.Forget();
        name_.clear();
        if (fd_.Close() != 0) ThrowIoError(errno, target_.string());
        SyncFolder();
    }

    ~NewFile() {
        if (!name_.empty()) ::unlink(name_.c_str());
    }

  private:
    // An unnamed file is given its name through /proc/self/fd, which a
    // process may not reach (no /proc, or after a change of identity).
    static bool CanNameUnnamedFiles() {
        return ::faccessat(AT_FDCWD, "/proc/self/fd", R_OK | X_OK, AT_EACCESS) == 0;
    }

    // The file could not be created: false when the folder refuses new files
    // but the existing file may be written in place; otherwise the failure.
    bool Refused(const std::optional<Existing>& existing) const {
        if (MayNotCreate(errno) && existing) return false;
        Fail(errno);
    }

    std::string FreeName(int attempt) const {
        return (folder_ /
                (".velkor-export-" + std::to_string(::getpid()) + "-" + std::to_string(attempt)))
            .string();
    }

    // Where unnamed files are not supported: a hidden name, removed by a
    // signal that ends the process.
    void CreateNamed() {
        for (int attempt = 0; !fd_.Open() && attempt < 100; ++attempt) {
            name_ = FreeName(attempt);
            cleanup_.Remove(name_);
            fd_ = UniqueFd(::open(name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
            if (!fd_.Open()) {
                const int err = errno;
                cleanup_.Forget();
                name_.clear();
                if (err != EEXIST) {
                    errno = err;
                    return;
                }
            }
        }
    }

    // An unnamed file gets a name of its own just before the rename: linkat
    // cannot replace an existing file.
    void Name() {
        const std::string self = "/proc/self/fd/" + std::to_string(fd_.Get());
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string name = FreeName(attempt);
            cleanup_.Remove(name);
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                name_ = name;
                return;
            }
            const int err = errno;
            cleanup_.Forget();
            if (err != EEXIST) Fail(err);
        }
        Fail(EEXIST);
    }

    // The replaced file's owner (where the user may give it) and permission bits.
    void KeepOwnerAndMode(const struct stat& status) {
        if (::fchown(fd_.Get(), status.st_uid, status.st_gid) != 0) {
            // Only root may give a file away; the writer then owns the export.
        }
        if (::fchmod(fd_.Get(), status.st_mode & 07777) != 0) Fail(errno);
    }

    void SyncFolder() const {
        const UniqueFd folder(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        // A file system that cannot sync a folder (EINVAL) has nothing to lose there.
        if (!folder.Open() || (::fsync(folder.Get()) != 0 && errno != EINVAL)) {
            ThrowIoError(errno, target_.string());
        }
    }

    [[noreturn]] void Fail(int err) const { ThrowIoError(err, target_.string()); }

    SignalCleanup cleanup_;
    fs::path target_;
    fs::path folder_;
    UniqueFd fd_;
    std::string name_;  // empty while the file has no name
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

void PutLines(int fd, const FrameList& frames, std::int32_t count) {
    OutBuffer out(fd);
    for (std::int32_t i = 0; i < count; ++i) {
        PutLine(out, frames.Entry(static_cast<std::size_t>(i)));
    }
    out.Flush();
}

// Writes into the existing file itself: a FIFO or a device, or a file the
// user may write in a folder where they may not create one. Not atomic: a
// failure or a signal leaves what was written so far.
void WriteInPlace(Existing& existing, const fs::path& target, const FrameList& frames,
                  std::int32_t count) {
    const int fd = existing.fd.Get();
    if (existing.Regular() && ::ftruncate(fd, 0) != 0) ThrowIoError(errno, target.string());
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    PutLines(fd, frames, count);
    if (existing.Regular() && ::fsync(fd) != 0) ThrowIoError(errno, target.string());
    if (existing.fd.Close() != 0) ThrowIoError(errno, target.string());
}

}  // namespace

void WriteHexFile(const std::string& path, const FrameList& frames, std::int32_t count) {
    const fs::path target = FinalTarget(path);
    std::optional<Existing> existing = OpenExisting(target);
    if (existing && !existing->Regular()) {
        WriteInPlace(*existing, target, frames, count);
        return;
    }
    NewFile file;
    if (!file.Create(target, existing)) {
        WriteInPlace(*existing, target, frames, count);
        return;
    }
    existing.reset();
    PutLines(file.Descriptor(), frames, count);
    file.Commit();
}

}  // namespace velkor
