// SPDX-License-Identifier: GPL-3.0-or-later
#include "failure.h"

#include <cerrno>
#include <filesystem>

namespace velkor {

// Turns system error numbers into the program's own failure codes and message texts. ThrowIoError
// maps an errno with IoCodeFromErrno, and the IoError constructor then builds its text from the
// code and the errno, keeping both numbers. MessageBoxText finishes a message for display.
IoError::IoError(int code, int err) : Failure(MessageFor(code, err)), code_(code), errno_(err) {}

std::string IoError::MessageFor(int code, int err) {
    switch (code) {
        // The code itself is only -1 here, so the errno is shown: EIO gives "I/O error 5" on
        // Linux.
        case kUnlistedErrno:
            return "I/O error " + std::to_string(err);
        case kFileNotFound:
            return "File not found";
        case kInvalidFilename:
            return "Invalid filename";
        case kTooManyOpenFiles:
            return "Too many open files";
        case kFileAccessDenied:
            return "File access denied";
        case kReadBeyondEnd:
            return "Read beyond end of file";
        // Sharing violation and disk full land here, as "I/O error 32" and "I/O error 112".
        default:
            return "I/O error " + std::to_string(code);
    }
}

namespace {

bool FolderExists(const std::string& path) {
    std::error_code ec;
    auto folder = std::filesystem::path(path).parent_path();
    // A bare file name has no parent path; without "." it would count as a missing folder.
    if (folder.empty()) folder = ".";
    // With ec the check does not throw; a failed query counts as no folder.
    return std::filesystem::is_directory(folder, ec);
}

}  // namespace

int IoCodeFromErrno(int err, const std::string& path) {
    switch (err) {
        case ENOENT:
            return FolderExists(path) ? kFileNotFound : kInvalidFilename;
        case ENOTDIR:
        case ENAMETOOLONG:
            return kInvalidFilename;
        case EMFILE:
        case ENFILE:
            return kTooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
            return kFileAccessDenied;
        case ETXTBSY:
        case EBUSY:
            return kSharingViolation;
        case ENOSPC:
        case EDQUOT:
            return kDiskFull;
        default:
            return kUnlistedErrno;
    }
}

void ThrowIoError(int err, const std::string& path) {
    throw IoError(IoCodeFromErrno(err, path), err);
}

namespace {

std::string ConvertMessage(std::string_view textRead) {
    std::string message = "'";
    message.append(textRead);
    message.append("' is not a valid integer value");
    return message;
}

}  // namespace

ConvertError::ConvertError(std::string_view textRead) : Failure(ConvertMessage(textRead)) {}

std::string MessageBoxText(const std::string& message) {
    // The cast keeps bytes from 0x80 up above "." where char is signed. "d" (100) gets a period,
    // while "." (46) and "!" (33) do not.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
    return message;
}

}  // namespace velkor
