// SPDX-License-Identifier: GPL-3.0-or-later
#include "failure.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "cp1252.h"

namespace velkor {
namespace {

// Checks the errors of file and number handling: the message for a code, the code for an errno,
// and the wording for a message box. IoCodeFromErrno turns an errno into a code, and ThrowIoError
// throws an IoError that carries both the message and the errno. Some codes have words of their
// own; the others tested here read I/O error and a number.
TEST(Failure, MessagesFollowTheErrorCode) {
    const std::pair<int, const char*> cases[] = {
        {2, "File not found"},
        {3, "Invalid filename"},
        {4, "Too many open files"},
        {5, "File access denied"},
        {100, "Read beyond end of file"},
        {32, "I/O error 32"},
        {112, "I/O error 112"},
        {71, "I/O error 71"},
    };
    for (const auto& [code, message] : cases) {
        EXPECT_EQ(IoError(code).what(), std::string(message)) << code;
    }
}

TEST(Failure, ErrnoMapsOntoTheCodes) {
    // ENOENT is absent because its code also depends on the path, which a later test checks.
    const std::pair<int, int> cases[] = {
        {ENOTDIR, 3},
        {ENAMETOOLONG, 3},
        {EMFILE, 4},
        {ENFILE, 4},
        {EACCES, 5},
        {EPERM, 5},
        {EROFS, 5},
        {EISDIR, 5},
        {ETXTBSY, 32},
        {EBUSY, 32},
        {ENOSPC, 112},
        {EDQUOT, 112},
        {EIO, kUnlistedErrno},
        {EINTR, kUnlistedErrno},
    };
    for (const auto& [err, code] : cases) EXPECT_EQ(IoCodeFromErrno(err, "x.kss"), code) << err;
}

// An errno whose number is also one of the codes must not take that code's
// message: a failing disk is no permissions problem.
TEST(Failure, EveryErrnoWithoutALineOfItsOwnReadsIoErrorWithThatErrno) {
    // On Linux EBUSY is 16 and ENOSPC is 28, yet their messages show the codes 32 and 112. EFBIG
    // has no code and keeps its own 27.
    const std::pair<int, const char*> cases[] = {
        {EIO, "I/O error 5"},
        {EINTR, "I/O error 4"},
        {ENETDOWN, "I/O error 100"},
        {ENXIO, "I/O error 6"},
        {EFBIG, "I/O error 27"},
        {EACCES, "File access denied"},
        {EMFILE, "Too many open files"},
        {ENOSPC, "I/O error 112"},
        {EBUSY, "I/O error 32"},
    };
    for (const auto& [err, message] : cases) {
        SCOPED_TRACE(strerrorname_np(err));
        try {
            ThrowIoError(err, "x.kss");
            ADD_FAILURE() << "nothing thrown";
        } catch (const IoError& error) {
            EXPECT_STREQ(error.what(), message);
            EXPECT_EQ(error.Errno(), err);
        }
    }
}

TEST(Failure, RunningOutOfMemoryHasAMessageOfItsOwn) {
    EXPECT_STREQ(OutOfMemory().what(), "Out of memory");
}

TEST(Failure, MissingFileIsNotFoundButMissingFolderIsInvalidName) {
    // The two paths differ in their folder: /tmp exists, so here the file is what is missing. The
    // second folder must not exist, or that path would count as not found too.
    EXPECT_EQ(IoCodeFromErrno(ENOENT, "/tmp/no-such-capture.kss"), kFileNotFound);
    EXPECT_EQ(IoCodeFromErrno(ENOENT, "/tmp/no-such-folder-xyz/a.kss"), kInvalidFilename);
}

TEST(Failure, ConversionMessageQuotesTheTextRead) {
    EXPECT_STREQ(ConvertError("$").what(), "'$' is not a valid integer value");
    EXPECT_STREQ(ConvertError("$1G").what(), "'$1G' is not a valid integer value");
}

// In ASCII - and ! come before the point and a digit comes after it, so I/O error 32 gets a point
// and a! does not. An empty text has no last character to compare and stays empty.
TEST(Failure, MessageBoxAddsAFinalPointOnlyAfterCharactersSortingAfterIt) {
    EXPECT_EQ(MessageBoxText("File not found"), "File not found.");
    EXPECT_EQ(MessageBoxText("I/O error 32"), "I/O error 32.");
    EXPECT_EQ(MessageBoxText("done."), "done.");
    EXPECT_EQ(MessageBoxText("a-"), "a-");
    EXPECT_EQ(MessageBoxText("a!"), "a!");
    EXPECT_EQ(MessageBoxText(""), "");
    EXPECT_EQ(MessageBoxText("'$' is not a valid integer value"),
              "'$' is not a valid integer value.");
}

}  // namespace
}  // namespace velkor
