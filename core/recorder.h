#pragma once
// Recording received frames into a capture the window opens: each frame is
// appended with a numeric time-stamp frame directly before it.

#include <cstdint>
#include <string>
#include <vector>

#include "bytes.h"
#include "failure.h"

namespace velkor {

// The recording file cannot be opened, written or synced. The message names
// the file and says why ("FILE: No space left on device").
class RecordError : public Failure {
  public:
    RecordError(const std::string& path, int err);
    RecordError(const std::string& path, const std::string& reason);
};

class CaptureRecorder {
  public:
    // Opens `path` for appending, creating it when missing. A capture that
    // ends inside a frame (a recording cut short by a power loss) has that
    // incomplete frame cut off, so every complete frame is kept and the file
    // reads to its end again once appended to; CutBytes() tells how much.
    // Throws RecordError.
    explicit CaptureRecorder(const std::string& path);
    // Syncs what was recorded; errors are no longer reported here.
    ~CaptureRecorder();
    CaptureRecorder(const CaptureRecorder&) = delete;
    CaptureRecorder& operator=(const CaptureRecorder&) = delete;

    // Appends C0 09 <stamp> C0 C0 <command> <data> C0 in one write: the stamp
    // is `rxMillis` (milliseconds since 1970) as eight bytes big-endian, KISS-
    // escaped; `escapedData` is the frame's data as received, unchanged. A
    // failed write leaves the file as it was before it (the part written is
    // cut off again) and throws RecordError.
    void Record(std::uint8_t command, Bytes escapedData, std::int64_t rxMillis);

    // Moves what was recorded since the last sync to the disk (fdatasync).
    // Call it at least once a second. Throws RecordError.
    void Sync();
    bool Unsynced() const { return unsynced_; }

    const std::string& Path() const { return path_; }
    std::uint64_t CutBytes() const { return cutBytes_; }
    std::uint64_t Length() const { return length_; }

  private:
    void OpenAtCompleteEnd();
    [[noreturn]] void Fail(int err) const;

    std::string path_;
    int fd_ = -1;
    std::uint64_t length_ = 0;  // the file's length, at a frame boundary
    std::uint64_t cutBytes_ = 0;
    bool unsynced_ = false;
    std::vector<std::uint8_t> pair_;  // the bytes of one write
};

}  // namespace velkor
