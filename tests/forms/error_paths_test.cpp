// SPDX-License-Identifier: GPL-3.0-or-later
// The failures a user meets, produced through real files and real file
// systems: missing files and folders, folders and damaged captures chosen as
// captures, exports into folders that cannot be written and onto a full disk.
// The tests run as root in CI, so none relies on permission bits: a small file
// system of the test's own (in a mount namespace of its own) stands in for a
// read-only or full disk where the machine allows it.

#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <set>

#include "Unit1.h"
#include "capture.h"
#include "failure.h"
#include "fixtures.h"
#include "guard.h"
#include "satframes.h"

namespace velkor {
namespace {

using test::ByteVector;
using test::DataFrame;
using test::FilesIn;
using test::Hex;
using test::Join;
using test::ReadFileText;
using test::TempDir;
namespace fs = std::filesystem;

// A type-1 beacon of 57 bytes: CQ from the satellite, then its telemetry.
const ByteVector kBeacon =
    Hex("86 A2 40 40 40 40 60 A6 A0 A4 96 88 62 61 03 F0"
        "56 45 4C 4B 4F 52 07 00 01 00 F5 5B D8 66 EB 00 E0 FF 96 00 63 00 38 FF"
        "96 00 AC 0F 88 FF B8 0B C4 09 00 14 50 00 2A 00 A5");
const std::string kBeaconLine =
    "86 A2 40 40 40 40 60 A6 A0 A4 96 88 62 61 03 F0 56 45 4C 4B 4F 52 07 00 01 00 F5 5B D8 66 "
    "EB 00 E0 FF 96 00 63 00 38 FF 96 00 AC 0F 88 FF B8 0B C4 09 00 14 50 00 2A 00 A5 \r\n";

// `count` beacons, each stamped by the numeric time-stamp frame before it.
ByteVector Beacons(int count) {
    const ByteVector stamp = DataFrame(Hex("00 00 01 91 BC E7 E7 F4"), kStampCommand);
    ByteVector capture;
    for (int i = 0; i < count; ++i) capture = Join({capture, stamp, DataFrame(kBeacon)});
    return capture;
}

std::string Repeated(const std::string& line, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += line;
    return text;
}

class DialogAnswer : public TForm1Host {
  public:
    std::optional<std::string> answer;
    std::optional<std::string> OpenDialogExecute(const std::string&) override { return answer; }
};

// The main window as the program shows it, with the export going to `startDir`.
// The process's folder is put back afterwards: the Open command returns to
// StartDir.
class Window {
  public:
    explicit Window(const std::string& startDir) : cwd_(fs::current_path()) {
        form.FormShow();
        form.StartDir = startDir;
    }
    ~Window() { fs::current_path(cwd_); }

    // The message box text of a failure, or "" when the command succeeded.
    std::string Open(const std::string& path) {
        host_.answer = path;
        return Run([this] { form.OpenKSSfile1Click(); });
    }
    std::string Write() {
        return Run([this] { form.Writehexfile1Click(); });
    }

    DialogAnswer host_;
    TForm1 form{host_, RegionalSettings{}};

  private:
    static std::string Run(const std::function<void()>& command) {
        std::string box;
        RunGuarded(command, [&](const std::string& text) { box = text; });
        return box;
    }

