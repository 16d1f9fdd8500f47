// SPDX-License-Identifier: GPL-3.0-or-later
#include "addmember.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string_view>

#include "members.h"

namespace velkor::server {

namespace {

// A line read from `fd`, a byte at a time so that nothing past it is taken;
// nothing at the end of the input before a line.
std::optional<std::string> ReadLine(int fd) {
    std::string line;
    char c = 0;
    for (;;) {
        const ssize_t got = ::read(fd, &c, 1);
        if (got <= 0) return line.empty() ? std::nullopt : std::optional(line);
        if (c == '\n') return line;
        if (c != '\r') line += c;
    }
}

// A prompt on the terminal; one that cannot be written still waits for the answer.
void Say(int tty, std::string_view text) {
    while (!text.empty()) {
        const ssize_t wrote = ::write(tty, text.data(), text.size());
        if (wrote <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(wrote));
    }
}

// Asks on the terminal with its echo off (restored however the answer ends).
std::optional<std::string> Ask(int tty, const std::string& prompt) {
    Say(tty, prompt);
    termios saved{};
    const bool terminal = ::tcgetattr(tty, &saved) == 0;
    if (terminal) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(tty, TCSAFLUSH, &quiet);
    }
    auto answer = ReadLine(tty);
    if (terminal) ::tcsetattr(tty, TCSAFLUSH, &saved);
    Say(tty, "\n");
    return answer;
}

void Forget(std::optional<std::string>& secret) {
    if (secret) std::fill(secret->begin(), secret->end(), '\0');
}

}  // namespace

int AddMember(const std::string& name) {
    const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) {
        std::fputs("velkor-server: --add-member asks for the password on a terminal\n", stderr);
        return 1;
    }
    auto password = Ask(tty, "Password for " + name + ": ");
    auto again = Ask(tty, "The same again: ");
    ::close(tty);
    int status = 1;
    if (!password || password->empty()) {
        std::fputs("velkor-server: no password given\n", stderr);
    } else if (password != again) {
        std::fputs("velkor-server: the two passwords differ\n", stderr);
    } else {
        try {
            std::printf("member = %s %s\n", name.c_str(), HashPassword(*password).c_str());
            status = 0;
        } catch (const std::exception& failure) {
            std::fprintf(stderr, "velkor-server: %s\n", failure.what());
        }
    }
    Forget(password);
    Forget(again);
    return status;
}

}  // namespace velkor::server
