// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reading a KISS capture file into frames.
//
// THE .kss CAPTURE FORMAT
//
// A capture is what a KISS logging program (or velkor-dump --record, the
// telemetry window's recording) wrote as the modem sent it: frames one after
// the other, nothing before the first, nothing between them, no header.
//
//   offset  bytes  what
//   0       1      opening delimiter, C0 when written; read as any byte
//   1       1      command byte: the TNC port in the high nibble, 0 in the
//                  low one for data; 09 for a time-stamp frame
//   2       n      data, KISS-escaped: C0 is written DB DC, DB is written
//                  DB DD (a lone DB before any other byte drops both)
//   2+n     1      closing delimiter C0
//
// The next frame begins at the byte after the closing C0: each frame has
// delimiters of its own. Nothing is skipped: whatever byte follows a closing
// C0 is the next frame's opening delimiter (so a C0 shared by two frames, or
// fill C0s between them, are not read as a KISS modem means them). The
// reader keeps a data frame's bytes escaped; only
// satellite frames are unescaped, after the whole capture was read.
//
// A data frame (command byte not 09) ends at the first C0 after its command
// byte. Its data is an AX.25 frame: 7 bytes of destination address, then the
// source address. A satellite frame is one whose escaped data holds
// A6 A0 A4 96 88 at bytes 7 to 11, the start of the satellite's call sign
// (framelists.h: kSatellitePrefix, IsSatelliteFrame); any other frame is
// kept in the capture but not shown.
//
// A time-stamp frame (command byte 09) holds the reception time of its
// neighbouring frame, in one of two forms (rxdate.h):
//   numeric  8 bytes: milliseconds since 1970, big-endian. A time of this
//            era begins with 00, so at each 00 the reader takes it and the
//            7 bytes after it unchecked (a C0 among them included); the byte
//            after those 8 closes the frame when it is C0. When it is not,
//            the 8 bytes may be the start of the stamp KISS-escaped (a
//            modem's or velkor's recorder's form): when the bytes up to the
//            next C0, at most 16 in all, unescape to exactly 8 with at least
//            one DB DC or DB DD, the stamp is those 8 and the C0 closes the
//            frame; otherwise that ninth byte is dropped and reading goes on.
//   text     27 bytes or more, "UTC" at bytes 24 to 26: the date and time
//            as "YYYY-MM-DD HH:MM:SS..." in characters, read up to the C0.
// Other bytes of a stamp frame are kept up to its C0.
//
// Each file puts its stamps on one side: when its first frame is a stamp,
// every stamp belongs to the frame directly after it; otherwise to the frame
// directly before it (framelists.h: CaptureFrames). A frame without a stamp
// on that side has no reception time.
//
// The end: a capture ends after the closing C0 of its last frame. One that
// ends inside a frame (a recording cut short) is read up to its last
// complete frame, then fails with "Read beyond end of file" (kReadBeyondEnd).
//
// Recording (recorder.h): each frame is appended with its numeric stamp in
// one write, C0 09 <8 bytes, escaped> C0 and C0 <command> <data as the modem
// sent it> C0, the stamp first in a new file and on the side the file
// already uses in an existing one.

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