    fs::path cwd_;
};

std::size_t OpenFileCount() {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// A mount namespace of the test process's own: what it mounts is seen by no
// other process and goes away with it. False where the machine forbids it.
bool PrivateMounts() {
    static const bool available = unshare(CLONE_NEWNS) == 0 &&
                                  mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return available;
}

class Mounted {
  public:
    Mounted(const std::string& source, const std::string& target, const char* type,
            unsigned long flags, const char* options)
        : target_(target),
          ok_(PrivateMounts() && mount(source.c_str(), target.c_str(), type, flags, options) == 0) {
    }
    ~Mounted() {
        if (ok_) umount2(target_.c_str(), MNT_DETACH);
    }
    Mounted(const Mounted&) = delete;
    Mounted& operator=(const Mounted&) = delete;
    bool Ok() const { return ok_; }

  private:
    std::string target_;
    bool ok_;
};

TEST(ErrorPaths, AFileThatCannotBeOpenedIsReportedAndTheEarlierCaptureStaysLoaded) {
    TempDir dir;
    const std::string good = dir.Write("good.kss", Beacons(2));
    dir.Write("plain-file", Hex("41"));
    struct Case {
        std::string path;
        std::string box;
    };
    const Case cases[] = {
        {dir.File("absent.kss"), "File not found."},
        {dir.File("absent-folder/pass.kss"), "Invalid filename."},
        {dir.File("plain-file/pass.kss"), "Invalid filename."},
        {dir.File(std::string(300, 'a') + ".kss"), "Invalid filename."},
        {dir.Path().string(), "File access denied."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Window window(dir.Path().string());
        ASSERT_EQ(window.Open(good), "");
        const std::size_t filesOpen = OpenFileCount();
        EXPECT_EQ(window.Open(c.path), c.box);
        EXPECT_EQ(window.form.Edit1.Text(), c.path);
        EXPECT_EQ(window.form.Label20.Text(), "");
        EXPECT_EQ(window.form.Frames.FrameCount, 2);
        EXPECT_EQ(window.form.Frames.DecodedFrames.Size(), 2u);
        EXPECT_TRUE(window.form.Writehexfile1.Enabled());
        EXPECT_EQ(window.form.HexPath, dir.File("good.HEX"));
        EXPECT_EQ(OpenFileCount(), filesOpen);
    }
}

TEST(ErrorPaths, WithEveryFileDescriptorInUseTheOpenReportsTooManyOpenFiles) {
    TempDir dir;
    const std::string capture = dir.Write("pass.kss", Beacons(1));
    Window window(dir.Path().string());
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    // The lowest free descriptor is the next one the system hands out: allow
    // no more than those below it.
    const int next = dup(0);
    ASSERT_GE(next, 0);
    close(next);
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(next);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    const std::string box = window.Open(capture);
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(box, "Too many open files.");
    EXPECT_EQ(window.form.Frames.FrameCount, 0);
}

// A capture that ends inside a frame loads every complete frame before the
// failure and nothing to decode; the export stays off, so an earlier export of
// the same name survives.
TEST(ErrorPaths, ACaptureThatEndsInsideAFrameIsReadUpToItsLastCompleteFrame) {
    const ByteVector three = Beacons(3);
    const ByteVector fourth = DataFrame(kBeacon);
    struct Case {
        const char* what;
        ByteVector capture;
    };
    const Case cases[] = {
        {"cut inside a beacon", Join({three, ByteVector(fourth.begin(), fourth.begin() + 30)})},
        {"line end appended", Join({three, Hex("0D 0A")})},
        {"one byte appended", Join({three, Hex("0A")})},
        {"numeric stamp cut short", Join({three, Hex("C0 09 00 00 01 91")})},
    };
    TempDir earlier;
    Window first(earlier.Path().string());
    ASSERT_EQ(first.Open(earlier.Write("pass.kss", Beacons(1))), "");
    ASSERT_EQ(first.Write(), "");
    const std::string exported = earlier.File("pass.HEX");
    ASSERT_EQ(ReadFileText(exported), kBeaconLine);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        Window window(earlier.Path().string());
        const std::size_t filesOpen = OpenFileCount();
        EXPECT_EQ(window.Open(dir.Write("pass.kss", c.capture)), "Read beyond end of file.");
        EXPECT_EQ(OpenFileCount(), filesOpen);
        EXPECT_EQ(window.form.Label4.Text(), "3");
        EXPECT_EQ(window.form.Frames.FrameCount, 3);
        EXPECT_EQ(window.form.Frames.SatFrames.Size(), 3u);
        EXPECT_EQ(window.form.Frames.StampFrames.Size(), 3u);
        EXPECT_EQ(window.form.Frames.DecodedFrames.Size(), 0u);
        EXPECT_TRUE(window.form.Image1.Visible());
        EXPECT_FALSE(window.form.Writehexfile1.Enabled());
        window.form.Writehexfile1.Click();
        EXPECT_EQ(ReadFileText(exported), kBeaconLine);
    }
}

TEST(ErrorPaths, AFirstSatelliteFrameTooShortForItsCallSignsStopsTheOpenAtTheSummary) {
    TempDir dir;
    Window window(dir.Path().string());
    const ByteVector shortFrame(kBeacon.begin(), kBeacon.begin() + 12);
    EXPECT_EQ(window.Open(dir.Write("short.kss", DataFrame(shortFrame))),
              "'$' is not a valid integer value.");
    EXPECT_EQ(window.form.Frames.FrameCount, 1);
    EXPECT_TRUE(window.form.Image1.Visible());
    EXPECT_TRUE(window.form.Writehexfile1.Enabled());
}

// Each way the export's folder can refuse it: the command reports the system's
// reason, writes nothing and leaves Edit1 showing the capture.
TEST(ErrorPaths, AnExportIntoAFolderThatCannotBeWrittenIsRefused) {
    TempDir dir;
    const std::string capture = dir.Write("pass.kss", Beacons(2));
    dir.Write("plain-file", Hex("41"));
    TempDir readOnly;
    const Mounted readOnlyDisk("velkor-test", readOnly.Path().string(), "tmpfs", MS_RDONLY,
                               "size=64k");
    struct Case {
        std::string startDir;
        std::string box;
    };
    std::vector<Case> cases = {
        {dir.File("plain-file"), "Invalid filename."},  // a file where the folder should be
        {dir.File("absent-folder"), "Invalid filename."},
    };
    if (readOnlyDisk.Ok())
        cases.push_back({readOnly.Path().string(), "File access denied."});
    else
        std::cerr << "no mount namespace here: the read-only disk is not tried\n";

    for (const Case& c : cases) {
        SCOPED_TRACE(c.startDir);
        Window window(c.startDir);
        ASSERT_EQ(window.Open(capture), "");
        EXPECT_EQ(window.Write(), c.box);
        EXPECT_EQ(window.form.Edit1.Text(), capture);
    }
    EXPECT_EQ(FilesIn(dir.Path()), (std::set<std::string>{"pass.kss", "plain-file"}));
    if (readOnlyDisk.Ok()) {
        EXPECT_TRUE(FilesIn(readOnly.Path()).empty());
    }
}

// The file-size limit of the process, lowered for one scope. Writing past it
// fails with EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) : handler_(signal(SIGXFSZ, SIG_IGN)) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit tight = saved_;
        tight.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &tight);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, handler_);
    }

  private:
    rlimit saved_{};
    sighandler_t handler_;
};

