// SPDX-License-Identifier: GPL-3.0-or-later
#include "hexfile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <iostream>
#include <optional>
#include <set>

#include "failure.h"
#include "fixtures.h"
#include "hextext.h"

namespace velkor {
namespace {

using test::FilesIn;
using test::Hex;
using test::ReadFileText;
using test::TempDir;
namespace fs = std::filesystem;

FrameList ListOf(std::initializer_list<const char*> frames) {
    FrameList list;
    for (const char* frame : frames) list.Append(Hex(frame));
    return list;
}

int FailureCode(const std::function<void()>& command) {
    try {
        command();
    } catch (const IoError& e) {
        return e.Code();
    }
    return 0;
}

TEST(WriteHexFile, OneFrameTextLineEachWithCrLf) {
    TempDir dir;
    const FrameList frames = ListOf({"41 C0 42", "", "DB"});
    const std::pair<std::int32_t, const char*> cases[] = {
        {3, "41 C0 42 \r\n\r\nDB \r\n"},
        {1, "41 C0 42 \r\n"},
        {5, "41 C0 42 \r\n\r\nDB \r\n\r\n\r\n"},  // beyond the list: empty lines
        {0, ""},
    };
    for (const auto& [count, text] : cases) {
        WriteHexFile(dir.File("pass1.HEX"), frames, count);
        EXPECT_EQ(ReadFileText(dir.File("pass1.HEX")), text) << count;
        EXPECT_EQ(FilesIn(dir.Path()), std::set<std::string>{"pass1.HEX"}) << "nothing left over";
    }
}

TEST(WriteHexFile, LongFramesAndManyLinesAreWrittenWhole) {
    TempDir dir;
    FrameList frames;
    std::string expected;
    test::ByteVector frame;
    for (int i = 0; i < 5000; ++i) {
        // One frame much longer than any write block, among many short ones.
        frame.assign(i == 2500 ? 700000 : i % 97, static_cast<std::uint8_t>(i));
        frames.Append(frame);
        expected += FrameText(frame) + "\r\n";
    }
    WriteHexFile(dir.File("big.HEX"), frames, 5000);
    EXPECT_TRUE(ReadFileText(dir.File("big.HEX")) == expected);
}

TEST(WriteHexFile, CreateFailuresNameTheCause) {
    TempDir dir;
    dir.Write("plain", Hex("41"));
    std::filesystem::create_directory(dir.File("folder.HEX"));
    const FrameList frames = ListOf({"41"});
    const std::pair<std::string, int> cases[] = {
        {dir.File("no-folder/a.HEX"), kInvalidFilename},
        {dir.File("plain/a.HEX"), kInvalidFilename},
        {dir.File("folder.HEX"), kFileAccessDenied},
    };
    for (const auto& [path, code] : cases) {
        EXPECT_EQ(FailureCode([&] { WriteHexFile(path, frames, 1); }), code) << path;
    }
    EXPECT_EQ(FilesIn(dir.Path()), (std::set<std::string>{"folder.HEX", "plain"}));
    EXPECT_TRUE(std::filesystem::is_empty(dir.File("folder.HEX")));
}

// Limits the size of files this process writes, so that a write fails part way.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved_); }

  private:
    rlimit saved_{};
};

TEST(WriteHexFile, FailedWriteLeavesTheEarlierFileUntouched) {
    TempDir dir;
    const std::string path = dir.File("pass1.HEX");
    WriteHexFile(path, ListOf({"01 02"}), 1);
    FrameList large;
    large.Append(test::ByteVector(100000, 0x41));
    std::string message;
    {
        FileSizeLimit limit(4096);
        try {
            WriteHexFile(path, large, 1);
        } catch (const IoError& e) {
            message = e.what();
        }
    }
    EXPECT_EQ(message, "I/O error " + std::to_string(EFBIG));
    EXPECT_EQ(ReadFileText(path), "01 02 \r\n");
    EXPECT_EQ(FilesIn(dir.Path()), std::set<std::string>{"pass1.HEX"});
}

// Who the export is written as. Root may write any file, which would hide what
// a user meets; run as root (as CI does), the cases take the effective identity
// of an unprivileged user for the export itself.
struct Identity {
    uid_t user;
    gid_t group;
    std::optional<uid_t> other;  // another user's id, when files can be given to one
};

Identity TestIdentity() {
    if (geteuid() == 0) return {65534, 65534, 0};  // nobody; root is the other user
    return {geteuid(), getegid(), std::nullopt};
}

// The export as the test's user.
class AsUser {
  public:
    explicit AsUser(const Identity& who) : switched_(geteuid() == 0) {
        if (!switched_) return;
        EXPECT_EQ(setegid(who.group), 0);
        EXPECT_EQ(seteuid(who.user), 0);
    }
    ~AsUser() {
        if (!switched_) return;
        EXPECT_EQ(seteuid(0), 0);
        EXPECT_EQ(setegid(0), 0);
    }
    AsUser(const AsUser&) = delete;
    AsUser& operator=(const AsUser&) = delete;

  private:
    bool switched_;
};

// An unnamed new file gets its name through /proc/self/fd; without /proc the
// export is written under a hidden name, as on a file system that has no
// unnamed files. An empty file system over /proc, in a mount namespace of the
// test's own, hides it; false where the machine does not allow that.
class WithoutProc {
  public:
    WithoutProc()
        : hidden_(unshare(CLONE_NEWNS) == 0 &&
                  mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                  mount("velkor-test", "/proc", "tmpfs", MS_RDONLY, "size=4k") == 0) {}
    ~WithoutProc() {
        if (hidden_) umount2("/proc", MNT_DETACH);
    }
    WithoutProc(const WithoutProc&) = delete;
    WithoutProc& operator=(const WithoutProc&) = delete;
    bool Hidden() const { return hidden_; }

