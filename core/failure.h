#pragma once
// Failures that end a command: input/output failures with the system's error
// code, and failed hex conversions. The window layer reports them in a message
// box; the command-line companion prints them.

#include <stdexcept>
#include <string>
#include <string_view>

namespace velkor {

class Failure : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Codes the messages are defined by.
enum IoCode : int {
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
    explicit IoError(int code);
    int Code() const { return code_; }

    // "File not found", ..., "I/O error 32".
    static std::string MessageFor(int code);

  private:
    int code_;
};

// errno of a failed open, create or write of `path`, turned into our code.
// ENOENT means "File not found" when the folder exists and "Invalid filename"
// when a folder of the path is missing.
int IoCodeFromErrno(int err, const std::string& path);
[[noreturn]] void ThrowIoError(int err, const std::string& path);

class ConvertError : public Failure {
  public:
    // "'<textRead>' is not a valid integer value"
    explicit ConvertError(std::string_view textRead);
};

// The text a message box shows for a failure: the message, followed by "."
// when it is not empty and its last character sorts after ".".
std::string MessageBoxText(const std::string& message);

}  // namespace velkor
