// SPDX-License-Identifier: GPL-3.0-or-later
#include "signalcleanup.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>

#include "fixtures.h"

namespace velkor {
namespace {

using test::TempDir;

// Runs `body` in a child process; its wait status.
int InChild(const std::function<int()>& body) {
    const pid_t child = fork();
    if (child == 0) _exit(body());
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

// A file under a temporary name, handed to the guard, then a signal from
// outside: the name is gone and the signal still does what it does (ends the
// process, or nothing when the process ignores it).
TEST(SignalCleanup, ASignalRemovesTheNameAndThenTakesItsCourse) {
    const struct {
        int signal;
        bool ignored;
    } cases[] = {{SIGINT, false}, {SIGTERM, false}, {SIGHUP, false}, {SIGHUP, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(strsignal(c.signal) + std::string(c.ignored ? ", ignored" : ""));
        TempDir dir;
        const std::string name = dir.Write(".partial", {0x41});
        const int status = InChild([&] {
            std::signal(c.signal, c.ignored ? SIG_IGN : SIG_DFL);
            SignalCleanup cleanup;
            cleanup.Remove(name);
            kill(getpid(), c.signal);
            return 0;
        });
        if (c.ignored) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            EXPECT_TRUE(std::filesystem::exists(name)) << "an ignored signal removes nothing";
        } else {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal);
            EXPECT_FALSE(std::filesystem::exists(name));
        }
    }
}

TEST(SignalCleanup, ANameForgottenOrAGuardGoneIsLeftAlone) {
    TempDir dir;
    const std::string name = dir.Write("pass.HEX", {0x41});
    const int forgotten = InChild([&] {
        SignalCleanup cleanup;
        cleanup.Remove(name);
        cleanup.Forget();
        kill(getpid(), SIGTERM);
        return 0;
    });
    EXPECT_TRUE(WIFSIGNALED(forgotten) && WTERMSIG(forgotten) == SIGTERM);
    const int afterwards = InChild([&] {
        {
            SignalCleanup cleanup;
            cleanup.Remove(name);
        }
        kill(getpid(), SIGTERM);
        return 0;
    });
    EXPECT_TRUE(WIFSIGNALED(afterwards) && WTERMSIG(afterwards) == SIGTERM);
    EXPECT_TRUE(std::filesystem::exists(name));
}

// Past the file-size limit a guarded write fails with EFBIG, which the writer
// reports and cleans up after; outside the guard the limit ends the process.
TEST(SignalCleanup, AFileSizeLimitIsAFailedWriteWhileGuarded) {
    TempDir dir;
    const std::string name = dir.File("pass.HEX");
    const auto writeTwoBytes = [&](bool guarded) {
        return InChild([&] {
            const rlimit oneByte{1, 1}, noCore{0, 0};
            setrlimit(RLIMIT_FSIZE, &oneByte);
            setrlimit(RLIMIT_CORE, &noCore);
            std::signal(SIGXFSZ, SIG_DFL);  // as a program starts, whatever this test did before
            const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            std::optional<SignalCleanup> cleanup;
            if (guarded) cleanup.emplace();
            const bool failed = write(fd, "AB", 2) == 1 && write(fd, "B", 1) < 0;
            return failed && errno == EFBIG ? 0 : 1;
        });
    };
    const int guarded = writeTwoBytes(true);
    EXPECT_TRUE(WIFEXITED(guarded) && WEXITSTATUS(guarded) == 0);
    const int unguarded = writeTwoBytes(false);
    EXPECT_TRUE(WIFSIGNALED(unguarded) && WTERMSIG(unguarded) == SIGXFSZ);
}

}  // namespace
}  // namespace velkor
