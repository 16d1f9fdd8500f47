// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A program started by a test, its output going to files the test watches; it
// is stopped by its process id, and killed when the test ends early.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fixtures.h"

namespace velkor::test {

class ChildProcess {
  public:
    // Runs `argv` with standard input from `stdinFd` (/dev/null when -1).
    explicit ChildProcess(const std::vector<std::string>& argv, int stdinFd = -1)
        : outPath_(streams_.File("out")), errPath_(streams_.File("err")) {
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            const int in = stdinFd >= 0 ? stdinFd : ::open("/dev/null", O_RDONLY);
            ::dup2(in, STDIN_FILENO);
            ::dup2(::open(outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDOUT_FILENO);
            ::dup2(::open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDERR_FILENO);
            ::setenv("LC_ALL", "C", 1);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
    }
    ~ChildProcess() {
        if (!status_ && pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return pid_; }
    std::string Out() const { return ReadFileText(outPath_); }
    std::string Err() const { return ReadFileText(errPath_); }

    // Waits (at most `limit`) until `done` holds for what the program wrote
    // to standard output and standard error.
    bool WaitFor(const std::function<bool(const std::string& out, const std::string& err)>& done,
                 std::chrono::milliseconds limit = std::chrono::seconds(30)) const {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done(Out(), Err())) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    void Signal(int signal) const { ::kill(pid_, signal); }

    // The exit status once it has ended (at most `limit`); nothing when it did
    // not end in time (it is then killed) or ended by a signal.
    std::optional<int> Wait(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        int status = 0;
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > end) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                status_ = -1;
                return std::nullopt;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (*status_ < 0) return std::nullopt;
        return status_;
    }

  private:
    TempDir streams_;
    std::string outPath_, errPath_;
    pid_t pid_ = -1;
    std::optional<int> status_;
};

}  // namespace velkor::test
