// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Recording received frames into a capture the window opens: each frame is
// appended with a numeric time-stamp frame beside it, on the side the capture
// already uses (directly before each frame in a new one).

#include <cstdint>
#include <string>
#include <vector>

#include "bytes.h"
#include "failure.h"
#include "kissstream.h"

namespace velkor {

// The recording file cannot be opened, written or synced, or is refused. The
// message names the file and says why ("FILE: No space left on device").
class RecordError : public Failure {
  public:
    RecordError(const std::string& path, int err);
    RecordError(const std::string& path, const std::string& reason);
};

class CaptureRecorder {
  public:
    // Bytes one Record writes at most: a frame of kMaxFrame bytes escaped to
    // twice its length, its stamp frame escaped, and their delimiters. A
    // recording cut short ends at most this much past its last whole frame.
    static constexpr std::size_t kMaxRecordBytes = 2 * KissDeframer::kMaxFrame + 32;

    // Opens `path` for appending, creating it when missing, and holds an
    // exclusive lock on it while open: one recorder per capture, a second one
    // (in this process or another) is refused. Only an empty file or a KISS
    // capture is appended to: a file that does not begin with 0xC0, whose
    // bytes are not frames up to at most kMaxRecordBytes before its end, or
    // that is not a regular file (a pipe, a device, a folder) is refused and
    // left unchanged. A capture that ends inside a frame (a recording cut
    // short by a power loss) has that incomplete frame moved into a file
    // beside it (TornPath()), so every complete frame is kept, the file reads
    // to its end again once appended to, and no byte is lost.
    // Throws RecordError.
    explicit CaptureRecorder(const std::string& path);
    // Syncs what was recorded; errors are no longer reported here.
    ~CaptureRecorder();
    CaptureRecorder(const CaptureRecorder&) = delete;
    CaptureRecorder& operator=(const CaptureRecorder&) = delete;

    // Appends the frame C0 <command> <data> C0 and its stamp frame
    // C0 09 <stamp> C0 in one write, the stamp first unless the capture's
    // stamps follow their frames: the stamp is `rxMillis` (milliseconds since
    // 1970) as eight bytes big-endian, KISS-escaped; `escapedData` is the
    // frame's data as received, unchanged. A failed write leaves the file as
    // it was before it (the part written is cut off again) and throws
    // RecordError.
    void Record(std::uint8_t command, Bytes escapedData, std::int64_t rxMillis);

    // Moves what was recorded since the last sync to the disk (fdatasync).
    // Call it at least once a second. Throws RecordError.
    void Sync();
    bool Unsynced() const { return unsynced_; }

    const std::string& Path() const { return path_; }
    std::uint64_t Length() const { return length_; }
    // The incomplete last frame cut off when opened: its size, and the file
    // that keeps its bytes (empty when nothing was cut).
    std::uint64_t CutBytes() const { return cutBytes_; }
    const std::string& TornPath() const { return tornPath_; }
    // What the opening repaired, in words for the user; empty when nothing.
    std::string RepairText() const;
    // The capture's stamps come directly after their frames.
    bool StampsFollowFrames() const { return stampsFollow_; }

  private:
    void Open();
    void Examine();
    void MoveTornTail(int readFd, std::uint64_t size);
    [[noreturn]] void Fail(int err) const;
    [[noreturn]] void Refuse(const std::string& reason) const;

    std::string path_;
    int fd_ = -1;
    std::uint64_t length_ = 0;  // the file's length, at a frame boundary
    std::uint64_t cutBytes_ = 0;
    std::string tornPath_;
    bool stampsFollow_ = false;
    bool unsynced_ = false;
    std::vector<std::uint8_t> pair_;  // the bytes of one write
};

}  // namespace velkor
