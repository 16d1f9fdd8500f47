// SPDX-License-Identifier: GPL-3.0-or-later
// velkor-dump --write-hex ended from outside half-way, or started where there
// is no folder to write into.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <set>
#include <thread>

#include "dump_fixture.h"
#include "satframes.h"

namespace velkor::test {
namespace {

namespace fs = std::filesystem;

struct Start {
    fs::path folder;          // the current directory
    bool folderGone = false;  // removed once the program stands in it
    rlim_t fileSizeLimit = RLIM_INFINITY;
};

// velkor-dump --write-hex CAPTURE, started and not waited for. Its standard
// error goes to `errPath`.
pid_t StartWriteHex(const std::string& capture, const Start& start, const std::string& errPath) {
    const pid_t child = fork();
    if (child == 0) {
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int null = open("/dev/null", O_WRONLY);
        const rlimit limit{start.fileSizeLimit, start.fileSizeLimit}, noCore{0, 0};
        if (err < 0 || null < 0 || chdir(start.folder.c_str()) != 0) _exit(126);
        if (start.folderGone && rmdir(start.folder.c_str()) != 0) _exit(126);
        setrlimit(RLIMIT_FSIZE, &limit);
        setrlimit(RLIMIT_CORE, &noCore);
        // As from a terminal, even when the tests run under nohup.
        for (int ending : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ}) signal(ending, SIG_DFL);
        dup2(null, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        setenv("LC_ALL", "C", 1);
        execl(VELKOR_DUMP_PATH, VELKOR_DUMP_PATH, "--write-hex", capture.c_str(), nullptr);
        _exit(127);
    }
    return child;
}

int Wait(pid_t child) {
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

// Whether `child` holds a new file of `folder` open, neither the capture nor
// the earlier export: the export under way.
bool WritesInto(pid_t child, const fs::path& folder, const std::set<std::string>& known) {
    std::error_code error;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(child) + "/fd", error)) {
        const fs::path target = fs::read_symlink(fd.path(), error);
        if (target.parent_path() == folder && !known.contains(target.filename())) return true;
    }
    return false;
}

// A capture of about 62 MB: its export takes a while on any machine.
ByteVector BigCapture() {
    // A beacon with 200 more bytes of telemetry than the layout reads.
    const ByteVector frame = DataFrame(Join({BeaconBytes(Beacon{}), ByteVector(200, 0x01)}));
    ByteVector capture;
    capture.reserve(frame.size() * 240000);
    for (int i = 0; i < 240000; ++i) capture.insert(capture.end(), frame.begin(), frame.end());
    return capture;
}

// Ended by Ctrl-C, SIGTERM or a closed terminal half-way through the export,
// or running into the file-size limit: the earlier export is as it was and no
// partial file is left, hidden or not. The limit is reported as a failed write.
TEST(WriteHex, EndedHalfWayItLeavesNothingAndTheEarlierExportStays) {
    TempDir folder, streams;
    const std::string capture = folder.Write("big.kss", BigCapture());
    const std::string earlier = folder.Write("big.HEX", Hex("41 0D 0A"));
    const struct {
        int signal;  // sent once the export is under way; 0: the file-size limit ends it
        const char* what;
    } cases[] = {{SIGINT, "Ctrl-C"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {0, "limit"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string errPath = streams.File("err");
        Start start{folder.Path()};
        if (!c.signal) start.fileSizeLimit = 1 << 20;
        const pid_t child = StartWriteHex(capture, start, errPath);
        if (c.signal) {
            bool underWay = false;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!underWay && std::chrono::steady_clock::now() < deadline) {
                underWay = WritesInto(child, fs::canonical(folder.Path()), {"big.kss", "big.HEX"});
                if (!underWay) std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            EXPECT_TRUE(underWay) << "the export was not seen under way";
            kill(child, c.signal);
        }
        const int status = Wait(child);
        if (c.signal) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
            EXPECT_EQ(ReadFileText(errPath), "velkor-dump: I/O error 27.\n");
        }
        EXPECT_EQ(FilesIn(folder.Path()), (std::set<std::string>{"big.HEX", "big.kss"}));
        EXPECT_EQ(ReadFileText(earlier), "A\r\n");
    }
}

// Started in a folder that was removed: there is no start folder, so nothing
// is written anywhere (not into /) and the reason is given.
TEST(WriteHex, WithoutAStartFolderNothingIsWritten) {
    TempDir folder, streams;
    const std::string name = "velkor-no-start-" + std::to_string(getpid());
    const std::string capture = folder.Write(name + ".kss", PassCapture());
    const fs::path rootExport = "/" + name + ".HEX";
    const std::string errPath = streams.File("err");
    fs::create_directory(folder.Path() / "gone");
    const int status = Wait(StartWriteHex(capture, Start{folder.Path() / "gone", true}, errPath));
    const bool wroteIntoRoot = fs::exists(rootExport);
    fs::remove(rootExport);
    EXPECT_FALSE(wroteIntoRoot);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    const std::string err = ReadFileText(errPath);
    EXPECT_NE(err.find("velkor-dump: No .HEX file written: the folder the program was started "
                       "in no longer exists.\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(FilesIn(folder.Path()), std::set<std::string>{name + ".kss"});
}

}  // namespace
}  // namespace velkor::test
