// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The errors a user reads, under one base. Failures end one of the window's
// commands (input/output failures with the system's error code, failed hex
// conversions, memory): the window layer reports them in a message box, the
// command-line companion prints them as the box would. The others (a command
// line, a settings or limits file, a modem's address, a server's state) are
// told as they are, each by the program that meets them.

#include <stdexcept>
#include <string>
#include <string_view>

namespace velkor {

// Every error of ours: what() is the whole text the user reads.
class Error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Failure is not the base of them all: its handlers (the window's message box
// and velkor-dump's report of a command) end the text with the box's ".",
// which a message of another kind must not get.
class Failure : public Error {
  public:
    using Error::Error;
};

// A command line, or a program's settings, that cannot be run: the program
// says what() with its usage.
class UsageError : public Error {
  public:
    using Error::Error;
};

// Codes the messages are defined by.
enum IoCode : int {
    kUnlistedErrno = -1,  // an errno without a code of its own: "I/O error N" with the errno
    kFileNotFound = 2,
    kInvalidFilename = 3,
    kTooManyOpenFiles = 4,
    kFileAccessDenied = 5,
    kSharingViolation = 32,
    kDiskFull = 112,
    kReadBeyondEnd = 100,
};

class IoError : public Failure {
  public:
    // A failure with no system error behind it, such as reading past the end.
    explicit IoError(int code) : IoError(code, 0) {}
    // A failed system call: the code its errno maps onto, and the errno.
    IoError(int code, int err);
    int Code() const { return code_; }
    int Errno() const { return errno_; }  // 0 when no system call failed

    // "File not found", ..., "I/O error 32"; kUnlistedErrno gives "I/O error <err>".
    static std::string MessageFor(int code, int err = 0);

  private:
    int code_;
    int errno_;
};

// errno of a failed open, create, read or write of `path`, turned into our
// code, kUnlistedErrno when it has none. ENOENT means "File not found" when
// the folder exists and "Invalid filename" when a folder of the path is missing.
int IoCodeFromErrno(int err, const std::string& path);
[[noreturn]] void ThrowIoError(int err, const std::string& path);

// Memory ran out: a failure without an errno, with a message of its own
// rather than the library's text.
class OutOfMemory : public Failure {
  public:
    OutOfMemory() : Failure("Out of memory") {}
};

class ConvertError : public Failure {
  public:
    // "'<textRead>' is not a valid integer value"
    explicit ConvertError(std::string_view textRead);
};

// The text a message box shows for a failure: the message, followed by "."
// when it is not empty and its last character sorts after ".".
std::string MessageBoxText(const std::string& message);

}  // namespace velkor