  private:
    bool hidden_;
};

enum class Target { File, Link, DanglingLink };

struct PlaceCase {
    const char* what;
    Target target;
    bool folderOpen;  // the user may create files in the folder of the file
    bool usersFile;   // the file belongs to the user (else to another user)
    mode_t mode;      // of the file
    int code;         // the failure, or 0 when the export is written
};

// Folders a user may enter: files/ holds the export (or the file a link in
// links/ points at). Made open or closed to new files.
class Place {
  public:
    Place(const Identity& who, const PlaceCase& c) : who_(who) {
        fs::permissions(root_.Path(), fs::perms(0755));
        fs::create_directory(Files());
        fs::create_directory(Links());
        if (c.target != Target::DanglingLink) {
            const std::string file = (Files() / "pass.HEX").string();
            root_.Write("files/pass.HEX", Hex("41 0D 0A"));
            Give(file, c.usersFile ? who_.user : *who_.other, c.mode);
        }
        if (c.target != Target::File) fs::create_symlink("../files/pass.HEX", Links() / "pass.HEX");
        OpenOrClose(Files(), c.folderOpen);
        OpenOrClose(Links(), true);
    }
    ~Place() {
        std::error_code error;
        fs::permissions(Files(), fs::perms(0755), error);  // so the folder can be removed
    }

    fs::path Files() const { return root_.Path() / "files"; }
    fs::path Links() const { return root_.Path() / "links"; }

  private:
    // Opens or closes the folder to the user's new files.
    void OpenOrClose(const fs::path& folder, bool open) const {
        const bool byUser = open || !who_.other;  // closed: the owner may not write either
        Give(folder.string(), byUser ? who_.user : *who_.other, open ? 0755 : 0555);
    }
    void Give(const std::string& path, uid_t owner, mode_t mode) const {
        if (who_.other) {
            EXPECT_EQ(chown(path.c_str(), owner, owner ? who_.group : 0), 0);
        }
        EXPECT_EQ(chmod(path.c_str(), mode), 0);
    }

    Identity who_;
    TempDir root_;
};

// The export replaces only a file the user may write, as writing it in place
// did; it still reaches a writable file in a folder closed to new files; a
// link is followed and stays a link; the file keeps its permission bits.
TEST(WriteHexFile, GoesWhereTheUserMayWriteAndChangesNothingElse) {
    const Identity who = TestIdentity();
    const PlaceCase cases[] = {
        {"a read-only file", Target::File, true, true, 0444, kFileAccessDenied},
        {"another user's file", Target::File, true, false, 0644, kFileAccessDenied},
        {"a writable file in a closed folder", Target::File, false, true, 0644, 0},
        {"a file that others may not read", Target::File, true, true, 0600, 0},
        {"a link to a writable file", Target::Link, true, true, 0640, 0},
        {"a link to a writable file in a closed folder", Target::Link, false, true, 0644, 0},
        {"a link to a read-only file in a closed folder", Target::Link, false, true, 0444,
         kFileAccessDenied},
        {"a link to nothing", Target::DanglingLink, true, true, 0644, kFileNotFound},
    };
    const FrameList frames = ListOf({"01 02"});
    for (const bool unnamed : {true, false}) {
        std::optional<WithoutProc> noProc;
        if (!unnamed && !noProc.emplace().Hidden()) {
            std::cerr << "no mount namespace here: the export under a hidden name is not tried\n";
            break;
        }
        for (const PlaceCase& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (unnamed ? "" : ", under a hidden name"));
            if (!c.usersFile && !who.other) {
                std::cerr << "not root: no file of another user can be made for " << c.what << "\n";
                continue;
            }
            const Place place(who, c);
            const fs::path file = place.Files() / "pass.HEX";
            const fs::path given =
                (c.target == Target::File ? place.Files() : place.Links()) / "pass.HEX";
            const std::set<std::string> filesBefore = FilesIn(place.Files());
            int code = -1;
            {
                const AsUser as(who);
                code = FailureCode([&] { WriteHexFile(given.string(), frames, 1); });
            }
            EXPECT_EQ(code, c.code);
            if (c.target != Target::File) {
                EXPECT_TRUE(fs::is_symlink(fs::symlink_status(given)));
            }
            EXPECT_EQ(FilesIn(place.Files()), filesBefore) << "nothing left over";
            EXPECT_EQ(FilesIn(place.Links()), c.target == Target::File
                                                  ? std::set<std::string>{}
                                                  : std::set<std::string>{"pass.HEX"});
            if (c.target == Target::DanglingLink) continue;
            EXPECT_EQ(ReadFileText(file.string()), c.code ? "A\r\n" : "01 02 \r\n");
            struct stat status {};
            ASSERT_EQ(stat(file.c_str(), &status), 0);
            EXPECT_EQ(status.st_mode & 07777, c.mode);
            EXPECT_EQ(status.st_uid, c.usersFile ? who.user : *who.other);
        }
    }
}

// A FIFO (or a device) named like the export is written into, not replaced.
TEST(WriteHexFile, IntoAFifoTheLinesAreWrittenAndTheFifoStays) {
    TempDir dir;
    const std::string path = dir.File("pass.HEX");
    ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
    const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    WriteHexFile(path, ListOf({"41 42"}), 1);
    char text[32] = {};
    EXPECT_EQ(read(reader, text, sizeof text), 8);
    EXPECT_STREQ(text, "41 42 \r\n");
    close(reader);
    EXPECT_TRUE(fs::is_fifo(path));
    EXPECT_EQ(FilesIn(dir.Path()), std::set<std::string>{"pass.HEX"});
}

}  // namespace
}  // namespace velkor
