// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reading a KISS capture file into frames.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "bytes.h"

namespace velkor {

// The KISS special bytes: a frame's delimiter, and its escaped forms (C0 is
// written DB DC, DB is written DB DD).
inline constexpr std::uint8_t kFend = 0xC0;
inline constexpr std::uint8_t kFesc = 0xDB;
inline constexpr std::uint8_t kTfend = 0xDC;
inline constexpr std::uint8_t kTfesc = 0xDD;
inline constexpr std::uint8_t kStampCommand = 0x09;

// An open capture file: read only, shared with other programs, closed when
// destroyed (so on every way out of the command that opened it).
class Capture {
  public:
    // Throws IoError when the file cannot be opened.
    explicit Capture(const std::string& path);
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    // Length in bytes when opened.
    std::uint64_t Length() const { return length_; }

    // Internals of the reader (capture.cpp).
    int Fd() const { return fd_; }

  private:
    int fd_ = -1;
    std::uint64_t length_ = 0;
};

// Called once for each complete frame, in file order; `data` is valid only
// during the call.
using DeliverFrame = std::function<void(std::uint8_t command, Bytes data)>;

// Reads frames from the start of the capture until it is at its end after a
// complete frame. Throws IoError(kReadBeyondEnd) when the capture ends inside a
// frame, after every complete frame has been delivered.
void ReadCapture(Capture& capture, const DeliverFrame& deliver);

// Read by the same rules, the length of the capture up to the end of its last
// complete frame: Length() unless it ends inside a frame. Throws IoError when
// reading fails otherwise.
std::uint64_t CompleteLength(Capture& capture);

// Reads on from `offset`, the end of a complete frame (as CompleteLength and
// this function give it), to the capture's end as it is now, delivering every
// complete frame; a frame the end cuts is left for a later call, as a capture
// being recorded ends inside one now and then. Returns the end of the last
// complete frame (`offset` when none). Throws IoError when reading fails.
std::uint64_t ReadCaptureFrom(Capture& capture, std::uint64_t offset, const DeliverFrame& deliver);

}  // namespace velkor