// An export that runs out of room half-way: on a full disk (a 64 KiB file
// system of the test's own, where the machine allows mounting one) and past
// the process's file-size limit (any other write error: EFBIG, "I/O error
// 27"). Either way the earlier export of the same name is left as it was and
// no partial file remains.
TEST(ErrorPaths, AnExportThatRunsOutOfRoomLeavesTheEarlierExportUntouched) {
    for (const bool fullDisk : {true, false}) {
        SCOPED_TRACE(fullDisk ? "full disk" : "file-size limit");
        TempDir small, big, exports;
        std::optional<Mounted> smallDisk;
        if (fullDisk &&
            !smallDisk.emplace("velkor-test", exports.Path().string(), "tmpfs", 0, "size=64k")
                 .Ok()) {
            std::cerr << "no mount namespace here: the full disk is not tried\n";
            continue;
        }
        Window window(exports.Path().string());
        ASSERT_EQ(window.Open(small.Write("pass.kss", Beacons(2))), "");
        ASSERT_EQ(window.Write(), "");
        const std::string exported = exports.File("pass.HEX");
        ASSERT_EQ(ReadFileText(exported), Repeated(kBeaconLine, 2));

        // 1000 lines of 173 bytes do not fit in 64 KiB.
        const std::string bigCapture = big.Write("pass.kss", Beacons(1000));
        ASSERT_EQ(window.Open(bigCapture), "");
        if (fullDisk) {
            EXPECT_EQ(window.Write(), "I/O error 112.");
        } else {
            const FileSizeLimit limit(64 * 1024);
            EXPECT_EQ(window.Write(), "I/O error 27.");
        }
        EXPECT_EQ(window.form.Edit1.Text(), bigCapture);
        EXPECT_EQ(ReadFileText(exported), Repeated(kBeaconLine, 2));
        EXPECT_EQ(FilesIn(exports.Path()), std::set<std::string>{"pass.HEX"});
    }
}

// The export's name held by something that will not let go of it (here a
// file mounted over it): the system's "busy" is reported as a sharing
// violation, and nothing is left behind.
TEST(ErrorPaths, AnExportWhoseFileIsHeldElsewhereReportsASharingViolation) {
    TempDir dir;
    const std::string capture = dir.Write("pass.kss", Beacons(1));
    const std::string held = dir.Write("pass.HEX", Hex("41"));
    const std::string holder = dir.Write("holder", Hex("42"));
    const Mounted over(holder, held, nullptr, MS_BIND, nullptr);
    if (!over.Ok()) GTEST_SKIP() << "no mount namespace here: a held file cannot be made";
    Window window(dir.Path().string());
    ASSERT_EQ(window.Open(capture), "");
    EXPECT_EQ(window.Write(), "I/O error 32.");
    EXPECT_EQ(ReadFileText(held), "B");
    EXPECT_EQ(FilesIn(dir.Path()), (std::set<std::string>{"holder", "pass.HEX", "pass.kss"}));
}

TEST(ErrorPaths, TheCaptureIsNeverChangedByAnOpenOrAnExportBesideIt) {
    TempDir dir;
    const ByteVector bytes = Beacons(3);
    const std::string capture = dir.Write("pass.kss", bytes);
    struct stat before {};
    ASSERT_EQ(stat(capture.c_str(), &before), 0);

    Window window(dir.Path().string());
    ASSERT_EQ(window.Open(capture), "");
    ASSERT_EQ(window.Write(), "");
    ASSERT_EQ(window.Open(capture), "");

    struct stat after {};
    ASSERT_EQ(stat(capture.c_str(), &after), 0);
    EXPECT_EQ(ReadFileText(capture), std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
    EXPECT_EQ(ReadFileText(dir.File("pass.HEX")), Repeated(kBeaconLine, 3));
}

// A logging program goes on appending while the capture is read: frames that
// arrive before the reader reaches the end are read too.
TEST(ErrorPaths, FramesAppendedWhileTheCaptureIsReadAreReadToo) {
    TempDir dir;
    const std::string path = dir.Write("live.kss", DataFrame(Hex("41")));
    Capture capture(path);
    std::vector<ByteVector> delivered;
    ReadCapture(capture, [&](std::uint8_t, Bytes data) {
        delivered.emplace_back(data.begin(), data.end());
        if (delivered.size() == 1) {
            std::ofstream logger(path, std::ios::binary | std::ios::app);
            const ByteVector more =
                Join({DataFrame(Hex("42")), DataFrame(Hex("43"), kStampCommand)});
            logger.write(reinterpret_cast<const char*>(more.data()),
                         static_cast<std::streamsize>(more.size()));
        }
    });
    EXPECT_EQ(delivered, (std::vector<ByteVector>{Hex("41"), Hex("42"), Hex("43")}));
}

// Started in a folder that was removed: the first showing cannot learn the
// start folder, and the Write command then refuses instead of writing into "/".
TEST(ErrorPaths, WithoutAStartFolderTheExportIsRefused) {
    TempDir dir;
    const std::string name = "velkor-no-start-" + std::to_string(getpid());
    const std::string capture = dir.Write(name + ".kss", Beacons(1));
    const fs::path rootExport = "/" + name + ".HEX";
    const fs::path cwd = fs::current_path();
    fs::create_directory(dir.Path() / "gone");
    fs::current_path(dir.Path() / "gone");
    fs::remove(dir.Path() / "gone");
    DialogAnswer host;
    TForm1 form(host, RegionalSettings{});
    std::vector<std::string> boxes;
    const auto run = [&](const std::function<void()>& command) {
        RunGuarded(command, [&](const std::string& text) { boxes.push_back(text); });
    };
    run([&] { form.FormShow(); });
    fs::current_path(cwd);
    host.answer = capture;
    run([&] { form.OpenKSSfile1Click(); });
    run([&] { form.Writehexfile1.Click(); });
    const bool wroteIntoRoot = fs::exists(rootExport);
    fs::remove(rootExport);

    EXPECT_EQ(form.StartDir, "");
    ASSERT_EQ(boxes.size(), 2u);  // the first showing's, then the Write command's
    EXPECT_EQ(boxes[1],
              "No .HEX file written: the folder the program was started in no longer exists.");
    EXPECT_FALSE(wroteIntoRoot);
    EXPECT_EQ(form.Edit1.Text(), capture);
    EXPECT_EQ(FilesIn(dir.Path()), std::set<std::string>{name + ".kss"});
}

}  // namespace
}  // namespace velkor
